// qelsample: writes a realistic ".qel" meter read, or checks one.
//
//   qelsample [options] -o FILE   write a sample meter read to FILE
//   qelsample --check FILE...     parse ".qel" files and print what they hold
//
// With no options the output is the sample bundled with the program
// (assets/sample/sample-meter.qel), byte for byte.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/local_time.h"
#include "server/common/qel_file.h"
#include "tools/qelsample/sample_meter.h"

namespace {

// Goes to stdout with exit code 0 when help was asked for, and to stderr with exit code 2 after a
// wrong command line.
void usage(FILE* to) {
  std::fputs(
      "usage: qelsample [options] -o FILE\n"
      "       qelsample --check FILE...\n"
      "options:\n"
      "  -s, --seed N        random seed (default 20250630)\n"
      "  -u, --units U       mgdl or mmol: the unit the meter shows (default mgdl)\n"
      "  -n, --results N     at most N results, 0 to 1024 (default 1024, a full meter)\n"
      "  -d, --days N        days of readings (default: as many as the results need)\n"
      "  -e, --end DATE      last day of readings, YYYY-MM-DD or \"today\" (default 2025-06-30)\n"
      "      --serial TEXT   the meter's serial number (default: made from the seed)\n"
      "  -o, --output FILE   where to write the \".qel\" file\n",
      to);
}

// Accepts a whole decimal number up to max and writes *out only on success, so a rejected value
// leaves the caller's variable as it was. A null text, as for an option at the end of the line, is
// refused.
bool number(const char* text, uint64_t max, uint64_t* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // strtoull signals overflow through errno and never clears it. Its overflow result, UINT64_MAX,
  // is also a legal seed, so the value alone could not tell the two apart.
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  // With "12x" end stops at the x, and with "abc" it stays at the a, so *end is nonzero both
  // times. strtoull would turn "-1" into UINT64_MAX, hence the test for the sign.
  if (errno || *end || text[0] == '-' || v > max) return false;
  *out = v;
  return true;
}

// Goes on after a failed file, so one run reports on the whole list.
int check(const std::vector<std::string>& files) {
  int failed = 0;
  for (const std::string& f : files) {
    MeterParseStatus status;
    MeterCollectionPtr set(readQelBinaryFile(f.c_str(), &status));
    if (!set) {
      std::fprintf(stderr, "%s: %s\n", f.c_str(), status.message.c_str());
      ++failed;
      continue;
    }
    // Here the records were read but disagree with the file's own headers or counts; that counts
    // as a failure and suppresses the summary line.
    if (status.headerMismatches || status.countMismatches) {
      std::fprintf(stderr, "%s: %s\n", f.c_str(), status.message.c_str());
      ++failed;
      continue;
    }
    std::printf("%s: serial %.*s, meter type %d, %u results, %u events, %u tags, %u reminders, %u tag tables%s\n",
                f.c_str(), static_cast<int>(recordText(set->top->serial).size()), set->top->serial,
                set->top->meterType, meterResultCount(set.get()), meterEventCount(set.get()),
                meterTagCount(set.get()), meterReminderCount(set.get()), meterTagTableCount(set.get()),
                set->second ? ", settings" : "");
  }
  // Returning the count itself would be wrong where an exit status keeps only eight bits: 256
  // failures would look like success.
  return failed ? 1 : 0;
}

}  // namespace

// Exit codes: 0 for success, 1 when a file could not be read, verified or written, 2 for a wrong
// command line.
int main(int argc, char** argv) {
  // The library's log lines (one per record while checking) are detail
  // here; only the result is printed.
  platform::setDebugOutputHandler([](std::string_view) {});
  platform::setConsoleOutputHandler([](std::string_view) {});

  SampleOptions options = bundledSampleOptions();
  std::string output;
  std::vector<std::string> toCheck;
  bool checking = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Only a look ahead, null at the last argument. A branch that uses it must also advance i, or
    // the value would be parsed as the next option.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    uint64_t n = 0;
    auto bad = [&a] {
      std::fprintf(stderr, "qelsample: bad or missing value for %s\n", a.c_str());
      return 2;
    };
    // After --check even "-o" or "--help" is taken as a file name, so this test has to come before
    // the option tests.
    if (checking) {
      toCheck.push_back(a);
    } else if (a == "--check") {
      checking = true;
    } else if (a == "-h" || a == "--help") {
      usage(stdout);
      return 0;
    } else if (a == "-s" || a == "--seed") {
      if (!number(value, UINT64_MAX, &n)) return bad();
      options.seed = n;
      ++i;
    } else if (a == "-u" || a == "--units") {
      if (!value || (std::strcmp(value, "mgdl") && std::strcmp(value, "mmol"))) return bad();
      // Changes only the unit setting in the record set; the stored glucose values stay in mg/dL.
      options.mmol = std::strcmp(value, "mmol") == 0;
      ++i;
    } else if (a == "-n" || a == "--results") {
      if (!number(value, kFullResultCount, &n)) return bad();
      options.maxResults = static_cast<uint32_t>(n);
      ++i;
    } else if (a == "-d" || a == "--days") {
      // Zero is refused because days = 0 in the options means "as many as the results need", which
      // is asked for by leaving the option out.
      if (!number(value, 3650, &n) || n == 0) return bad();
      options.days = static_cast<uint32_t>(n);
      ++i;
    } else if (a == "-e" || a == "--end") {
      if (value && std::strcmp(value, "today") == 0) {
        platform::LocalTime now = platform::localNow();
        options.end = {now.year, now.month, now.day};
      } else if (!value || !parseSampleDate(value, &options.end)) {
        return bad();
      }
      ++i;
    } else if (a == "--serial") {
      // An empty serial in the options stands for "made from the seed", so an empty argument is
      // refused.
      if (!value || !*value || std::strlen(value) > 13) return bad();
      options.serial = value;
      ++i;
    } else if (a == "-o" || a == "--output") {
      if (!value) return bad();
      output = value;
      ++i;
    } else {
      std::fprintf(stderr, "qelsample: unknown argument %s\n", a.c_str());
      usage(stderr);
      return 2;
    }
  }
  // Checking takes precedence: an -o given before --check writes nothing.
  if (checking) {
    if (toCheck.empty()) {
      usage(stderr);
      return 2;
    }
    return check(toCheck);
  }
  if (output.empty()) {
    usage(stderr);
    return 2;
  }
  MeterCollectionPtr set = makeSampleMeter(options);
  if (!set || !writeQelFileTo(set.get(), output.c_str())) {
    std::fprintf(stderr, "qelsample: cannot write %s\n", output.c_str());
    return 1;
  }
  std::printf("%s: %u results, the last on %d-%02d-%02d\n", output.c_str(),
              meterResultCount(set.get()), options.end.year, options.end.month, options.end.day);
  return 0;
}
