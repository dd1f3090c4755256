// Who of the connections without a login is served, closed or refused.

#include "server/core/connection_room.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Clock = ConnectionRoom::Clock;
using std::chrono::milliseconds;

// A connection in the cases: its user and its age in ms at the look.
struct Conn {
  int64_t user;
  int ageMs;
};

// Stand-ins for connection objects: the room only keeps and returns them.
QelServerMsg* object(size_t i) {
  // One static byte per index gives each object a distinct address that stays the same across
  // calls, so a returned pointer can be matched to its place in the case. The index must stay
  // below 16, and the pointers may only be compared, never dereferenced.
  static char objects[16];
  return reinterpret_cast<QelServerMsg*>(&objects[i]);
}

}  // namespace

TEST(ConnectionRoom, TheNextStepServesTheUserHoldingFewestAndMakesRoomFromTheUserHoldingMost) {
  constexpr int64_t kA = 1000, kB = 1001, kH = 1002;
  struct Case {
    const char* name;
    std::vector<Conn> pending;  // oldest first
    std::vector<Conn> waiting;  // oldest first
    // Compared with the number of pending connections: the "room" cases hold fewer than this, the
    // "full" cases exactly this many.
    size_t limit;
    ConnectionRoom::Step step;
    Conn chosen;  // the one admitted or closed
    // Example: kA holds three of the four places and its oldest is 60 ms old, so with a grace of
    // 100 ms the next look is due in 100 - 60 = 40 ms.
    int wakeInMs = -1;  // for Nothing: when to look again (-1: not until something changes)
  } cases[] = {
      {"room: the user holding fewer goes first", {{kA, 50}, {kA, 40}}, {{kA, 30}, {kB, 10}}, 4,
       ConnectionRoom::Step::Admit, {kB, 10}},
      {"room: of users holding as many, the one waiting longest", {}, {{kB, 30}, {kA, 40}}, 4,
       ConnectionRoom::Step::Admit, {kA, 40}},
      {"full: a slow client of another user is not closed for younger ones", {{kH, 500}, {kA, 60}, {kA, 50}, {kA, 40}},
       {{kA, 5}}, 4, ConnectionRoom::Step::Nothing, {}, 40},
      {"full: the oldest of the user holding most, once past its grace",
       {{kH, 500}, {kA, 150}, {kA, 120}, {kA, 40}}, {{kH, 5}}, 4, ConnectionRoom::Step::Close, {kA, 150}},
      {"full: of users holding as many, the oldest connection", {{kA, 400}, {kB, 300}, {kB, 200}, {kA, 100}},
       {{kA, 5}}, 4, ConnectionRoom::Step::Close, {kA, 400}},
      {"full: a single user's burst makes room from its oldest", {{kA, 150}, {kA, 20}}, {{kA, 5}}, 2,
       ConnectionRoom::Step::Close, {kA, 150}},
      {"nothing waits", {{kA, 500}}, {}, 1, ConnectionRoom::Step::Nothing, {}},
  };
  for (const Case& c : cases) {
    ConnectionRoom room;
    // One instant serves for all ages and for the look itself, so the wake time can be compared
    // exactly.
    auto now = Clock::now();
    size_t i = 0;
    for (const Conn& p : c.pending) room.enter(object(i++), p.user, now - milliseconds(p.ageMs));
    // The descriptor is 100 plus the age, which tells the entries of one user apart when one is
    // admitted. The limit of 64 is far above any case, so nothing is refused here.
    for (const Conn& w : c.waiting) room.wait({100 + w.ageMs, w.user, "127.0.0.1", now - milliseconds(w.ageMs)}, 64);
    ConnectionRoom::Waiting admitted;
    QelServerMsg* closed = nullptr;
    // Starts at a value no case expects, so the checks below pass only if next() sets it.
    auto wake = Clock::time_point::min();
    ASSERT_EQ(room.next(now, c.limit, milliseconds(100), &admitted, &closed, &wake), c.step) << c.name;
    if (c.step == ConnectionRoom::Step::Admit) {
      EXPECT_EQ(admitted.user, c.chosen.user) << c.name;
      EXPECT_EQ(admitted.fd, 100 + c.chosen.ageMs) << c.name;
      EXPECT_EQ(room.waiting(), c.waiting.size() - 1) << c.name;
    } else if (c.step == ConnectionRoom::Step::Close) {
      // Connections were entered in the order of the list, so the place found here is also the
      // object's index.
      size_t at = 0;
      while (at < c.pending.size() && (c.pending[at].user != c.chosen.user || c.pending[at].ageMs != c.chosen.ageMs))
        ++at;
      EXPECT_EQ(closed, object(at)) << c.name;
      EXPECT_EQ(room.pending(), c.pending.size() - 1) << c.name;
      EXPECT_FALSE(room.leave(closed)) << c.name;  // no longer counted
    } else if (c.wakeInMs < 0) {
      EXPECT_EQ(wake, Clock::time_point::max()) << c.name;
    } else {
      EXPECT_EQ(wake, now + milliseconds(c.wakeInMs)) << c.name;
    }
  }
}

TEST(ConnectionRoom, BeyondTheWaitingLimitTheNewestOfTheUserWaitingMostIsRefused) {
  constexpr int64_t kA = 1000, kB = 1001;
  struct Case {
    const char* name;
    std::vector<int64_t> users;  // in the order they come, 1 ms apart
    // Third case, limit 3: when 3 comes, kA and kB have two each and 3 is the newest, so it goes.
    // Then 4 brings kB level again and goes too.
    std::vector<int> refused;    // the descriptors (their places in users) refused
  } cases[] = {
      {"the newcomer of the user waiting most", {kA, kA, kB, kA}, {3}},
      {"another user's newcomer takes the place of the newest of the user waiting most", {kA, kA, kA, kB}, {2}},
      {"of users waiting as many, the newest", {kA, kB, kA, kB, kB}, {3, 4}},
      {"within the limit none", {kA, kB, kA}, {}},
  };
  for (const Case& c : cases) {
    ConnectionRoom room;
    auto start = Clock::now();
    std::vector<int> refused;
    for (size_t i = 0; i < c.users.size(); ++i) {
      // The descriptor returned may be an earlier entry's rather than the newcomer's; a negative
      // one means that nobody was refused.
      int fd = room.wait({static_cast<int>(i), c.users[i], "127.0.0.1", start + milliseconds(i)}, 3);
      if (fd >= 0) refused.push_back(fd);
    }
    EXPECT_EQ(refused, c.refused) << c.name;
    EXPECT_EQ(room.waiting(), std::min<size_t>(c.users.size(), 3)) << c.name;
  }
}
