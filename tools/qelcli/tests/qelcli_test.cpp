// qelcli against the real server program with the bundled sample meter, both
// in a temporary program folder.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "client/qelclient/tests/client_test_support.h"
#include "client/qelclient/tests/server_process.h"
#include "platform/net.h"
#include "server/common/qel_records.h"

using namespace qelclienttest;

namespace {

// status keeps the exit code, or -1 when a signal ended the program, so a crash matches none of
// the expected codes.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

class QelCliTest : public ::testing::Test {
 protected:
  // The expected serial number and counts are parsed from the sample itself, so no test repeats
  // them as constants. qelcli is copied beside the published port and the client keys, because it
  // looks for the keys in its program folder.
  void SetUp() override {
    fs::path built = builtProgramDir() / "qelcli";
    if (!server_.available() || !fs::exists(built)) GTEST_SKIP() << "winQelServer or qelcli not built";
    fs::copy_file(built, folder_.path() / "qelcli");
    sample_ = fs::path(QEL_SAMPLE_FILE);
    file_ = readBytes(sample_);
    MeterCollectionPtr set(parseMeterRecords(file_.data(), file_.size(), kParseQuiet));
    ASSERT_TRUE(set && set->top);
    serial_ = std::string(recordText(set->top->serial));
    // results_ counts every record and is compared with the summary of "read"; tests_ counts the
    // test results alone and is compared with the $tstresult lines of the dump.
    for (uint32_t i = 0; i < meterResultCount(set.get()); ++i)
      if (set->results[i].kind == kResultKindTest) ++tests_;
    results_ = meterResultCount(set.get());
  }

  // Runs qelcli from the program folder (the working folder is elsewhere).
  CliRun qelcli(std::vector<std::string> args) {
    // Each run truncates and reuses these two files, so their text is copied into the CliRun
    // before the next run.
    fs::path out = folder_.path() / "cli.out";
    fs::path err = folder_.path() / "cli.err";
    pid_t pid = fork();
    // The child leaves through execv or _exit only; returning would run the rest of the test a
    // second time. Codes 126 and 127 stay apart from the 0, 1 and 2 the tests expect.
    if (pid == 0) {
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (o < 0 || e < 0 || chdir("/") != 0) _exit(126);
      dup2(o, STDOUT_FILENO);
      dup2(e, STDERR_FILENO);
      std::string prog = (folder_.path() / "qelcli").string();
      // The pointers borrow from prog and args, which must stay unchanged until execv; the list
      // has to end in a null pointer.
      std::vector<char*> argv {prog.data()};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(prog.c_str(), argv.data());
      _exit(127);
    }
    CliRun r;
    int status = 0;
    // Waiting for the exit makes sure that both output files are complete before they are read.
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto text = [](const fs::path& p) {
      Bytes b = readBytes(p);
      return std::string(b.begin(), b.end());
    };
    r.out = text(out);
    r.err = text(err);
    return r;
  }

