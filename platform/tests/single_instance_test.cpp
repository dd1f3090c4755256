/*
 * Checks which folder each scope puts its lock file in, and that flock() on that file admits one
 * holder. The environment steers the choice: QEL_LOCK_DIR overrides every scope, so the fixture
 * sets it, while the scope tests unset it and shape the other variables instead. Variables and the
 * table of held locks belong to the whole process, so a lock left held would make a later acquire
 * of that name answer AlreadyRunning. Other users are played by a second open file and by
 * permission bits.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qel_lock_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    setenv("QEL_LOCK_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QEL_LOCK_DIR");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(SingleInstance, SecondHolderIsRefusedUntilTheFirstReleases) {
  ASSERT_EQ(platform::acquireSingleInstance("TestLock"), platform::InstanceLock::Acquired);
  // This refusal comes from the table of held names, before any file is opened; flock() itself is
  // tried below.
  EXPECT_EQ(platform::acquireSingleInstance("TestLock"), platform::InstanceLock::AlreadyRunning);

  // Another process (another open file) cannot take it either.
  int fd = open((dir_ / "TestLock.lock").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // flock() locks belong to the open file description, so a second open() conflicts even within
  // one process.
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);

  platform::releaseSingleInstance("TestLock");
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  flock(fd, LOCK_UN);
  close(fd);
  EXPECT_EQ(platform::acquireSingleInstance("TestLock"), platform::InstanceLock::Acquired);
  platform::releaseSingleInstance("TestLock");
}

TEST_F(SingleInstance, NamesCannotLeaveTheLockFolderAndLinksAreNotFollowed) {
  std::string error;
  EXPECT_EQ(platform::acquireSingleInstance("../escape", &error), platform::InstanceLock::Failed);
  EXPECT_EQ(platform::acquireSingleInstance("", &error), platform::InstanceLock::Failed);

  // The link's target does not exist, so following it with O_CREAT would create the file there;
  // O_NOFOLLOW makes open() fail instead.
  fs::create_symlink(dir_ / "elsewhere", dir_ / "Linked.lock");
  EXPECT_EQ(platform::acquireSingleInstance("Linked", &error), platform::InstanceLock::Failed);
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
}

TEST(SingleInstanceScope, UserLocksLiveInTheUsersRuntimeFolder) {
  unsetenv("QEL_LOCK_DIR");
  fs::path runtime = fs::temp_directory_path() / ("qel_runtime_" + std::to_string(getpid()));
  fs::create_directories(runtime);
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied because setenv() may invalidate the pointer from getenv(); old is later only tested for
  // null.
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(platform::lockDirectory(platform::InstanceScope::User), runtime.string());
  EXPECT_NE(platform::lockDirectory(platform::InstanceScope::Machine), runtime.string());
  ASSERT_EQ(platform::acquireSingleInstance("UserLock", nullptr, platform::InstanceScope::User),
            platform::InstanceLock::Acquired);
  EXPECT_TRUE(fs::exists(runtime / "UserLock.lock"));
  platform::releaseSingleInstance("UserLock");
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  fs::remove_all(runtime);
}

TEST(SingleInstanceScope, AServicesLockLivesOnlyWhereNoOtherUserCanWrite) {
  unsetenv("QEL_LOCK_DIR");
  fs::path base = fs::temp_directory_path() / ("qel_service_" + std::to_string(getpid()));
  fs::create_directories(base / "service");
  fs::create_directories(base / "user");
  fs::create_directories(base / "shared");
  fs::permissions(base / "service", fs::perms(0755));
  fs::permissions(base / "user", fs::perms(0700));
  fs::permissions(base / "shared", fs::perms(01777));  // as /run/lock or /tmp
  std::string service = (base / "service").string(), user = (base / "user").string(),
              shared = (base / "shared").string();
  // Null leaves a variable unset. The rows walk down the order of choice: RUNTIME_DIRECTORY wins
  // when usable, 01777 has the write bits 022 and passes the choice on to XDG_RUNTIME_DIR, and
  // with neither usable only root gets a folder.
  struct Case {
    const char* runtimeDirectory;
    const char* xdgRuntimeDir;
    std::string expected;
  } cases[] = {
      {service.c_str(), user.c_str(), service},
      {shared.c_str(), user.c_str(), user},
      {nullptr, shared.c_str(), geteuid() == 0 ? "/run" : ""},
      {nullptr, nullptr, geteuid() == 0 ? "/run" : ""},
  };
  const char* savedXdg = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = savedXdg ? savedXdg : "";
  for (const Case& c : cases) {
    for (auto [name, value] : {std::pair {"RUNTIME_DIRECTORY", c.runtimeDirectory}, {"XDG_RUNTIME_DIR", c.xdgRuntimeDir}})
      value ? setenv(name, value, 1) : unsetenv(name);
    EXPECT_EQ(platform::lockDirectory(platform::InstanceScope::Service), c.expected)
        << (c.runtimeDirectory ? c.runtimeDirectory : "-") << " " << (c.xdgRuntimeDir ? c.xdgRuntimeDir : "-");
  }
  unsetenv("RUNTIME_DIRECTORY");
  if (savedXdg) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  fs::remove_all(base);
}

// Without a runtime folder of the session's, a user's lock lives in a folder
// of the user's own, made owner-only; never under a shared name that another
// user could take first.
TEST(SingleInstanceScope, WithoutARuntimeFolderAUsersLockStaysInAFolderOfItsOwn) {
  unsetenv("QEL_LOCK_DIR");
  const char* names[] = {"XDG_RUNTIME_DIR", "XDG_STATE_HOME", "HOME"};
  // An empty optional means the variable was unset, which differs from set but empty when it is
  // put back.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : names) {
    const char* v = std::getenv(name);
    saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  fs::path base = fs::temp_directory_path() / ("qel_userlock_" + std::to_string(getpid()));
  fs::create_directories(base / "home");
  fs::create_directories(base / "shared");
  fs::permissions(base / "shared", fs::perms(01777));
  setenv("HOME", (base / "home").c_str(), 1);
  unsetenv("XDG_STATE_HOME");

  // Another user holds the lock under the shared name first.
  const std::string name = "UserLockShared" + std::to_string(getpid());
  fs::path shared = fs::path(platform::lockDirectory(platform::InstanceScope::Machine)) / (name + ".lock");
  int other = open(shared.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0) << shared;
  // Held to the end of the test, so a user lock placed in this file would answer AlreadyRunning.
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

  const fs::path own = base / "home" / ".local" / "state" / "qel-locks";
  const std::string sharedRuntime = (base / "shared").string();
  // Unset, empty and writable by all each fail the runtime folder check. The first pass creates
  // the fallback folder; the later ones find it there and must accept it.
  for (const char* runtime : {static_cast<const char*>(nullptr), "", sharedRuntime.c_str()}) {
    SCOPED_TRACE(runtime ? runtime : "(unset)");
    runtime ? setenv("XDG_RUNTIME_DIR", runtime, 1) : unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::lockDirectory(platform::InstanceScope::User), own.string());
    EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
    ASSERT_EQ(platform::acquireSingleInstance(name, nullptr, platform::InstanceScope::User),
              platform::InstanceLock::Acquired);
    EXPECT_TRUE(fs::exists(own / (name + ".lock")));
    // The table is keyed by name alone, so the next pass could not acquire it otherwise.
    platform::releaseSingleInstance(name);
  }

  // A folder at that place that others may write to, or a link, is not used.
  unsetenv("XDG_RUNTIME_DIR");
  setenv("XDG_STATE_HOME", (base / "state").c_str(), 1);
  fs::create_directories(base / "state" / "qel-locks");
  // Set separately because the umask would take bits from a new folder. 0777 & 077 is not zero, so
  // the folder is refused, not tightened.
  fs::permissions(base / "state" / "qel-locks", fs::perms(0777));
  std::string error;
  EXPECT_EQ(platform::lockDirectory(platform::InstanceScope::User), "");
  // An empty folder must end in Failed; joined to the name it would give a path in the root
  // folder.
  EXPECT_EQ(platform::acquireSingleInstance(name, &error, platform::InstanceScope::User),
            platform::InstanceLock::Failed);
  EXPECT_FALSE(error.empty());
  fs::remove_all(base / "state" / "qel-locks");
  // lstat() sees the link itself, which is no directory, whatever it points to.
  fs::create_directory_symlink(base / "shared", base / "state" / "qel-locks");
  EXPECT_EQ(platform::lockDirectory(platform::InstanceScope::User), "");

  flock(other, LOCK_UN);
  close(other);
  fs::remove(shared);
  for (auto& [n, v] : saved) v ? setenv(n.c_str(), v->c_str(), 1) : unsetenv(n.c_str());
  fs::remove_all(base);
}
