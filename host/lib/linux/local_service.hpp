#pragma once

// Runs the local service as a child process: reuses one that already answers on the port, otherwise
// starts it and waits until it says it listens. Its output is passed through to the application's own.

#include "core/local_service.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace neugeut::host::linux_system {

// Whether an HTTP server answers on the loopback address and `port`.
bool answers(int port, std::chrono::milliseconds timeout);

class LocalService {
  public:
    // Starts the service unless one answers already. `on_failure` is called once, from another thread,
    // with the sentence to show when the service cannot be started or does not become ready in time.
    LocalService(local_service::Plan plan, std::function<void(std::string)> on_failure,
                 std::chrono::milliseconds ready_within = std::chrono::seconds(60));
    // Stops the service if this object started it.
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // The child's process id, or 0 when an answering service was reused (or none could be started).
    int child() const { return m_child; }
    // Waits until the service is ready or has failed; true when it is ready (for tests).
    bool wait_until_settled(std::chrono::milliseconds timeout);

  private:
    void follow(int out, int err, std::chrono::milliseconds ready_within);
    void settle(bool ready, std::string failure);

    std::function<void(std::string)> m_on_failure;
    int m_child = 0;
    std::atomic<bool> m_reaped = false;
    // Set while this object stops the service: its end is then no failure to report.
    std::atomic<bool> m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_settled_signal;
    std::optional<bool> m_ready;
    std::jthread m_follower;
};

} // namespace neugeut::host::linux_system
