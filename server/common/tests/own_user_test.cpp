#include "server/common/tests/own_user.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {

// What a test running as pid 1 of a PID namespace of its own reports.
struct Report {
  pid_t pid;
  uid_t identity;
  uid_t taken;  // its user id after taking the identity
};

}  // namespace

TEST(OwnUser, TestsRunningAtOnceInTwoPidNamespacesHaveIdentitiesOfTheirOwn) {
  if (!canBecomeOwnUser()) GTEST_SKIP() << "needs root to make PID namespaces and take an identity";
  // Two runs in two containers at once: each test is the same process id
  // in its own PID namespace. Each reports its identity and keeps it until
  // both have reported.
  int reports[2], go[2];
  ASSERT_EQ(pipe(reports), 0);
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> runs;
  for (int i = 0; i < 2; ++i) {
    pid_t run = fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
      close(reports[0]);
      close(go[1]);
      if (unshare(CLONE_NEWPID) != 0) _exit(77);
      pid_t test = fork();  // the first process of the new namespace
      if (test == 0) {
        Report r {getpid(), ownUser().id(), 0};
        if (ownUser().become()) r.taken = getuid();
        if (write(reports[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
        char b;
        (void)read(go[0], &b, 1);  // until both have reported
        _exit(0);
      }
      int status = 0;
      waitpid(test, &status, 0);
      _exit(test > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    runs.push_back(run);
  }
  close(reports[1]);
  close(go[0]);
  std::vector<Report> got;
  Report r {};
  while (got.size() < 2 && read(reports[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) got.push_back(r);
  close(go[1]);
  bool skipped = false;
  for (pid_t run : runs) {
    int status = 0;
    waitpid(run, &status, 0);
    skipped = skipped || (WIFEXITED(status) && WEXITSTATUS(status) == 77);
  }
  close(reports[0]);
  if (skipped) GTEST_SKIP() << "no PID namespace can be made here";
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].pid, got[1].pid);  // what made the old identities meet
  EXPECT_NE(got[0].identity, got[1].identity);
  for (const Report& each : got) {
    EXPECT_GE(each.identity, kOwnUserIdBase);
    EXPECT_LT(each.identity, kOwnUserIdBase + kOwnUserIdSpan);
    EXPECT_EQ(each.taken, each.identity);
  }
}
