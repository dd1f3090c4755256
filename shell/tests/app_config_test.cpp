/*
 * Tests the XML key/value loader and what is built on it: the configuration, the localized texts,
 * the layout and application languages, and the user's settings file. The fixtures write small
 * files into scratch folders, load them through the program's own functions and compare what the
 * lookups return. The configuration and the text map are process-wide state that ignores a second
 * load until it is unloaded or cleared, so tests that load twice depend on that order. Failing
 * input shows up as an empty string or an unchanged map.
 */
#include "shell/app_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "shell/app_paths.h"
#include "shell/tests/test_support.h"
#include "shell/xml_key_value.h"

namespace {

// Runs the loader on a table.xml of the test's own in the program folder.
class Config : public ShellServicesTest {
 protected:
  // The map is passed by value, so a test can hand in entries that exist before the load and see
  // in the result whether they survived. Each call overwrites the same table.xml.
  KeyValueMap loadFile(const std::string& content, KeyValueMap map = {}) {
    // Written by full path but loaded by bare name: the loader looks for a relative name in the
    // program folder.
    WriteTextFile(programDir_.file("table.xml"), content);
    LoadXmlKeyValueTable("table.xml", kAppConfigXPath, kKeyAttribute, kValueAttribute, map);
    return map;
  }
};

}  // namespace

// A later entry with the same key is dropped, not merged or written over the first: three elements
// give two entries.
TEST_F(Config, TheFirstOfTwoEqualKeysWins) {
  KeyValueMap map = loadFile(ConfigXml({{"a", "first"}, {"b", "bee"}, {"a", "second"}}));
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map["a"], "first");
  EXPECT_EQ(map["b"], "bee");
}

// Keys are compared byte for byte, so a misspelt case in the file creates a separate entry instead
// of replacing the intended one.
TEST_F(Config, KeysDifferingInCaseAreTwoEntries) {
  KeyValueMap map = loadFile(ConfigXml({{"imagePath", "x/"}, {"ImagePath", "y/"}}));
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map["imagePath"], "x/");
  EXPECT_EQ(map["ImagePath"], "y/");
}

// The loader adds to the caller's map and does not clear it first, so a failed load keeps the
// earlier entries.
TEST_F(Config, AMissingFileLeavesTheMapAsItWas) {
  KeyValueMap map{{"kept", "1"}};
  LoadXmlKeyValueTable("no_such_file.xml", kAppConfigXPath, kKeyAttribute, kValueAttribute, map);
  EXPECT_EQ(map, (KeyValueMap{{"kept", "1"}}));
}

// A file that is not well-formed contributes nothing, not even the complete elements before the
// break. The empty file counts as such a file too.
TEST_F(Config, ADamagedFileLeavesTheMapAsItWas) {
  const std::string damaged = ConfigXml({{"a", "1"}, {"b", "2"}}).substr(0, 80);  // cut mid-file
  KeyValueMap map = loadFile(damaged, {{"kept", "1"}});
  EXPECT_EQ(map, (KeyValueMap{{"kept", "1"}}));
  map = loadFile("not xml at all", {{"kept", "1"}});
  EXPECT_EQ(map, (KeyValueMap{{"kept", "1"}}));
  map = loadFile("", {});
  EXPECT_TRUE(map.empty());
}

// This file is well-formed, so loading starts and "a" is stored; "b" has no Value, which stops the
// loop before "c" is reached. Unlike with a damaged file, the entries already read stay.
TEST_F(Config, AnElementWithoutItsAttributesEndsTheLoad) {
  KeyValueMap map = loadFile(
      "<appConfigs><appConfig Id=\"a\" Value=\"1\"/><appConfig Id=\"b\"/>"
      "<appConfig Id=\"c\" Value=\"3\"/></appConfigs>");
  EXPECT_EQ(map, (KeyValueMap{{"a", "1"}}));
}

// The configuration's XPath takes direct children only, so "nested" is left out. An empty Value is
// a valid entry, which differs from a missing attribute.
TEST_F(Config, OnlyTheSelectedElementsCount) {
  KeyValueMap map = loadFile(
      "<appConfigs><appConfig Id=\"a\" Value=\"1\"/><other Id=\"x\" Value=\"9\"/>"
      "<group><appConfig Id=\"nested\" Value=\"2\"/></group>"
      "<appConfig Id=\"b\" Value=\"\"/></appConfigs>");
  EXPECT_EQ(map, (KeyValueMap{{"a", "1"}, {"b", ""}}));
  // The control library's XPath reaches the nested one too.
  KeyValueMap deep;
  LoadXmlKeyValueTable("table.xml", "//appConfigs//appConfig", kKeyAttribute, kValueAttribute, deep);
  EXPECT_EQ(deep.size(), 3u);
  // A malformed XPath expression selects nothing and leaves the map as it was.
  KeyValueMap bad;
  LoadXmlKeyValueTable("table.xml", "//[", kKeyAttribute, kValueAttribute, bad);
  EXPECT_TRUE(bad.empty());
}

