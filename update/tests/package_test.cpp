// Package verification and unpacking, and the whole download flow against
// the stand-in service.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "update/package.h"
#include "update/tests/update_test_support.h"
#include "update/update_manager.h"

using namespace patchwell;
using testing_tls::HttpResponse;
namespace fs = std::filesystem;

namespace {

// Entries "0.bin", "1.bin", ... of 1 MiB of zeros each: each at the size up
// to which an entry may grow past the ratio cap.
std::vector<ZipEntry> MebibytesOfZeros(int count) {
  std::vector<ZipEntry> entries;
  for (int i = 0; i < count; ++i) entries.push_back({std::to_string(i) + ".bin", std::string(1 << 20, '\0')});
  return entries;
}

// The checksum cases need the digest of exactly these bytes, so the archive is built once and
// shared.
const std::string kInner = ZipBytes({{"WindowsInstaller/Disk1/Setup.exe", "setup"}, {"meter.bin", "fw"}});

class PackageTest : public UpdateTest {
 protected:
  // Unpacks the outer archive's entries in a fresh staging folder.
  bool verify(const std::vector<ZipEntry>& outer, const UnzipLimits& limits = {}) {
    const std::string staging = dataDir_.file("staging");
    fs::remove_all(staging);
    fs::create_directory(staging);
    WriteZip(staging + "/package.zip", outer);
    return VerifyAndUnpackPackage(staging + "/package.zip", staging, limits);
  }
};

}  // namespace

TEST_F(PackageTest, TheChecksumFileDecides) {
  const std::string digest = Sha1Hex(kInner);
  std::string upper = digest;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    std::vector<ZipEntry> outer;
    bool ok;
  };
  // A package passes with one top-level "UpdatePack.zip" and exactly one top-level file ending in
  // lower-case ".txt" that holds 40 hexadecimal digits, in either case, with or without a line
  // end. With 39 digits and a line end the file is 40 bytes long, so its length alone must not
  // decide. The empty inner archive has a matching digest and still fails, because it holds
  // nothing to unpack.
  const Case cases[] = {
      {"digest and line end", {{"UpdatePack.zip", kInner}, {"sum.txt", digest + "\r\n"}}, true},
      {"digest alone", {{"UpdatePack.zip", kInner}, {"sum.txt", digest}}, true},
      {"upper-case digest", {{"UpdatePack.zip", kInner}, {"sum.txt", upper}}, true},
      {"other files beside", {{"readme", "x"}, {"UpdatePack.zip", kInner}, {"sum.txt", digest}}, true},
      {"39 digits", {{"UpdatePack.zip", kInner}, {"sum.txt", digest.substr(0, 39)}}, false},
      {"39 digits and a line end", {{"UpdatePack.zip", kInner}, {"sum.txt", digest.substr(0, 39) + "\n"}}, false},
      {"41 digits", {{"UpdatePack.zip", kInner}, {"sum.txt", digest + "0"}}, false},
      {"not hexadecimal", {{"UpdatePack.zip", kInner}, {"sum.txt", std::string(40, 'g')}}, false},
      {"other digest", {{"UpdatePack.zip", kInner}, {"sum.txt", Sha1Hex("other")}}, false},
      {"no .txt", {{"UpdatePack.zip", kInner}, {"sum.TXT", digest}}, false},
      {"two .txt", {{"UpdatePack.zip", kInner}, {"a.txt", digest}, {"b.txt", digest}}, false},
      {".txt only below the top", {{"UpdatePack.zip", kInner}, {"d/sum.txt", digest}}, false},
      {"no inner archive", {{"Other.zip", kInner}, {"sum.txt", digest}}, false},
      {"inner archive below the top", {{"d/UpdatePack.zip", kInner}, {"sum.txt", digest}}, false},
      {"inner archive empty", {{"UpdatePack.zip", ZipBytes({})}, {"sum.txt", Sha1Hex(ZipBytes({}))}}, false},
      {"empty package", {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verify(c.outer), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(ReadBinaryFile(dataDir_.file("staging/pack/WindowsInstaller/Disk1/Setup.exe")), "setup") << c.what;
    }
  }
}

