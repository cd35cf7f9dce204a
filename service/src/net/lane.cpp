/*
 * Paces requests to an outside service and runs work on threads of its own. RateLimit brings its
 * token count up to date from the time passed on each take, under one mutex, and lays a pause and
 * a daily cap over it. Lane passes one cancel flag to all its work; its destructor raises the flag
 * before joining, so queued work returns without starting.
 */
#include "net/lane.hpp"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <ctime>
#include <exception>
#include <iostream>
#include <thread>

namespace neugeut::service::net {

RateLimit::RateLimit(double capacity, Clock::duration period, int per_day)
    : m_capacity(capacity), m_period(period), m_per_day(per_day), m_tokens(capacity),
      m_refilled(Clock::now()) {}

bool RateLimit::take(double cost, Clock::duration patience) {
    std::unique_lock lock(m_mutex);
    auto deadline = Clock::now() + patience;
    for (;;) {
        auto now = Clock::now();
        if (m_per_day > 0) {
            long long day = static_cast<long long>(std::time(nullptr)) / 86400;
            if (day != m_day) {
                m_day = day;
                m_used_today = 0;
            }
            if (m_used_today + cost > m_per_day)
                return false;
        }
        double per_tick = m_capacity / static_cast<double>(m_period.count());
        m_tokens =
            std::min(m_capacity, m_tokens + static_cast<double>((now - m_refilled).count()) * per_tick);
        m_refilled = now;
        auto ready = std::max(now, m_paused_until);
        // With a capacity of 10 per second, 2 tokens left and a cost of 5, the missing 3 take 0.3
        // s; a patience of 0.2 s then gives false at once, with nothing taken.
        if (m_tokens < cost)
            ready =
                std::max(ready, now + Clock::duration(static_cast<Clock::rep>((cost - m_tokens) / per_tick)));
        if (ready <= now) {
            m_tokens -= cost;
            m_used_today += static_cast<int>(cost);
            return true;
        }
        if (ready > deadline)
            return false;
        // Others may take or pause meanwhile, so the sums are made again after the wait.
        lock.unlock();
        std::this_thread::sleep_until(ready);
        lock.lock();
    }
}

void RateLimit::pause_for(Clock::duration pause) {
    std::lock_guard lock(m_mutex);
    // A short pause does not cut a longer one short.
    m_paused_until = std::max(m_paused_until, Clock::now() + pause);
    m_tokens = 0;
}

Lane::Lane(std::string name, unsigned threads) : m_name(std::move(name)), m_pool(threads) {}

Lane::~Lane() {
    m_cancel = true;
    m_pool.join();
}

void Lane::post(std::function<void(const std::atomic<bool>& cancel)> work) {
    // The work reaches the lane through this, which holds because the destructor joins the pool
    // first.
    boost::asio::post(m_pool, [this, work = std::move(work)] {
        if (m_cancel)
            return;
        try {
            work(m_cancel);
        } catch (const std::exception& error) {
            std::cerr << "neugeut-service: " << m_name << ": 작업이 예외로 멈췄어요: " << error.what()
                      << '\n';
        } catch (...) {
            std::cerr << "neugeut-service: " << m_name << ": 작업이 예외로 멈췄어요\n";
        }
    });
}

} // namespace neugeut::service::net
