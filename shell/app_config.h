#pragma once
// The configuration service ("App_Config.xml") and the language service (the
// chosen language file), each an ordered key/value map filled from an XML
// file, and the language codes that decide texts and layout.
//
// "App_Config.xml": elements "//appConfigs/appConfig" with the attributes
// "Id" (key) and "Value". Language files "lang/<code>_App_Strings.xml" in the
// program folder: elements "//languageStrings/languageString" with "Id" (a
// decimal text id) and "Value"; id "1000" holds the file's own language code.
// Both are read from the program folder. The first of two equal keys wins.
//
// Threads: the maps are filled on the GUI thread (start-up, a language
// switch, exit) and may be read from any thread; a shared lock keeps readers
// away while a language switch replaces the texts.

#include <string>
#include <string_view>

inline constexpr const char* kAppConfigFile = "App_Config.xml";
inline constexpr const char* kAppConfigXPath = "//appConfigs/appConfig";
inline constexpr const char* kLanguageXPath = "//languageStrings/languageString";
inline constexpr const char* kKeyAttribute = "Id";
inline constexpr const char* kValueAttribute = "Value";
inline constexpr const char* kDefaultLanguage = "EN_US";

// Fills the configuration map from the file (relative to the program folder)
// unless it is already loaded; later calls do nothing. Start-up passes
// (kAppConfigFile, kAppConfigXPath, kKeyAttribute, kValueAttribute).
void LoadAppConfig(const std::string& fileName, const std::string& xpath,
                   const std::string& keyAttribute, const std::string& valueAttribute);
// Empties the configuration map and clears its loaded marker (exit), so that
// a later LoadAppConfig reads the file again.
void UnloadAppConfig();

// The value of the key (exact, case-sensitive), or "" when there is none.
std::string GetAppConfigValue(std::string_view key);

// The program folder followed by the key's value; with "imagePath" the image
// folder, to which an image's file name is appended directly. Backslashes in
// the value (a configuration written for Windows) become '/'.
std::string GetAppConfigPath(std::string_view key);

// The path of a language file: the program folder, "lang/", the code and
// "_App_Strings.xml". Empty for a code that is not a plain language code
// (letters, digits, '_' and '-' only).
std::string GetLanguageFilePath(std::string_view code);

// Fills the language map from the file unless it is already loaded.
void LoadLocalizationMap(const std::string& filePath, const std::string& xpath,
                         const std::string& keyAttribute, const std::string& valueAttribute);
// Empties the language map and clears its loaded marker.
void ClearLocalizationMap();

// The text of the id; when the id is not in the map, "" after logging
// "Language key '<id>' does not exist in localization map." at level 2.
std::string GetLocalizedString(std::string_view textId);
std::string GetLocalizedString(int textId);

// The language code that decides layout: text "1000", except that DA_DA,
// EL_EL, FI_FI, NO_NO, PL_PL, PT_BR, PT_PT, SV_SE and TR_TR (any case) give
// DE_DE, so those languages use the German layout offsets.
std::string GetLayoutLanguage();
// GetLayoutLanguage() equals the code, case ignored.
bool IsLayoutLanguage(std::string_view code);

// The application's current language code (set at start-up and by each
// language switch); false from IsAppLanguage while none is set.
void SetAppLanguage(std::string_view code);
std::string GetAppLanguage();
bool IsAppLanguage(std::string_view code);

// The user's settings file: GetUserSettingsFolder() + "settings.conf", a key
// file whose group [Settings] holds "key=value" lines.
inline constexpr const char* kSettingsFileName = "settings.conf";
// The value of key in the group [Settings] of the user's settings file,
// without the blanks around it; "" when the file, the group or the key is
// missing.
std::string ReadUserSetting(std::string_view key);
// Sets key to value in the group [Settings] of the user's settings file; the
// file's other lines stay as they are, and the file, its folder and the
// group are made when missing. The file is replaced whole, never left half
// written. False (and logged) when it could not be written.
bool WriteUserSetting(std::string_view key, std::string_view value);
// The "PreferredLanguage" value of the user's settings file; "" when it is
// missing, empty, longer than 255 characters or not a plain language code.
std::string ReadPreferredLanguage();