// The caps hold for the package as a whole: an inner archive that is within
// them on its own but passes them together with the outer one fails.
TEST_F(PackageTest, CapsCountBothArchivesTogether) {
  // Noise that does not deflate, so that no ratio cap is reached.
  std::string noise(6000, '\0');
  // A xorshift generator with a fixed seed gives the same noise in every run. The seed must not be
  // zero, since zero would stay zero at each step.
  uint32_t x = 2463534242u;
  for (char& c : noise) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  // The digest is computed from the inner archive, so the checksum always matches and only the
  // caps can decide a case. The outer archive has two entries of its own before anything is put
  // beside them.
  auto package = [](const std::vector<ZipEntry>& inner, const std::vector<ZipEntry>& beside) {
    const std::string bytes = ZipBytes(inner);
    std::vector<ZipEntry> outer = {{"UpdatePack.zip", bytes}, {"sum.txt", Sha1Hex(bytes)}};
    outer.insert(outer.end(), beside.begin(), beside.end());
    return outer;
  };
  struct Case {
    const char* what;
    std::vector<ZipEntry> outer;
    UnzipLimits limits;
    bool unpacked;
  };
  UnzipLimits fourEntries, tenKilobytes;
  // Reaching the cap is allowed and passing it is not: 2 outer and 2 inner entries make 4 and
  // unpack, while a third outer entry makes 5 and fails.
  fourEntries.maxEntries = 4;
  // With 3,000 bytes the noise is written twice, about 6,000 bytes plus zip headers and the
  // digest. With 4,500 the outer archive writes a little over 6,000 bytes and the inner one 4,500
  // more: each is below 10,000, the sum is above it.
  tenKilobytes.maxTotalBytes = 10000;
  const Case cases[] = {
      {"2 + 2 entries", package({{"a", "1"}, {"b", "2"}}, {}), fourEntries, true},
      {"3 + 2 entries", package({{"a", "1"}, {"b", "2"}}, {{"c", "3"}}), fourEntries, false},
      // Written: the inner archive's bytes in the outer one and its entry
      // once more, plus what lies beside it.
      {"3,000 bytes in the inner archive", package({{"a", noise.substr(0, 3000)}}, {}), tenKilobytes, true},
      {"4,500 bytes in the inner archive and 1,500 beside it",
       package({{"a", noise.substr(0, 4500)}}, {{"n", noise.substr(0, 1500)}}), tenKilobytes, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verify(c.outer, c.limits), c.unpacked) << c.what;
  }
}

TEST_F(PackageTest, AFileThatCannotBeReadNeverMatches) {
  // A folder opens but cannot be read; the digest of empty input must not pass.
  const std::string folder = dataDir_.file("UpdatePack.zip");
  fs::create_directory(folder);
  WriteTextFile(dataDir_.file("sum.txt"), Sha1Hex(""));
  EXPECT_FALSE(CompareFileSha1(folder, dataDir_.file("sum.txt")));
  EXPECT_FALSE(CompareFileSha1(dataDir_.file("missing.zip"), dataDir_.file("sum.txt")));
  // The counterpart to the folder: a file that really is empty matches the same digest, so the
  // refusals above come from the failed read and not from the checksum file.
  WriteTextFile(dataDir_.file("empty.zip"), "");
  EXPECT_TRUE(CompareFileSha1(dataDir_.file("empty.zip"), dataDir_.file("sum.txt")));
  EXPECT_FALSE(CompareFileSha1(dataDir_.file("empty.zip"), dataDir_.file("missing.txt")));
}