// Neither the external entity, which points to a file, nor the one defined in the document may put
// its text into a value. The predefined entities and character references still work:
// "&lt;&amp;&#x41;" becomes "<&A".
TEST_F(Config, EntitiesAreNotExpanded) {
  WriteTextFile(dataDir_.file("secret.txt"), "secret");
  KeyValueMap map = loadFile("<?xml version=\"1.0\"?>\n<!DOCTYPE appConfigs [\n"
                             "  <!ENTITY xxe SYSTEM \"file://" + dataDir_.file("secret.txt") + "\">\n"
                             "  <!ENTITY word \"expanded\">\n]>\n"
                             "<appConfigs><appConfig Id=\"a\" Value=\"&xxe;\"/>"
                             "<appConfig Id=\"b\" Value=\"&word;\"/>"
                             "<appConfig Id=\"c\" Value=\"&lt;&amp;&#x41;\"/></appConfigs>");
  EXPECT_EQ(map["a"].find("secret"), std::string::npos);
  EXPECT_EQ(map["b"].find("expanded"), std::string::npos);
  EXPECT_EQ(map["c"], "<&A");
}

TEST_F(Config, UnicodeTextsArriveAsUtf8) {
  std::string utf16 = "\xFF\xFE";  // a UTF-16LE file with its byte-order mark
  // The literal is split after \xA7 because a hex escape takes every hex digit that follows, and
  // the "a" of "ais" is one.
  utf16 += Utf16Le("<appConfigs><appConfig Id=\"n\" Value=\"Fran\xC3\xA7" "ais\"/></appConfigs>");
  KeyValueMap map = loadFile(utf16);
  EXPECT_EQ(map["n"], "Fran\xC3\xA7" "ais");
}

// A file of the same name but with another value lies in the working directory, so a lookup
// relative to that directory would return "wrong/".
TEST_F(Config, TheConfigurationIsReadFromTheProgramFolderNotTheWorkingDirectory) {
  ScratchDir elsewhere;
  WriteTextFile(elsewhere.file(kAppConfigFile), ConfigXml({{"imagePath", "wrong/"}}));
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
  LoadConfig({{"imagePath", "images/"}});
  // The working directory belongs to the whole process, so it is put back before the check; later
  // tests would otherwise run in a scratch folder.
  ASSERT_EQ(::chdir(cwd), 0);
  EXPECT_EQ(GetAppConfigValue("imagePath"), "images/");
}

// The second load is ignored while "2" is held. After the unload the key reads empty, and only
// then does a load take "0".
TEST_F(Config, LoadedOnceUntilUnloaded) {
  LoadConfig({{"loglevel", "2"}});
  LoadConfig({{"loglevel", "0"}});
  EXPECT_EQ(GetAppConfigValue("loglevel"), "2");
  UnloadAppConfig();
  EXPECT_EQ(GetAppConfigValue("loglevel"), "");
  LoadConfig({{"loglevel", "0"}});
  EXPECT_EQ(GetAppConfigValue("loglevel"), "0");
}

TEST_F(Config, MissingConfigurationReadsEmpty) {
  LoadAppConfig(kAppConfigFile, kAppConfigXPath, kKeyAttribute, kValueAttribute);
  EXPECT_EQ(GetAppConfigValue("imagePath"), "");
  EXPECT_EQ(GetAppConfigValue("loglevel"), "");
}

TEST_F(Config, ValuesAreLookedUpExactly) {
  LoadConfig({{"hypoThreshold", "70"}});
  EXPECT_EQ(GetAppConfigValue("hypoThreshold"), "70");
  EXPECT_EQ(GetAppConfigValue("hypothreshold"), "");
  EXPECT_EQ(GetAppConfigValue(""), "");
}

// The value is appended to the program folder and backslashes become slashes. A missing key has an
// empty value, so the result is the bare program folder, not an empty string.
TEST_F(Config, ConfigPathsStartInTheProgramFolder) {
  LoadConfig({{"imagePath", "Images/"}, {"winPath", "Images\\Small\\"}});
  EXPECT_EQ(GetAppConfigPath("imagePath"), programDir_.path() + "Images/");
  EXPECT_EQ(GetAppConfigPath("imagePath") + "splash.png", programDir_.path() + "Images/splash.png");
  EXPECT_EQ(GetAppConfigPath("winPath"), programDir_.path() + "Images/Small/");
  EXPECT_EQ(GetAppConfigPath("missing"), programDir_.path());
}

