// A client names a ".qel" file to load: the server reads it only as that
// client's user could, and never through a symbolic link.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/common/qel_file.h"
#include "server/common/tests/own_user.h"
#include "server/common/tests/test_support.h"
#include "server/core/tests/server_test_support.h"

namespace fs = std::filesystem;
using namespace qeltest;

namespace {

const ClientKeys kKeys = testKeys();

// Whether asking to load path attached a device: the connect request that
// follows is answered after the load was carried out, and any attach comes
// before that answer.
bool loads(TestClient& c, const std::string& path) {
  c.send(encodeLoadQelFile(path));
  c.send(encodeConnectReq(0x1234, kKeys.readOnlyKey));
  std::vector<Frame> before;
  if (!c.readUntil(kClientCmmdConnectRsp, &before)) return false;
  for (const Frame& f : before)
    if (f.code == kClientCmmdMeterAttach) return true;
  return false;
}

class FileLoad : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    MeterCollectionPtr set(allocMeterCollection(true, 3, 0, 2, 2, 2));
    setRecordText(set->top->serial, "QL1");
    set->top->resultCount = 3;
    fs::create_directories(dir_ / "files");
    meter_ = (dir_ / "files" / "meter.qel").string();
    ASSERT_TRUE(writeQelFileTo(set.get(), meter_.c_str()));
  }
  std::string meter_;
};

}  // namespace

TEST_F(FileLoad, LinksAndWhatIsNoRegularFileAreRefused) {
  fs::create_symlink(meter_, dir_ / "link.qel");
  fs::create_directory_symlink(dir_ / "files", dir_ / "linked");
  ASSERT_EQ(mkfifo((dir_ / "pipe.qel").c_str(), 0644), 0);
  auto c = loggedIn(kKeys.readWriteKey);
  struct Case {
    std::string path;
    bool attaches;
  } cases[] = {
      {(dir_ / "link.qel").string(), false},
      {(dir_ / "linked" / "meter.qel").string(), false},
      {(dir_ / "pipe.qel").string(), false},
      {(dir_ / "files").string(), false},
      {meter_, true},
  };
  for (const Case& k : cases) EXPECT_EQ(loads(*c, k.path), k.attaches) << k.path;
}

TEST_F(FileLoad, OnlyFilesTheClientsUserCanReadAreLoaded) {
  if (!canBecomeOwnUser()) GTEST_SKIP() << "needs root to be a second user";
  fs::permissions(dir_, fs::perms(0755));
  fs::permissions(dir_ / "files", fs::perms(0755));
  fs::copy_file(meter_, dir_ / "files" / "private.qel");
  fs::permissions(dir_ / "files" / "private.qel", fs::perms(0600));
  fs::permissions(meter_, fs::perms(0644));
  fs::create_directories(dir_ / "closed");
  fs::copy_file(meter_, dir_ / "closed" / "open.qel");
  fs::permissions(dir_ / "closed", fs::perms(0700));
  struct Case {
    std::string path;
    bool attaches;
  } cases[] = {
      {(dir_ / "files" / "private.qel").string(), false},  // root's own file
      {(dir_ / "closed" / "open.qel").string(), false},    // in a folder it cannot enter
      {meter_, true},
  };
  for (const Case& k : cases) {
    int rc = inChild([&] {
      if (!becomeOwnUser()) return kChildSkip;
      TestClient c(port_);
      c.send(encodeLogin(kKeys.readWriteKey));
      if (!c.readUntil(kClientCmmdLoginRsp)) return 2;
      return loads(c, k.path) ? 1 : 0;
    });
    if (rc == kChildSkip) GTEST_SKIP() << "the identity cannot be changed here";
    EXPECT_EQ(rc, k.attaches ? 1 : 0) << k.path;
  }
}

TEST_F(FileLoad, LoadingAFileAgainReplacesItsDeviceAndLoadedFilesAreBounded) {
  auto c = loggedIn(kKeys.readWriteKey);
  // The same file, by its name or through a second hard link, is one device:
  // each load replaces its records under the same serverRef.
  fs::create_hard_link(meter_, dir_ / "files" / "again.qel");
  std::weak_ptr<MeterCollection> first;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(loads(*c, i % 2 ? meter_ : (dir_ / "files" / "again.qel").string())) << i;
    qelDevice* d = core_->devices.getDeviceByServerRef(0xC000);
    ASSERT_TRUE(d && d->inUse && d->fromFile);
    if (i == 0) first = d->records;
  }
  EXPECT_TRUE(first.expired()) << "an earlier reading of the file is still held";
  EXPECT_EQ(core_->devices.size(), DeviceTable::kInitialEntries);
  EXPECT_FALSE(core_->devices.getDeviceByServerRef(0xC001)->inUse);

  // Other files: no more than the bound are attached at once.
  core_->maxLoadedFiles = 3;
  std::vector<std::string> others;
  for (int i = 0; i < 3; ++i) {
    others.push_back((dir_ / "files" / ("copy" + std::to_string(i) + ".qel")).string());
    fs::copy_file(meter_, others.back());
  }
  EXPECT_TRUE(loads(*c, others[0]));
  EXPECT_TRUE(loads(*c, others[1]));
  EXPECT_FALSE(loads(*c, others[2]));
  c->send(encodeDetachQelFile(0xC001));
  EXPECT_TRUE(loads(*c, others[2]));

  // A meter still finds its place and every client hears of it.
  attachMeter("M-AFTER", 4);
  auto attach = c->readUntil(kClientCmmdMeterAttach);
  ASSERT_TRUE(attach);
  EXPECT_EQ(attach->u16(0), 0xC003);
}
