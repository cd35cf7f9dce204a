#pragma once

#include "lol/event_emitter.hpp"
#include "lol/game_status.hpp"

#include <functional>
#include <mutex>
#include <thread>

namespace neugeut::lol {

// The host's one shared cell: the last published GameStatus, idle until the game watcher publishes
// something else. The watcher is its only writer; the command `lol_status` reads it.
class LolState {
  public:
    // A copy of the stored status; the lock is held only while copying.
    GameStatus current() const {
        std::lock_guard lock(m_mutex);
        return m_status;
    }

    // Runs `change` on the stored status while holding the lock, so that comparing, announcing and storing
    // a new status are one step and events leave in the order of the stored values. std::mutex has no
    // poisoned state: if `change` throws, the lock is released and the status stays as `change` left it.
    template <typename Change> decltype(auto) with_lock(Change&& change) {
        std::lock_guard lock(m_mutex);
        return std::forward<Change>(change)(m_status);
    }

  private:
    mutable std::mutex m_mutex;
    GameStatus m_status = GameStatus::idle();
};

// Starts the game watcher in the background. The host calls it once from its start-up routine and keeps
// the returned thread until it quits; destroying the thread asks the watcher to stop and waits for it, so
// the state and the emitter, which the host owns, outlive it.
using WatcherStarter = std::function<std::jthread(LolState&, EventEmitter&)>;

} // namespace neugeut::lol