// Loads texts for a made-up language code from the test's own program folder.
class Language : public ShellServicesTest {
 protected:
  void loadLanguage(const std::string& content) {
    WriteTextFile(programDir_.file("lang/XX_XX_App_Strings.xml"), content);
    // Without this the load below would be ignored whenever a language is already held.
    ClearLocalizationMap();
    LoadLocalizationMap(GetLanguageFilePath("XX_XX"), kLanguageXPath, kKeyAttribute, kValueAttribute);
  }
};

TEST_F(Language, TextsByIdWithTheFirstOfEqualIds) {
  loadLanguage(LanguageXml({{"1000", "FR_FR"}, {"1202", "OK"}, {"1202", "Later"}}));
  EXPECT_EQ(GetLocalizedString("1202"), "OK");
  EXPECT_EQ(GetLocalizedString(1202), "OK");
  EXPECT_EQ(GetLocalizedString("9999"), "");
}

// The path is formed from the code without needing the file to exist. A code that would climb out
// of the folder, or an empty one, gives an empty path.
TEST_F(Language, LanguageFilePaths) {
  EXPECT_EQ(GetLanguageFilePath("EN_US"), programDir_.path() + "lang/EN_US_App_Strings.xml");
  EXPECT_EQ(GetLanguageFilePath("../../etc/x"), "");
  EXPECT_EQ(GetLanguageFilePath(""), "");
}

// The second file lacks its closing root tag, so its one complete element is not taken either.
TEST_F(Language, AMissingOrDamagedFileGivesNoTexts) {
  ClearLocalizationMap();
  LoadLocalizationMap(GetLanguageFilePath("QQ_QQ"), kLanguageXPath, kKeyAttribute, kValueAttribute);
  EXPECT_EQ(GetLocalizedString("1000"), "");
  loadLanguage("<languageStrings><languageString Id=\"1000\" Value=\"XX_XX\"/>");
  EXPECT_EQ(GetLocalizedString("1000"), "");
}

// The second load names a real language file, yet the first texts stay because the map was not
// cleared.
TEST_F(Language, LoadedOnceUntilCleared) {
  loadLanguage(LanguageXml({{"1000", "FR_FR"}}));
  LoadLocalizationMap(AssetsFolder() + "lang/EN_US_App_Strings.xml", kLanguageXPath, kKeyAttribute,
                      kValueAttribute);
  EXPECT_EQ(GetLocalizedString("1000"), "FR_FR");
}

TEST_F(Language, SwitchingLanguagesReplacesEveryText) {
  LoadAssetLanguage("EN_US");
  EXPECT_EQ(GetLocalizedString("1000"), "EN_US");
  EXPECT_EQ(GetLocalizedString("1202"), "OK");
  EXPECT_EQ(GetLocalizedString("1042"), "Cancel");
  EXPECT_EQ(GetLayoutLanguage(), "EN_US");
  EXPECT_TRUE(IsLayoutLanguage("EN_US"));
  EXPECT_FALSE(IsLayoutLanguage("DE_DE"));

  LoadAssetLanguage("DE_DE");
  EXPECT_EQ(GetLocalizedString("1000"), "DE_DE");
  EXPECT_EQ(GetLocalizedString("1042"), "Abbrechen");
  EXPECT_TRUE(IsLayoutLanguage("DE_DE"));
  EXPECT_TRUE(IsLayoutLanguage("de_de"));
  EXPECT_FALSE(IsLayoutLanguage("EN_US"));
}

// The layout follows text "1000" of the loaded language. Codes in the first list map to the German
// layout, whatever their case ("pl_pl"); those in the second are their own layout.
TEST_F(Language, SomeLanguagesUseTheGermanLayout) {
  for (const char* code : {"DA_DA", "EL_EL", "FI_FI", "NO_NO", "PL_PL", "PT_BR", "PT_PT", "SV_SE", "TR_TR", "pl_pl"}) {
    loadLanguage(LanguageXml({{"1000", code}}));
    EXPECT_EQ(GetLayoutLanguage(), "DE_DE") << code;
    EXPECT_TRUE(IsLayoutLanguage("de_DE")) << code;
  }
  for (const char* code : {"FR_FR", "FR_CA", "IT_IT", "NL_NL", "IN_IN", "ES_US"}) {
    loadLanguage(LanguageXml({{"1000", code}}));
    EXPECT_EQ(GetLayoutLanguage(), code);
  }
}

