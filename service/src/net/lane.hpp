#pragma once

// Where one outside service's requests run: threads of its own, so a slow or stalled service holds up
// only its own queue, never the io thread, the database writer or another service's requests; and the pace
// that service's free tier allows.

#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace neugeut::service::net {

// A token bucket: `capacity` requests at once, refilled at `capacity` per `period`, with an optional cap
// per UTC day. A provider's refusal (HTTP 429) pauses it. Thread-safe.
class RateLimit {
  public:
    using Clock = std::chrono::steady_clock;

    RateLimit(double capacity, Clock::duration period, int per_day = 0);

    // Takes `cost` tokens, waiting at most `patience` for them to refill. False when they would not be
    // there in time (the caller then answers from what it has instead of queueing behind the limit).
    bool take(double cost, Clock::duration patience);
    // The provider said "too many": nothing more until `pause` has passed.
    void pause_for(Clock::duration pause);

  private:
    std::mutex m_mutex;
    double m_capacity;
    Clock::duration m_period;
    int m_per_day;
    double m_tokens;
    Clock::time_point m_refilled;
    Clock::time_point m_paused_until{};
    long long m_day = -1;
    int m_used_today = 0;
};

class Lane {
  public:
    // `name` says whose lane it is on the service's error output.
    Lane(std::string name, unsigned threads);
    // Cancels requests in flight and waits for the threads.
    ~Lane();
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    // Runs the work on one of the lane's threads. The flag it gets turns true when the service stops.
    // The work answers its own failures; anything it throws all the same is reported and goes no
    // further, since an exception leaving a thread would end the whole service.
    void post(std::function<void(const std::atomic<bool>& cancel)> work);

  private:
    std::string m_name;
    std::atomic<bool> m_cancel{false};
    boost::asio::thread_pool m_pool;
};

} // namespace neugeut::service::net
