#include "db/pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace neugeut::service::db {

namespace {

constexpr std::chrono::milliseconds SHORTEST_LOCK_WAIT{50};

} // namespace

// One queue of work and the threads that take from it, each thread with its own connection.
class Pool::Lane {
  public:
    Lane(std::vector<Database*> connections, std::chrono::milliseconds lock_wait) : m_lock_wait(lock_wait) {
        for (Database* connection : connections)
            m_threads.emplace_back([this, connection] { serve(*connection); });
    }
    ~Lane() { stop(); }

    void submit(Work work) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            m_queue.push_back(Job{std::move(work), std::chrono::steady_clock::now() + m_lock_wait});
        }
        m_ready.notify_one();
    }

    void stop() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_all();
        for (auto& thread : m_threads)
            if (thread.joinable())
                thread.join();
    }

  private:
    struct Job {
        Work work;
        LockDeadline deadline;
    };

    void serve(Database& connection) {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // Work that waited in the queue past its deadline still gets a moment for a lock held briefly.
            connection.wait_for_locks_until(
                std::max(job.deadline, std::chrono::steady_clock::now() + SHORTEST_LOCK_WAIT));
            // A connection lost since the last piece of work is made again; if it cannot be, the work's
            // first statement fails and answers that the database cannot be reached.
            (void)connection.before_work();
            // Work answers its own failures; one that throws anyway must not take the thread with it.
            try {
                job.work(connection);
            } catch (const std::exception& failure) {
                std::cerr << "neugeut-service: database work failed: " << failure.what() << '\n';
            }
        }
    }

    std::chrono::milliseconds m_lock_wait;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

Result<std::unique_ptr<Pool>> Pool::start(Database& writer, const OpenReader& open_reader,
                                          Settings settings) {
    std::unique_ptr<Pool> pool(new Pool());
    std::vector<Database*> readers;
    for (std::size_t i = 0; i < std::max<std::size_t>(settings.readers, 1); ++i) {
        auto connection = NEUGEUT_TRY(open_reader());
        readers.push_back(connection.get());
        pool->m_reader_connections.push_back(std::move(connection));
    }
    pool->m_writer = std::make_unique<Lane>(std::vector<Database*>{&writer}, settings.lock_wait);
    pool->m_readers = std::make_unique<Lane>(std::move(readers), settings.lock_wait);
    return pool;
}

Pool::~Pool() {
    stop();
}

void Pool::write(Work work) {
    m_writer->submit(std::move(work));
}

void Pool::read(Work work) {
    m_readers->submit(std::move(work));
}

void Pool::stop() {
    if (m_readers)
        m_readers->stop();
    if (m_writer)
        m_writer->stop();
}

} // namespace neugeut::service::db