// Before a language is set nothing matches, not even the empty code. Comparison ignores case,
// while the getter returns the code as it was set.
TEST_F(Language, TheApplicationLanguage) {
  EXPECT_FALSE(IsAppLanguage("EN_US"));
  EXPECT_FALSE(IsAppLanguage(""));
  SetAppLanguage("DE_DE");
  EXPECT_TRUE(IsAppLanguage("de_DE"));
  EXPECT_FALSE(IsAppLanguage("EN_US"));
  EXPECT_EQ(GetAppLanguage(), "DE_DE");
}

// The user's settings file in the test's own configuration folder.
class UserSettings : public ShellServicesTest {
 protected:
  std::string path() const { return configDir_.path() + "Corvelmed/Clarivane Trevant/settings.conf"; }
  void settings(const std::string& content) { WriteTextFile(path(), content); }
};

// Only the key inside [Settings] counts; blanks around "=" and a CR at the line's end are dropped.
// A value with path characters or of 256 characters reads as empty, like a missing one.
TEST_F(UserSettings, PreferredLanguageReadFromTheUsersSettingsFile) {
  EXPECT_EQ(GetUserSettingsFolder(), configDir_.path() + "Corvelmed/Clarivane Trevant/");
  EXPECT_EQ(ReadPreferredLanguage(), "");  // no file
  settings("# chosen at installation\n[Settings]\nPreferredLanguage = DE_DE\n");
  EXPECT_EQ(ReadPreferredLanguage(), "DE_DE");
  settings("[Other]\nPreferredLanguage=DE_DE\n[Settings]\nTheme=x\n");
  EXPECT_EQ(ReadPreferredLanguage(), "");
  settings("[Settings]\nPreferredLanguage=\n");
  EXPECT_EQ(ReadPreferredLanguage(), "");
  settings("[Settings]\nPreferredLanguage=../../etc/passwd\n");
  EXPECT_EQ(ReadPreferredLanguage(), "");
  settings("[Settings]\nPreferredLanguage=" + std::string(256, 'A') + "\n");
  EXPECT_EQ(ReadPreferredLanguage(), "");
  settings("[Settings]\r\nPreferredLanguage=FR_CA\r\n");
  EXPECT_EQ(ReadPreferredLanguage(), "FR_CA");
}

// The file is compared byte for byte. A new key goes directly below the [Settings] line, a missing
// group is added at the end, and a changed key stays in its place but loses its blanks ("Key = 0"
// becomes "Key=1"). A last line without a line break gets one.
TEST_F(UserSettings, AWrittenValueKeepsTheFilesOtherLines) {
  const struct {
    const char* name;
    const char* before;  // nullptr: no file (nor folder) yet
    const char* after;
  } cases[] = {
      {"no file", nullptr, "[Settings]\nKey=1\n"},
      {"no group", "# mine\n[Other]\nKey=7\n", "# mine\n[Other]\nKey=7\n[Settings]\nKey=1\n"},
      {"a new key", "[Settings]\nPreferredLanguage=DE_DE\n[Other]\nx=y\n",
       "[Settings]\nKey=1\nPreferredLanguage=DE_DE\n[Other]\nx=y\n"},
      {"the key changed", "[Settings]\n# note\nKey = 0\nPreferredLanguage=DE_DE",
       "[Settings]\n# note\nKey=1\nPreferredLanguage=DE_DE\n"},
      {"a commented key left", "[Settings]\n;Key=0\n", "[Settings]\nKey=1\n;Key=0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, so that a null "before" really starts without file and
    // folder.
    std::filesystem::remove_all(configDir_.path() + "Corvelmed");
    if (c.before) settings(c.before);
    ASSERT_TRUE(WriteUserSetting("Key", "1"));
    EXPECT_EQ(ReadBinaryFile(path()), c.after);
    EXPECT_EQ(ReadUserSetting("Key"), "1");
  }
  // The last case's file holds no PreferredLanguage. Next, a file with CR LF line ends must keep
  // its language readable after a write.
  EXPECT_EQ(ReadPreferredLanguage(), "");
  settings("[Settings]\r\nPreferredLanguage=DE_DE\r\n");
  ASSERT_TRUE(WriteUserSetting("Key", "2"));
  EXPECT_EQ(ReadPreferredLanguage(), "DE_DE");
  EXPECT_EQ(ReadUserSetting("Key"), "2");
}

// The plain file blocks the creation of the folder, so the write returns false and the value is
// not readable afterwards.
TEST_F(UserSettings, AValueThatCannotBeWrittenIsReported) {
  // A file where the settings folder belongs.
  WriteTextFile(configDir_.path() + "Corvelmed/Clarivane Trevant", "not a folder");
  EXPECT_FALSE(WriteUserSetting("Key", "1"));
  EXPECT_EQ(ReadUserSetting("Key"), "");
}
