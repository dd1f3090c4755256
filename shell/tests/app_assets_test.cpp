// The program's data files: the configuration holds every key the program
// reads, and the language files hold every text id the program asks for,
// with format texts that take the arguments their callers pass.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "shell/app_config.h"
#include "shell/dates.h"
#include "shell/tests/test_support.h"
#include "shell/xml_key_value.h"

namespace fs = std::filesystem;

namespace {

KeyValueMap loadAsset(const std::string& relative, const char* xpath) {
  KeyValueMap map;
  LoadXmlKeyValueTable(AssetsFolder() + relative, xpath, kKeyAttribute, kValueAttribute, map);
  return map;
}

const KeyValueMap& english() {
  static const KeyValueMap m = loadAsset("lang/EN_US_App_Strings.xml", kLanguageXPath);
  return m;
}
const KeyValueMap& german() {
  static const KeyValueMap m = loadAsset("lang/DE_DE_App_Strings.xml", kLanguageXPath);
  return m;
}

// The printf conversions of a text, in order ("%%" is not one).
std::vector<std::string> conversions(const std::string& text) {
  static const std::regex conversion("%[-+ #0]*[0-9]*(\\.[0-9]+)?[a-zA-Z%]");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion); it != std::sregex_iterator(); ++it) {
    std::string c = it->str();
    if (c != "%%") out.push_back(c);
  }
  return out;
}

// Format texts and the conversions their callers' arguments need, in the
// order the callers pass them for English.
const std::map<std::string, std::vector<std::string>> kFormats = {
    {"1288", {"%s", "%s"}},               // file name, drive
    {"1419", {"%d", "%s", "%d", "%d"}},   // percent, "%", in range, count
    {"1420", {"%d", "%s", "%d", "%d"}},
    {"1423", {"%s"}},                     // band name
    {"1425", {"%d"}},                     // days without insulin
    {"1427", {"%d", "%s"}},               // percent, "%"
    {"1430", {"%s", "%d", "%s"}},         // word, percent, "%" (German: percent, "%", word)
    {"1496", {"%s", "%d", "%d"}},         // band name (replaced first), count, threshold
    {"1500", {"%d", "%d", "%d", "%s"}},   // percent, low, high, band (German: percent, band, low, high)
    {"1501", {"%d", "%.1f", "%.1f", "%s"}},
    {"1508", {"%d", "%d"}},
    {"1509", {"%d"}},
    {"1555", {"%.1f", "%.1f"}},
    {"1563", {"%d"}},                     // its "%d" also becomes "%.1f" for 12.5
    {"1633", {"%d"}},
    {"1637", {"%.1f"}},
    {"1640", {"%d"}},
    {"1676", {"%.1f"}},
    {"1691", {"%s", "%d", "%.1f"}},
    {"1693", {"%.1f"}},
    {"1754", {"%d"}},
    {"1844", {"%d", "%d"}},               // page number, page count
    {"2600", {"%d"}},                     // dose adjustments of the period
    {"2122", {"%s", "%s"}},               // first and last date of a range without readings
    {"2092", {"%d"}},                     // a meter language without a name: its code
    {"2764", {"%s"}},                     // the backup file saved
    {"2765", {"%s"}},                     // the backup file not saved
    {"2766", {"%s"}},                     // the export file written
    {"2767", {"%s"}},                     // the export file not written
    {"2769", {"%s"}},                     // a web address nothing could open
    {"2770", {"%s"}},                     // a document nothing could open
    {"2861", {"%s"}},                     // the wizard's chosen reports
    {"2862", {"%s"}},                     // the wizard's time frame
    {"2863", {"%s", "%s"}},               // first and last date of a custom range
};

// German orders the arguments of these differently (the callers do the same).
const std::map<std::string, std::vector<std::string>> kGermanOrder = {
    {"1430", {"%d", "%s", "%s"}},
    {"1500", {"%d", "%s", "%d", "%d"}},
    {"1501", {"%d", "%s", "%.1f", "%.1f"}},
};

// Text ids the program's code asks for by a literal: GetLocalizedString("1234"),
// GetLocalizedString(1234) and kText... = 1234 constants.
std::set<std::string> idsAskedForInSources() {
  static const std::regex call("GetLocalizedString\\(\\s*\"?([0-9]{4})\"?\\s*\\)");
  static const std::regex constant("kText[A-Za-z0-9]*\\s*=\\s*([0-9]{4})\\b");
  std::set<std::string> ids;
  for (const char* dir : {"app", "controls", "shell", "update"}) {
    const fs::path root = fs::path(QEL_SOURCE_DIR) / dir;
    if (!fs::exists(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      if (entry.path().string().find("/tests/") != std::string::npos) continue;
      std::ifstream in(entry.path());
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      for (const std::regex* re : {&call, &constant})
        for (auto it = std::sregex_iterator(text.begin(), text.end(), *re); it != std::sregex_iterator(); ++it)
          ids.insert((*it)[1].str());
    }
  }
  return ids;
}

}  // namespace

TEST(Assets, LanguageFilesLoadAndNameTheirLanguage) {
  ASSERT_GT(english().size(), 500u);
  EXPECT_EQ(english().at("1000"), "EN_US");
  EXPECT_EQ(german().at("1000"), "DE_DE");
}

