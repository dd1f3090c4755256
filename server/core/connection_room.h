#pragma once
// The room the server keeps for connections that have not logged in yet,
// shared among the users at the other ends, and the log of a crowd of such
// connections.
//
// Every accepted connection first waits here (it costs a descriptor, no
// thread), so the listen queue is emptied as fast as connections come and a
// client never waits in the kernel's queue behind another user's. A limited
// number of connections is served at once until they log in ("pending": each
// has its thread reading its login). When there is room, the waiting
// connection of the user holding the fewest pending ones goes first; when
// there is none, the oldest pending connection of the user holding the most
// is closed once it has had its grace to log in. So a client of one user is
// never closed for the room another user's connections take, however young
// those are, and a user's own burst of clients that log in at once is served
// in turn.
//
// Not thread-safe: the server guards it with one lock.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

class QelServerMsg;

class ConnectionRoom {
 public:
  using Clock = std::chrono::steady_clock;
  // A connection accepted and not yet served.
  struct Waiting {
    int fd = -1;
    int64_t user = 0;  // the peer's user id, or a value for users that cannot be told
    std::string peer;
    Clock::time_point since;
  };

  // The connection waits for room. When more than waitingLimit wait, the
  // newest waiting connection of the user holding the most waiting ones
  // (this one counted) is refused: its descriptor is returned, for the
  // caller to close. -1 when none is refused.
  int wait(Waiting connection, size_t waitingLimit);

  enum class Step {
    Nothing,  // nothing to do until *wakeAt (Clock::time_point::max(): until something changes)
    Admit,    // *admitted is to be served (then entered)
    Close,    // *closed is no longer counted and is to be closed, to make room
  };
  // The next step for the waiting connections at now, with at most
  // pendingLimit pending ones, each with grace to log in before it may be
  // closed for another.
  Step next(Clock::time_point now, size_t pendingLimit, Clock::duration grace, Waiting* admitted,
            QelServerMsg** closed, Clock::time_point* wakeAt);

  // The admitted connection is served: it counts as pending of its user.
  void enter(QelServerMsg* connection, int64_t user, Clock::time_point now);
  // It logged in or ended: false when it was not counted (any more).
  bool leave(QelServerMsg* connection);

  // Every waiting connection, taken out (the listener stops).
  std::vector<Waiting> takeWaiting();

  size_t pending() const { return pending_.size(); }
  size_t waiting() const { return waitingCount_; }

 private:
  struct Pending {
    QelServerMsg* connection;
    int64_t user;
    Clock::time_point since;
  };
  struct User {
    size_t pending = 0;
    std::deque<Waiting> waiting;  // oldest first
  };
  void forgetIfEmpty(std::map<int64_t, User>::iterator user);

  std::vector<Pending> pending_;  // oldest first
  std::map<int64_t, User> users_;
  size_t waitingCount_ = 0;
};

// States a crowd of connections without a login in a few lines instead of
// lines for each connection: a line when it begins, a summary each minute
// while it lasts and one when it has ended. While it lasts, the listener
// logs nothing of each connection until that logs in.
class ConnectionFloodLog {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kSummaryEvery {60};

  // A connection came while the room was full, or had to go for another:
  // the crowd begins (logged) or goes on.
  void crowded(Clock::time_point now);
  // Counted while the crowd lasts.
  void accepted(int64_t user);
  void closedForRoom() { ++closed_; }
  void refused() { ++refused_; }
  bool on() const { return on_; }
  // Logs the summary when one is due, and the crowd's end when no
  // connection was crowded for quietFor. When to look again
  // (Clock::time_point::max() while there is no crowd).
  Clock::time_point tick(Clock::time_point now, Clock::duration quietFor);

 private:
  void summary(const char* what, Clock::time_point now);

  bool on_ = false;
  Clock::time_point began_, lastCrowded_, periodStart_;
  long accepted_ = 0, closed_ = 0, refused_ = 0;
  std::map<int64_t, long> byUser_;
};
