#pragma once
// The program's addresses outside itself: the user's guide beside the
// program and the web pages of the product site (with the program's and the
// meter's language and versions in their query), and the texts they carry.

#include <string>

struct DeviceObject;

// A file version as the version line shows it: "%u.%u.%u.%u", or, for the
// splash, only the part before its second dot.
std::string FormatFileVersion(unsigned major, unsigned minor, unsigned patch, unsigned tweak, bool splashMode);
// The program's own file version (the build's four version numbers) so.
std::string ProgramVersionText(bool splashMode);
// The meter language's locale code ("en_US" ... "es_MX"); "" for others.
std::string GetMeterLanguageCode(int lang);

// The pages of the product site.
enum class WebPage { Documentation, Learn, Home, LearnMore };
// base followed by the page and its query, the values percent-encoded.
// meterData: the meter values (language, software version, glucose unit) are
// filled in from the record.
std::string BuildWebPageUrl(WebPage page, const std::string& base, const DeviceObject& record, bool meterData);
// The program folder followed by the user's guide's file name.
std::string GetUserManualPath();