TEST(Assets, BothLanguagesHoldTheSameIdsAndNoEmptyText) {
  std::set<std::string> en, de;
  for (const auto& [id, text] : english()) {
    en.insert(id);
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9]{4}"))) << id;
    EXPECT_FALSE(text.empty()) << "EN " << id;
  }
  for (const auto& [id, text] : german()) {
    de.insert(id);
    EXPECT_FALSE(text.empty()) << "DE " << id;
  }
  EXPECT_EQ(en, de);
}

// The loader keeps the first of equal ids, so a second entry is never shown:
// a text reworded by adding it again would stay as it was.
TEST(Assets, EachLanguageFileHoldsEveryIdOnce) {
  static const std::regex idAttribute("Id=\"([0-9]+)\"");
  for (const char* file : {"lang/EN_US_App_Strings.xml", "lang/DE_DE_App_Strings.xml"}) {
    SCOPED_TRACE(file);
    std::ifstream in(AssetsFolder() + file);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::map<std::string, int> seen;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), idAttribute); it != std::sregex_iterator(); ++it)
      ++seen[(*it)[1].str()];
    ASSERT_GT(seen.size(), 500u);
    for (const auto& [id, count] : seen) EXPECT_EQ(count, 1) << id;
  }
}

TEST(Assets, EveryIdTheCodeAsksForExists) {
  const std::set<std::string> asked = idsAskedForInSources();
  EXPECT_TRUE(asked.count("1000"));  // the language code, asked for by the layout language
  for (const std::string& id : asked) {
    EXPECT_TRUE(english().count(id)) << "EN lacks text " << id;
    EXPECT_TRUE(german().count(id)) << "DE lacks text " << id;
  }
  // Ids the code computes: month names, weekday names, month abbreviations.
  const std::pair<int, int> ranges[] = {{kTextMonthFirst, 12}, {kTextWeekdayFirst, 7}, {kTextMonthShortFirst, 12}};
  for (auto [first, count] : ranges)
    for (int id = first; id < first + count; ++id) {
      EXPECT_TRUE(english().count(std::to_string(id))) << id;
      EXPECT_TRUE(german().count(std::to_string(id))) << id;
    }
}

TEST(Assets, FormatTextsTakeTheirCallersArguments) {
  for (const auto& [id, expected] : kFormats) {
    ASSERT_TRUE(english().count(id)) << id;
    EXPECT_EQ(conversions(english().at(id)), expected) << "EN " << id << ": " << english().at(id);
    auto german_expected = kGermanOrder.count(id) ? kGermanOrder.at(id) : expected;
    EXPECT_EQ(conversions(german().at(id)), german_expected) << "DE " << id << ": " << german().at(id);
  }
}

TEST(Assets, OtherTextsHoldNoConversions) {
  // Texts that callers use as they stand, or pass through a format without
  // arguments, must not hold a conversion.
  for (const auto* lang : {&english(), &german()})
    for (const auto& [id, text] : *lang) {
      if (kFormats.count(id)) continue;
      EXPECT_TRUE(conversions(text).empty()) << id << ": " << text;
      EXPECT_EQ(text.find('%'), std::string::npos) << id << ": " << text;
    }
}

TEST(Assets, ConfigurationHoldsEveryKeyTheProgramReads) {
  const KeyValueMap config = loadAsset(kAppConfigFile, kAppConfigXPath);
  for (const char* key : {"imagePath", "applicationFontName", "loglevel", "level0logfile", "level1logfile",
                          "level2logfile", "customGlucoseTargetMin", "customGlucoseTargetMax", "hypoThreshold",
                          "hypoThresholdMin", "hypoThresholdMax", "beforeMealTargetMin", "beforeMealTargetMax",
                          "afterMealTargetMin", "afterMealTargetMax", "0", "1", "2", "3", "4", "5", "6", "7", "8"}) {
    ASSERT_TRUE(config.count(key)) << key;
    EXPECT_FALSE(config.at(key).empty()) << key;
  }
  EXPECT_EQ(config.at("imagePath").back(), '/');
  const int level = std::stoi(config.at("loglevel"));
  EXPECT_TRUE(level >= 0 && level <= 2);
  for (const char* key : {"level0logfile", "level1logfile", "level2logfile"})
    EXPECT_EQ(config.at(key).find('/'), std::string::npos) << key;
  const int low = std::stoi(config.at("customGlucoseTargetMin")), high = std::stoi(config.at("customGlucoseTargetMax"));
  EXPECT_LT(low, high);
  const int hypo = std::stoi(config.at("hypoThreshold"));
  EXPECT_LE(std::stoi(config.at("hypoThresholdMin")), hypo);
  EXPECT_LE(hypo, std::stoi(config.at("hypoThresholdMax")));
}

TEST(Assets, TheProgramFolderHoldsCurrentCopies) {
  if (!std::getenv("QEL_TEST_PROGRAM_DIR")) GTEST_SKIP() << "QEL_TEST_PROGRAM_DIR is not set";
  const fs::path source = fs::path(QEL_SOURCE_DIR) / "assets";
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = fs::relative(entry.path(), source).string();
    if (rel.rfind("sample/", 0) == 0) continue;  // checked and copied by the sample tool
    EXPECT_EQ(ReadBinaryFile(AssetsFolder() + rel), ReadBinaryFile(entry.path().string())) << rel;
  }
}
