#pragma once

// Waits for a number of answers, or until the wait is over, whichever comes first; then finishes once.
// Its answers and its finish run on the database writer, where the functions that wait for an outside
// source keep their state; only the timer lives on the io thread, and hands its end over to the writer.

#include "context.hpp"

#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace neugeut::service::functions {

class Gather : public std::enable_shared_from_this<Gather> {
  public:
    static std::shared_ptr<Gather> create(Context& context, std::chrono::milliseconds wait,
                                          std::function<void()> finish);

    // One more answer to wait for; the callback reports it.
    std::function<void()> expect();
    // Starts the wait once every answer to wait for is expected.
    void start();

  private:
    Gather(Context& context, std::chrono::milliseconds wait, std::function<void()> finish);
    void finish();

    Context& m_context;
    boost::asio::steady_timer m_timer;
    std::function<void()> m_finish;
    int m_left = 0;
};

} // namespace neugeut::service::functions
