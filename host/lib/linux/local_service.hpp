#pragma once

// Runs the local service as a child process: reuses a local service that already answers on the port,
// moves to a free port when another program holds it, otherwise starts it there and waits until it says
// it listens. Once it has been up, an unexpected end starts it again on the same port (and data), on the
// restart schedule, until a crash loop is plain. Its output is passed through to the application's own.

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

// Who holds the loopback `port`: nobody, a local service of this application, or another program.
local_service::PortHolder probe(int port, std::chrono::milliseconds timeout);
// A loopback port nobody held a moment ago.
std::optional<int> free_port();

// What happens after the first start.
struct Supervision {
    // Away when the service ended unexpectedly, Up when it answers again, Stopped when the host gave up;
    // from another thread.
    std::function<void(local_service::ServiceStatus)> on_status;
    local_service::RestartSchedule restarts;
};

class LocalService {
  public:
    // Starts the service unless one answers already. `on_failure` is called once, from another thread,
    // with the sentence to show when the service cannot be started or does not become ready in time.
    LocalService(local_service::Plan plan, std::function<void(std::string)> on_failure,
                 std::chrono::milliseconds ready_within = std::chrono::seconds(60),
                 Supervision supervision = {});
    // Stops the service if this object started it.
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // The port the screens reach the service on: the planned one, or the free one taken instead.
    int port() const { return m_port; }
    std::string address() const { return local_service::address_on(m_port); }
    // The running child's process id; 0 when an answering service was reused, none could be started, or
    // it is between two starts.
    int child() const;
    // Waits until the service is ready or has failed; true when it is ready (for tests).
    bool wait_until_settled(std::chrono::milliseconds timeout);

  private:
    struct Child {
        int pid = 0;
        int out = -1;
        int err = -1;
    };
    void supervise(std::stop_token stop, local_service::Plan plan, std::chrono::milliseconds ready_within,
                   Child first);
    // Starts the child with its output on two pipes; none when it could not (the reason goes to `failure`).
    std::optional<Child> start_child(const local_service::Plan& plan, std::string& failure);
    // Passes the child's output on until it ends; answers how it ended, and says so in `failure`.
    std::optional<int> finish(Child child, std::chrono::milliseconds ready_within, std::string& failure);
    void follow(int out, int err, std::chrono::milliseconds ready_within, std::string& last_error);
    void settle(bool ready, std::string failure);
    void status(local_service::ServiceStatus status);

    std::function<void(std::string)> m_on_failure;
    Supervision m_supervision;
    int m_port = 0;
    mutable std::mutex m_mutex;
    // Guarded by m_mutex: the child is signalled only while it is not reaped, so never another process.
    int m_child = 0;
    bool m_up_once = false;
    // Set while this object stops the service: its end is then no failure to report.
    std::atomic<bool> m_stopping = false;
    std::condition_variable m_signal;
    std::optional<bool> m_ready;
    bool m_finished = false;
    std::jthread m_supervisor;
};

} // namespace neugeut::host::linux_system
