// QELClient against the real server program with the bundled sample meter:
// attach, read (the records equal the file), load and detach a file, and a
// server restart while the client is connected.

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "client/qelclient/qel_client.h"
#include "client/qelclient/tests/client_test_support.h"
#include "client/qelclient/tests/server_process.h"
#include "server/common/qel_records.h"

using namespace qelclienttest;

namespace {

class ClientWithServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.available()) GTEST_SKIP() << "winQelServer not built";
    sample_ = fs::path(QEL_SAMPLE_FILE);
    file_ = readBytes(sample_);
    ASSERT_FALSE(file_.empty());
    MeterCollectionPtr set(parseMeterRecords(file_.data(), file_.size(), kParseQuiet));
    ASSERT_TRUE(set && set->top);
    serial_ = std::string(recordText(set->top->serial));
    client_.onSync = [this](int clientRef) {
      // The slot's records as the file would hold them, taken on the
      // connection thread while the slot is the client's.
      if (QELClientSlot* slot = client_.getClientSlot(clientRef)) {
        std::lock_guard<std::mutex> g(readMutex_);
        read_ = encodeMeterCollection(slot->records);
      }
    };
  }
  void TearDown() override { client_.stopClient(); }

  Bytes lastRead() {
    std::lock_guard<std::mutex> g(readMutex_);
    return read_;
  }

  // Connects the slot's meter and reads it; returns the records read.
  Bytes connectAndRead(int clientRef) {
    client_.takeEvents();
    EXPECT_EQ(client_.connectDevice(clientRef, testKeys().readWriteKey), 0);
    EXPECT_TRUE(client_.waitFor("connect " + std::to_string(clientRef) + " 2"));
    EXPECT_EQ(client_.readMeterData(clientRef), 0);
    EXPECT_TRUE(client_.waitFor("sync " + std::to_string(clientRef) + " 0"));
    return lastRead();
  }

  LogCapture log_;
  ProgramFolder folder_ {"qelclient_e2e"};
  ServerProcess server_ {folder_};
  RecordingClient client_ {folder_.folder()};
  fs::path sample_;
  Bytes file_;
  std::string serial_;
  std::mutex readMutex_;
  Bytes read_;
};

TEST_F(ClientWithServer, ReadsTheSampleMeterAsTheFileHoldsItAndLoadsAndDetachesFiles) {
  ASSERT_NE(server_.start({"-f", sample_.string(), ServerProcess::portOption()}), 0) << server_.output();
  client_.startClient(0);
  ASSERT_TRUE(client_.waitFor("attach 0 " + serial_)) << server_.output();
  EXPECT_EQ(connectAndRead(0), file_);

  MeterTop top {};
  ASSERT_EQ(client_.copyOutMeterTop(0, &top), 0);
  MeterResult r {};
  uint32_t results = 0;
  for (int rc = client_.copyOutFirstResult(0, &r); rc == 0; rc = client_.copyOutNextResult(0, &r)) ++results;
  EXPECT_EQ(results, top.resultCount);
  EXPECT_GT(results, 0u);

  // A second copy of the file, loaded at run time, comes as a new meter.
  fs::path copy = folder_.path() / "second meter.qel";
  fs::copy_file(sample_, copy);
  ASSERT_EQ(client_.loadQelFile(copy.c_str()), 0);
  ASSERT_TRUE(client_.waitFor("attach 1"));
  EXPECT_EQ(client_.getServerRef(1), 0xC001);
  EXPECT_EQ(connectAndRead(1), file_);
  ASSERT_EQ(client_.detachQelFile(1), 0);
  ASSERT_TRUE(client_.waitFor("detach 1"));
  EXPECT_EQ(client_.getServerRef(1), kNoServerRef);
  EXPECT_EQ(client_.getServerRef(0), 0xC000);
}

TEST_F(ClientWithServer, AServerRestartDetachesTheMeterAndTheClientComesBackByItself) {
  ASSERT_NE(server_.start({"-f", sample_.string(), ServerProcess::portOption()}), 0) << server_.output();
  client_.startClient(0);
  ASSERT_TRUE(client_.waitFor("attach 0 " + serial_)) << server_.output();
  EXPECT_EQ(connectAndRead(0), file_);
  client_.takeEvents();

  server_.stop();
  ASSERT_TRUE(client_.waitFor("detach 0"));
  EXPECT_FALSE(client_.isLoggedIn());

  ASSERT_NE(server_.start({"-f", sample_.string(), ServerProcess::portOption()}), 0) << server_.output();
  ASSERT_TRUE(client_.waitFor("attach 0 " + serial_)) << server_.output();
  EXPECT_TRUE(RecordingClient::waitUntil([&] { return client_.isLoggedIn(); }));
  EXPECT_EQ(client_.portInUse(), server_.publishedPort());
  EXPECT_EQ(connectAndRead(0), file_);
  // The outage was logged once, however often the client tried.
  EXPECT_LE(log_.count("Waiting on QelServer"), 1u);
}

}  // namespace