namespace {

// The manager's download flow against the stand-in: a check answer, the URL
// answer and the package.
class DownloadFlowTest : public UpdateTest {
 protected:
  // The user data has to be set before the check, which would otherwise return
  // kUpdateCheckNotAsked. If the check fails here, googletest skips the test body.
  void SetUp() override {
    UpdateTest::SetUp();
    service_.answer(kCheckPath, "2.0;New;FW 1.5;1;2048;" + std::to_string(package_.size()) + ";x:");
    service_.answer(kUrlPath, "https://files.invalid:" + std::to_string(service_.port()) + kPackagePath);
    service_.answer(kPackagePath, package_);
    manager_.service().SetPcDescriberForTesting(FixedPc);
    manager_.SetUserData(u"1024", u"100", u"FW", u"1.0", u"App", u"UTC", u"English", u"SN1", u"", u"", u"0", u"3");
    ASSERT_EQ(manager_.CheckForUpdates(), 1);
  }
  // The counter is not reset between calls, so it adds up when a test downloads more than once.
  int download() { return manager_.DownloadSoftwareUpdate(&progress_, &cancel_); }
  std::vector<std::string> statusReports() const {
    std::vector<std::string> out;
    for (const auto& r : service_.requestsTo(kStatusPath)) {
      const size_t at = r.body.find("downloadStatus=");
      // "downloadStatus=" is 15 characters long, and the one digit after it is the status: 3 for a
      // verified package, 4 for a failed one.
      out.push_back(r.body.substr(at + 15, 1));
    }
    return out;
  }

  std::string package_ = PackageBytes({{"WindowsInstaller/Disk1/Setup.exe", "setup"}, {"meter.bin", "fw"}});
  ServiceStandIn service_;
  UpdateManager manager_{settingsFor(service_)};
  int32_t progress_ = 0, cancel_ = 0;
};

}  // namespace

TEST_F(DownloadFlowTest, AVerifiedPackageReplacesTheUnpackedFolderAndIsReported) {
  // Leftovers of an earlier package: its unpacked files and its archives.
  WriteTextFile(dataDir_.file("SoftwareUpdate/UpdatePack/old.bin"), "stale firmware");
  WriteTextFile(dataDir_.file("SoftwareUpdate/UpdatePack.zip"), "stale");
  WriteTextFile(dataDir_.file("SoftwareUpdate/old.txt"), Sha1Hex("stale"));
  ASSERT_EQ(download(), 1);
  EXPECT_EQ(progress_, static_cast<int32_t>(package_.size()));
  // old.bin is gone because the folder is replaced and not merged into. old.txt stays, and as a
  // second ".txt" it would have failed the package if verification looked at this folder. The
  // paths are in byte order, which puts "UpdatePack.zip" before "UpdatePack/".
  EXPECT_EQ(dataTree(), (std::vector<std::string>{"SoftwareUpdate", "SoftwareUpdate/UpdatePack",
                                                  "SoftwareUpdate/UpdatePack.zip",
                                                  "SoftwareUpdate/UpdatePack/WindowsInstaller",
                                                  "SoftwareUpdate/UpdatePack/WindowsInstaller/Disk1",
                                                  "SoftwareUpdate/UpdatePack/WindowsInstaller/Disk1/Setup.exe",
                                                  "SoftwareUpdate/UpdatePack/meter.bin", "SoftwareUpdate/old.txt"}));
  EXPECT_EQ(statusReports(), std::vector<std::string>{"3"});
}