  // folder_ must stay declared before server_, which is constructed from it and destroyed before
  // it.
  ProgramFolder folder_ {"qelcli"};
  ServerProcess server_ {folder_};
  fs::path sample_;
  Bytes file_;
  std::string serial_;
  uint32_t results_ = 0;
  uint32_t tests_ = 0;
};

TEST_F(QelCliTest, ListsReadsSavesAndLoadsMeters) {
  ASSERT_NE(server_.start({"-f", sample_.string(), ServerProcess::portOption()}), 0) << server_.output();

  CliRun list = qelcli({"list"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, "C000  " + serial_ + "\n");

  CliRun read = qelcli({"read"});
  ASSERT_EQ(read.status, 0) << read.err;
  // rfind with position 0 can match only at the start, so this checks the first line of the
  // output.
  EXPECT_EQ(read.out.rfind("Meter C000\n", 0), 0u) << read.out;
  EXPECT_NE(read.out.find("  Serial number     " + serial_ + "\n"), std::string::npos) << read.out;
  EXPECT_NE(read.out.find("  Results           " + std::to_string(results_) + " ("), std::string::npos) << read.out;
  EXPECT_TRUE(read.err.empty()) << read.err;

  CliRun dump = qelcli({"read", "--dump", "C000"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out.rfind("$metertype,", 0), 0u);
  EXPECT_NE(dump.out.find("$serlnum," + serial_ + "\n"), std::string::npos);
  size_t tstLines = 0;
  // Starting again at at + 1 steps past the match just counted, so the loop ends after the last
  // one.
  for (size_t at = dump.out.find("$tstresult,"); at != std::string::npos; at = dump.out.find("$tstresult,", at + 1))
    ++tstLines;
  EXPECT_EQ(tstLines, tests_);
  EXPECT_EQ(dump.out.find('\r'), std::string::npos);

  fs::path saved = folder_.path() / "saved.qel";
  CliRun save = qelcli({"save", saved.string()});
  ASSERT_EQ(save.status, 0) << save.err;
  EXPECT_EQ(readBytes(saved), file_);

  // The space checks that the path arrives as one argument. The copy has the same serial number,
  // yet gets its own reference, C001.
  fs::path copy = folder_.path() / "a copy.qel";
  fs::copy_file(sample_, copy);
  CliRun load = qelcli({"load", copy.string()});
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.out, "Attached " + copy.string() + " as meter C001\n");
  list = qelcli({"list"});
  EXPECT_EQ(list.out, "C000  " + serial_ + "\nC001  " + serial_ + "\n");
}

TEST_F(QelCliTest, SaysWhatWentWrong) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;  // a part of the message
  };
  // Status 1 means that the command was understood but failed; 2 means that the command line
  // itself was wrong.
  const std::vector<Case> offline = {
      {"no server", {"-t", "1", "list"}, 1, "could not log in to the server"},
      {"unknown command", {"erase"}, 2, "unknown command erase"},
      {"no command", {}, 2, "usage: qelcli"},
      {"dump is for read only", {"--dump", "list"}, 2, "wrong arguments for list"},
      {"bad server reference", {"read", "meter1"}, 2, "not a server reference"},
      {"bad time-out", {"-t", "0", "list"}, 2, "number of seconds"},
  };
  // A port nothing listens on, so that "no server" holds whatever else runs
  // on this machine.
  {
    int err = 0;
    const char* step = "";
    // Port 0 lets the system pick a free port. Its number has to be read before the socket is
    // closed.
    int fd = platform::net::listenLoopback(0, 1, &err, &step);
    ASSERT_GE(fd, 0);
    uint16_t closed = platform::net::boundPort(fd);
    platform::net::closeSocket(fd);
    folder_.publishPort(closed);
  }
  for (const Case& c : offline) {
    SCOPED_TRACE(c.name);
    CliRun r = qelcli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }

  // Started without -f, the server has no meter, which the "no meter" case and the final empty
  // list rely on.
  ASSERT_NE(server_.start({ServerProcess::portOption()}), 0) << server_.output();
  fs::path notQel = folder_.path() / "notes.qel";
  // The temporary stream closes at the end of this statement, so the text is on disk before qelcli
  // loads the file.
  std::ofstream(notQel) << "not records";
  const std::vector<Case> online = {
      {"no meter", {"-t", "2", "read"}, 1, "no meter is attached"},
      {"no such meter", {"-t", "2", "read", "C005"}, 1, "no meter C005 is attached"},
      {"not a meter file", {"-t", "2", "load", notQel.string()}, 1, "is not a .qel file"},
      {"missing file", {"-t", "2", "load", (folder_.path() / "missing.qel").string()}, 1, "cannot read"},
  };
  for (const Case& c : online) {
    SCOPED_TRACE(c.name);
    CliRun r = qelcli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // An empty list shows that the failed loads attached nothing.
  CliRun list = qelcli({"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "No meter attached.\n");

  // Without the keys file qelcli cannot log in, and says where it looked.
  fs::remove(folder_.path() / kClientKeysFileName);
  // The server still runs and the list just succeeded, so only the removed keys file can cause
  // this failure.
  CliRun noKeys = qelcli({"-t", "1", "list"});
  EXPECT_EQ(noKeys.status, 1);
  EXPECT_NE(noKeys.err.find("cannot read the client keys in " + folder_.folder()), std::string::npos) << noKeys.err;
}

}  // namespace
