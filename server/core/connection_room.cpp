/*
 * Chooses which connection without a login is served, refused or closed next, and sums up a crowd
 * of them in the log. A descriptor goes in through wait, comes out of next as Admit, and counts as
 * pending only once the caller calls enter; leave or a Close step ends that. waitingCount_ is the
 * total of the users' queues and a user's pending count matches its entries in pending_, so both
 * sides change together. Closing descriptors is left to the caller.
 */
#include "server/core/connection_room.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "server/common/qel_common.h"

// ---------------------------------------------------------------------------
// ConnectionRoom

int ConnectionRoom::wait(Waiting connection, size_t waitingLimit) {
  users_[connection.user].waiting.push_back(std::move(connection));
  ++waitingCount_;
  if (waitingCount_ <= waitingLimit) return -1;
  // Of the users holding the most waiting connections, the one whose newest
  // came last gives that one up.
  auto most = users_.end();
  // With a limit of 4, users A holding 3 and B holding 2 after B's arrival, A's newest is refused
  // although B came last. A queue that isn't empty is sure to exist, as the count is above the
  // limit.
  for (auto it = users_.begin(); it != users_.end(); ++it) {
    if (it->second.waiting.empty()) continue;
    if (most == users_.end() || it->second.waiting.size() > most->second.waiting.size() ||
        (it->second.waiting.size() == most->second.waiting.size() &&
         it->second.waiting.back().since > most->second.waiting.back().since))
      most = it;
  }
  int fd = most->second.waiting.back().fd;
  most->second.waiting.pop_back();
  --waitingCount_;
  forgetIfEmpty(most);
  return fd;
}

ConnectionRoom::Step ConnectionRoom::next(Clock::time_point now, size_t pendingLimit, Clock::duration grace,
                                          Waiting* admitted, QelServerMsg** closed, Clock::time_point* wakeAt) {
  *wakeAt = Clock::time_point::max();
  if (waitingCount_ == 0) return Step::Nothing;
  // A limit of 0 still admits one connection. It also means pending_ holds at least one entry
  // below, so oldest can be dereferenced.
  if (pending_.size() < std::max<size_t>(pendingLimit, 1)) {
    // The user holding the fewest pending connections goes first; of equals,
    // the one that has waited longest.
    auto first = users_.end();
    for (auto it = users_.begin(); it != users_.end(); ++it) {
      if (it->second.waiting.empty()) continue;
      if (first == users_.end() || it->second.pending < first->second.pending ||
          (it->second.pending == first->second.pending &&
           it->second.waiting.front().since < first->second.waiting.front().since))
        first = it;
    }
    *admitted = std::move(first->second.waiting.front());
    // The user's entry may be empty now but stays, as enter is to count the connection under it.
    first->second.waiting.pop_front();
    --waitingCount_;
    return Step::Admit;
  }
  // No room: the user holding the most pending connections gives up its
  // oldest, once that has had its grace.
  auto held = [this](const Pending& p) { return users_.find(p.user)->second.pending; };
  auto oldest = pending_.begin();
  // The strict comparison keeps the earliest entry among equals: for pending A, B, B the first B
  // is chosen.
  for (auto it = pending_.begin(); it != pending_.end(); ++it)
    if (held(*it) > held(*oldest)) oldest = it;
  if (now < oldest->since + grace) {
    *wakeAt = oldest->since + grace;
    return Step::Nothing;
  }
  *closed = oldest->connection;
  auto user = users_.find(oldest->user);
  --user->second.pending;
  // Once erased here, a later leave for this connection returns false and can't lower the count
  // twice.
  pending_.erase(oldest);
  forgetIfEmpty(user);
  return Step::Close;
}

void ConnectionRoom::enter(QelServerMsg* connection, int64_t user, Clock::time_point now) {
  pending_.push_back({connection, user, now});
  ++users_[user].pending;
}

bool ConnectionRoom::leave(QelServerMsg* connection) {
  auto it = std::find_if(pending_.begin(), pending_.end(),
                         [connection](const Pending& p) { return p.connection == connection; });
  if (it == pending_.end()) return false;
  auto user = users_.find(it->user);
  --user->second.pending;
  pending_.erase(it);
  forgetIfEmpty(user);
  return true;
}

std::vector<ConnectionRoom::Waiting> ConnectionRoom::takeWaiting() {
  std::vector<Waiting> all;
  for (auto& [user, u] : users_) std::move(u.waiting.begin(), u.waiting.end(), std::back_inserter(all));
  // The moved-from elements still sit in the queues, so they are cleared first. The iterator steps
  // on before the erase, which invalidates only the erased one.
  for (auto it = users_.begin(); it != users_.end();) {
    it->second.waiting.clear();
    auto here = it++;
    forgetIfEmpty(here);
  }
  waitingCount_ = 0;
  return all;
}

void ConnectionRoom::forgetIfEmpty(std::map<int64_t, User>::iterator user) {
  if (user->second.pending == 0 && user->second.waiting.empty()) users_.erase(user);
}

// ---------------------------------------------------------------------------
// ConnectionFloodLog

void ConnectionFloodLog::crowded(Clock::time_point now) {
  // Set on every call, since the crowd's end is measured from the latest one.
  lastCrowded_ = now;
  if (on_) return;
  on_ = true;
  began_ = periodStart_ = now;
  qelLog(1, "Too many connections without a login: from now on they are counted, not logged one by one\n");
}

void ConnectionFloodLog::accepted(int64_t user) {
  if (!on_) return;
  ++accepted_;
  ++byUser_[user];
}

ConnectionFloodLog::Clock::time_point ConnectionFloodLog::tick(Clock::time_point now, Clock::duration quietFor) {
  if (!on_) return Clock::time_point::max();
  // Checked before the minute's summary, so a tick where both are due logs just the end.
  if (now >= lastCrowded_ + quietFor) {
    summary("ended", now);
    on_ = false;
    return Clock::time_point::max();
  }
  if (now >= periodStart_ + kSummaryEvery) summary("go on", now);
  // With a last crowding at 50 s, quietFor 30 s and a period begun at 0, the tick at 60 s logs,
  // restarts the period and returns 80 s, not 120 s.
  return std::min(lastCrowded_ + quietFor, periodStart_ + kSummaryEvery);
}

void ConnectionFloodLog::summary(const char* what, Clock::time_point now) {
  // Of equal counts the lowest user id wins. With no user counted the name stays "-", and a
  // negative id prints as "unknown".
  auto most = std::max_element(byUser_.begin(), byUser_.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
  char user[24] = "-";
  if (most != byUser_.end() && most->first >= 0)
    std::snprintf(user, sizeof user, "%lld", static_cast<long long>(most->first));
  else if (most != byUser_.end())
    std::snprintf(user, sizeof user, "unknown");
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  qelLog(1,
         "Too many connections without a login %s after %lld s: in the last %lld s %ld connections of %zu users "
         "(most of user %s: %ld), %ld closed to make room, %ld refused\n",
         what, static_cast<long long>(duration_cast<seconds>(now - began_).count()),
         static_cast<long long>(duration_cast<seconds>(now - periodStart_).count()), accepted_, byUser_.size(), user,
         most != byUser_.end() ? most->second : 0L, closed_, refused_);
  // The counts start again for the next period, while began_ stays, so the total duration keeps
  // growing.
  periodStart_ = now;
  accepted_ = closed_ = refused_ = 0;
  byUser_.clear();
}