TEST_F(DownloadFlowTest, ABadPackageIsReportedAndLeavesNothingBehind) {
  const std::string inner = ZipBytes({{"meter.bin", "fw"}});
  // Each package breaks one rule. In the path case the digest matches, so the entry's name alone
  // must cause the refusal. In the truncated case the missing 40 bytes include the zip's end
  // record, without which its directory cannot be found.
  const std::pair<const char*, std::string> packages[] = {
      {"path trick in the inner archive",
       ZipBytes({{"UpdatePack.zip", ZipBytes({{"../../escaped.bin", "x"}})},
                 {"sum.txt", Sha1Hex(ZipBytes({{"../../escaped.bin", "x"}}))}})},
      {"digest mismatch", ZipBytes({{"UpdatePack.zip", inner}, {"sum.txt", Sha1Hex("other")}})},
      {"not a zip", "plain text"},
      {"truncated", package_.substr(0, package_.size() - 40)},
      // Entries of 1 MiB of zeros, each within its own ratio cap, and the
      // whole well within the total cap: but a few kilobytes of download
      // that grow to megabytes.
      {"a bomb in the inner archive", PackageBytes(MebibytesOfZeros(8))},
  };
  // An earlier unpacked update has to survive every failed package, so the folder may be replaced
  // only after the new one has been verified and unpacked.
  WriteTextFile(dataDir_.file("SoftwareUpdate/UpdatePack/kept.bin"), "earlier");
  for (const auto& [what, bytes] : packages) {
    service_.answer(kPackagePath, bytes);
    EXPECT_EQ(download(), 0) << what;
    EXPECT_EQ(dataTree(), (std::vector<std::string>{"SoftwareUpdate", "SoftwareUpdate/UpdatePack",
                                                    "SoftwareUpdate/UpdatePack/kept.bin"}))
        << what;
  }
  // dataTree() lists the data folder only, so its parent is checked separately for an entry that
  // climbed out.
  EXPECT_FALSE(PathExists(dataDir_.file("../escaped.bin")));
  EXPECT_EQ(statusReports(), (std::vector<std::string>{"4", "4", "4", "4", "4"}));
}

TEST_F(DownloadFlowTest, RefusedDownloadsWriteNothingAndReportNothing) {
  // The redirect must not be followed. The last body is one byte more than the size declared in
  // the check answer plus the allowed margin.
  const std::pair<const char*, HttpResponse> answers[] = {
      {"404", {404, "Not Found", "", "gone"}},
      {"302", {302, "Found", "Location: https://127.0.0.1:1/p.zip\r\n", ""}},
      {"larger than declared", {200, "OK", "", package_ + std::string(kDownloadMarginBytes + 1, 'p')}},
  };
  for (const auto& [what, answer] : answers) {
    service_.answer(kPackagePath, answer);
    EXPECT_EQ(download(), 0) << what;
    EXPECT_EQ(dataTree(), std::vector<std::string>{"SoftwareUpdate"}) << what;
  }
  // A refused transfer sends no status, unlike a cancelled one or a package that fails
  // verification, which both report 4.
  EXPECT_TRUE(statusReports().empty());
}

TEST_F(DownloadFlowTest, UnacceptableUrlAnswersFetchNothing) {
  for (const std::string& url : {"http://127.0.0.1:" + std::to_string(service_.port()) + kPackagePath,
                                std::string("https://h:") + std::to_string(service_.port()) + "/p\x01.zip",
                                "https://h:" + std::to_string(service_.port()) + "/" + std::string(260, 'p'),
                                std::string("Error: no package")}) {
    service_.answer(kUrlPath, url);
    EXPECT_EQ(download(), 0) << url;
  }
  EXPECT_TRUE(service_.requestsTo(kPackagePath).empty());
  EXPECT_TRUE(statusReports().empty());
  // Not even the "SoftwareUpdate" folder exists, so the address is judged before anything is
  // created on disk.
  EXPECT_TRUE(dataTree().empty());
}

TEST_F(DownloadFlowTest, ACancelledDownloadIsDeletedAndReportedAsFailed) {
  // Setting the flag before the call makes the outcome certain without a second thread.
  cancel_ = 1;
  EXPECT_EQ(download(), 0);
  EXPECT_EQ(dataTree(), std::vector<std::string>{"SoftwareUpdate"});
  EXPECT_EQ(statusReports(), std::vector<std::string>{"4"});
}
