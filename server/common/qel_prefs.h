#pragma once
// QEL prefs files: short texts of "key value" lines in the program folder,
// one per family: the server's own ("qel") and one per meter family
// ("quintara", "varlo", "clarivane"). The file of a family is the program
// folder followed by "com.corvel.qel", '.' and the family name.
//
// Lookup: a key is the first place where its name occurs anywhere in the text
// (case-sensitive); its value begins one character after the name. The text
// ends at its first NUL byte or at its length, whichever comes first; no
// reader looks beyond it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr const char* kQelPrefsPrefix = "com.corvel.qel";
inline constexpr const char* kQelServerFamily = "qel";
inline constexpr const char* kQuintaraFamily = "quintara";
inline constexpr const char* kVarloFamily = "varlo";
inline constexpr const char* kClarivaneFamily = "clarivane";

// Longest path formed for a prefs or ".qel" file, without its terminator.
inline constexpr size_t kQelMaxPath = 259;
// A prefs file is a few lines: no more than this is read of one.
inline constexpr size_t kQelPrefsReadLimit = 64 * 1024;

// Server keys.
inline constexpr const char* kPrefsInitialTcpPort = "initialTcpPort";
inline constexpr const char* kPrefsTcpPort = "tcpPort";
inline constexpr const char* kPrefsDisableStereo = "disableStereo";
inline constexpr const char* kPrefsDisableStrip = "disableStrip";
inline constexpr const char* kPrefsFlags = "Flags";
inline constexpr const char* kPrefsQelUUID = "QelUUID";
// Family keys.
inline constexpr const char* kPrefsReadMeter = "readMeter";
inline constexpr const char* kPrefsLaunchPathname = "launchPathname";
inline constexpr const char* kPrefsDisable = "disable";

// Server Flags bits.
inline constexpr uint32_t kQelFlagSensorTester = 0x1;
inline constexpr uint32_t kQelFlagWriteProtected = 0x2;
inline constexpr uint32_t kQelFlagAutoLaunchOff = 0x4;
inline constexpr uint32_t kQelFlagsDefined = 0x7;

// Longest launch path kept, and longest server identity text.
inline constexpr size_t kLaunchPathMax = 1024;
inline constexpr size_t kQelUUIDTextMax = 51;

// ---------------------------------------------------------------------------
// Files

// Forms folder + "com.corvel.qel." + family into out. False when the family
// is empty or could leave the folder ('/', "..", control characters) or the
// path would be longer than kQelMaxPath.
bool formatQelPrefsPath(const char* folder, const char* family, char* out, size_t outSize);

// Reads a family's prefs file from the program folder (moduleDirectory), at
// most its first kQelPrefsReadLimit bytes: a
// new QelAlloc buffer with the text and a terminating 0, and its length in
// *length; none, with *length -1, when it cannot be read. Release it with
// QelFree.
char* readQelPrefsFile(const char* family, int64_t* length);
// The same in the given folder (with its trailing '/').
char* readQelPrefsFileIn(const char* folder, const char* family, int64_t* length);

// Creates or empties the family's prefs file and writes the bytes as a text
// file: every line feed reaches the file as CR LF, so a "\r\n" line end
// becomes CR CR LF, as the files of the system always were. Returns 0, or -1
// when the path cannot be formed, the file cannot be created or the bytes
// cannot all be written.
int saveQelPrefsFile(const char* family, const char* bytes, size_t length);
int saveQelPrefsFileIn(const char* folder, const char* family, const char* bytes, size_t length);

// Removes what a killed rewrite of the server's files (prefs, keys, saved
// ".qel" reads) left in folder: the hidden temporary files of the atomic
// writes. Run at start, before the files are written. Returns how many went.
int removeStaleQelTemporaryFiles(const char* folder);

// ---------------------------------------------------------------------------
// Reading values

// The text of a prefs buffer: up to its first NUL, at most length bytes.
std::string_view qelPrefsText(const char* buffer, size_t length);

// Where key first occurs in the text; npos when it does not.
size_t findQelPrefsKey(std::string_view text, std::string_view key);

// True when word occurs anywhere in the text.
bool qelPrefsContains(std::string_view text, std::string_view word);

// Value readers: they find the key, skip its name and one character, and
// scan the value as a C scanf would (leading white space skipped). False,
// leaving *value alone, when the key is missing or no value follows.
// A decimal: optional sign and digits; it must fit in 32 bits.
bool readQelPrefsDecimal(std::string_view text, std::string_view key, int32_t* value);
// A hexadecimal number: optional "0x", hexadecimal digits; 32 bits.
bool readQelPrefsHex(std::string_view text, std::string_view key, uint32_t* value);
// A text up to the next white space, cut to maxLength characters.
bool readQelPrefsWord(std::string_view text, std::string_view key, size_t maxLength, std::string* value);
// The text between double quotes after the key, its name and then any spaces
// and tabs skipped; it ends at the closing quote or the end of the text, and
// is cut to maxLength characters. False when no opening quote follows.
bool readQelPrefsQuoted(std::string_view text, std::string_view key, size_t maxLength, std::string* value);

// ---------------------------------------------------------------------------
// The two kinds of prefs file

// The server's settings as its prefs file holds them.
struct QelServerPrefs {
  int32_t initialTcpPort = 0;  // nonzero: the start port
  int32_t tcpPort = 0;         // the port the server listens on
  uint16_t disableStereo = 0;
  uint16_t disableStrip = 0;
  uint32_t flags = 0;          // kQelFlag...
  std::string uuid;            // the server's identity text
};

// Reads the keys that are present into prefs; missing keys leave its values.
// Flags is read as hexadecimal and keeps only the defined bits.
void parseQelServerPrefs(std::string_view text, QelServerPrefs* prefs);

// The server's file text: "%s %d\r\n" lines for initialTcpPort (always 5327),
// tcpPort, disableStereo, disableStrip and Flags (its defined bits, in
// decimal), then "QelUUID %s\r\n", then one 0 byte, which is part of the
// returned string and of what is saved.
std::string formatQelServerPrefs(const QelServerPrefs& prefs);

// A meter family's settings as its prefs file holds them.
struct QelFamilyPrefs {
  bool readMeter = true;    // the family's auto-launch flag; absent means on
  std::string launchPath;   // at most kLaunchPathMax characters
  bool disabled = false;    // the word "disable" anywhere in the file
};

// Reads a family's file: readMeter (0 turns it off, another number on, no
// number leaves it), launchPathname (quoted; without its opening quote the
// path stays) and "disable".
void parseQelFamilyPrefs(std::string_view text, QelFamilyPrefs* prefs);

// "readMeter %d\r\nlaunchPathname \"%s\"\r\n"; no "disable" line and no 0
// byte. A launch path is cut at a double quote or line end it may hold, and
// to kLaunchPathMax characters, so that it reads back the same.
std::string formatQelFamilyPrefs(const QelFamilyPrefs& prefs);
