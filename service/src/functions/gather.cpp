/*
 * Counts expected answers down on the database writer and runs the stored callback when the count
 * reaches zero or the timer ends. Each callback from expect() and the pending timer hold a shared
 * pointer to the object, so it stays alive without another owner. Call expect() for each answer
 * before start(), which takes a count of zero to mean there is nothing to wait for.
 */
#include "functions/gather.hpp"

#include "functions/routes.hpp"

#include <boost/asio/post.hpp>

namespace neugeut::service::functions {

std::shared_ptr<Gather> Gather::create(Context& context, std::chrono::milliseconds wait,
                                       std::function<void()> finish) {
    return std::shared_ptr<Gather>(new Gather(context, wait, std::move(finish)));
}

Gather::Gather(Context& context, std::chrono::milliseconds wait, std::function<void()> finish)
    : m_context(context), m_timer(context.io, wait), m_finish(std::move(finish)) {}

std::function<void()> Gather::expect() {
    ++m_left;
    return [self = shared_from_this()] {
        if (--self->m_left == 0)
            self->finish();
    };
}

void Gather::start() {
    if (m_left == 0) {
        on_writer(m_context, [self = shared_from_this()] { self->finish(); });
        return;
    }
    m_timer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        if (error != boost::asio::error::operation_aborted)
            on_writer(self->m_context, [self] { self->finish(); });
    });
}

void Gather::finish() {
    if (!m_finish)
        return;
    // Emptied before the call, so a late answer or a timer that had already fired finds no
    // callback and returns.
    auto finish = std::move(m_finish);
    m_finish = nullptr;
    // The timer is the io thread's: it is stopped there.
    boost::asio::post(m_timer.get_executor(), [self = shared_from_this()] { self->m_timer.cancel(); });
    finish();
}

} // namespace neugeut::service::functions
