/*
 * Runs HTTP POST requests on one background thread around a libcurl multi handle and reports their
 * progress through callbacks. start and cancel only queue an entry under the mutex and wake the
 * loop. Each round of run empties those queues, ends cancelled requests, begins the ones whose
 * delay is over, lets libcurl move data, ends finished transfers and sleeps until something is
 * due. The loop calls handlers with the mutex released, so they may call start or cancel
 * themselves. Destruction stops and joins the loop, then ends whatever is still queued.
 */
#include "functions/chat/provider/http_streams.hpp"

#include "functions/korean.hpp"

#include <neugeut/curl.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

namespace neugeut::service::functions::provider {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The prefix must already be lower case: only the line's ASCII letters are folded, so
// "Content-Type:" matches "content-type:".
bool starts_with_lower(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    return text;
}

// Handlers are the caller's code: nothing they throw may cross into libcurl.
template <typename F> void guarded(const char* what, F&& call) noexcept {
    try {
        call();
    } catch (const std::exception& failure) {
        std::cerr << "neugeut-service: model provider " << what << " failed: " << failure.what() << '\n';
    } catch (...) {
        std::cerr << "neugeut-service: model provider " << what << " failed\n";
    }
}

} // namespace

struct HttpStreams::State {
    // Kept on the heap because libcurl holds raw pointers to it and to its members; moving the
    // unique_ptr into running leaves those addresses unchanged.
    struct Transfer {
        Id id = 0;
        curl::Easy easy;
        curl::HeaderList headers;
        // libcurl does not copy data set through CURLOPT_POSTFIELDS, so the bytes must stay here
        // until the transfer is over.
        std::string body;
        Handlers handlers;
        Head head;
        // on_header, on_body and finish may each ask for the head; this lets only the first of
        // them through.
        bool head_sent = false;
        bool stopped = false; // the body handler asked to stop
        char error[CURL_ERROR_SIZE] = {};
    };
    struct Pending {
        Id id;
        Request request;
        Handlers handlers;
        SteadyClock::time_point due;
    };

    CURLM* multi = nullptr;
    std::thread thread;
    std::mutex mutex; // guards the two queues and stopping
    std::vector<Pending> starts;
    std::vector<Id> cancels;
    bool stopping = false;
    // Counts up from 1 without reusing a number, so a late cancel cannot hit a newer request.
    std::atomic<Id> next_id{1};

    // Only the streams' thread touches these.
    std::vector<Pending> waiting; // delayed starts
    std::map<Id, std::unique_ptr<Transfer>> running;

    void run();
    void begin(Pending pending);
    void finish(Transfer& transfer, End end);
    void end_without_start(Pending& pending, End end);
    static void send_head(Transfer& transfer);

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept;
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept;
};

void HttpStreams::State::send_head(Transfer& transfer) {
    if (transfer.head_sent)
        return;
    transfer.head_sent = true;
    long status = 0;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    transfer.head.status = status;
    if (transfer.handlers.head)
        guarded("head handler", [&] { transfer.handlers.head(transfer.head); });
}

std::size_t HttpStreams::State::on_header(char* data, std::size_t size, std::size_t count,
                                          void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (starts_with_lower(line, "http/")) {
        transfer.head.retry_after_s.reset(); // a new answer's headers begin
        transfer.head.content_type.clear();
    } else if (starts_with_lower(line, "content-type:")) {
        std::string_view value = trimmed(line.substr(13));
        // "Application/JSON; charset=utf-8" is cut to "Application/JSON" here and lowered below;
        // without a semicolon, find gives npos and the whole value stays.
        value = trimmed(value.substr(0, value.find(';')));
        transfer.head.content_type = lower_ascii(value);
    } else if (starts_with_lower(line, "retry-after:")) {
        std::string_view value = trimmed(line.substr(12));
        long seconds = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        // Only a whole, non-negative number counts: "120" gives 120, while "1.5", "-5" or an HTTP
        // date leaves the field unset.
        if (ec == std::errc() && end == value.data() + value.size() && seconds >= 0)
            transfer.head.retry_after_s = seconds;
    } else if (trimmed(line).empty()) {
        // A blank line ends a block of headers. Interim 1xx answers have one too, so the head
        // waits for a status of 200 or more.
        long status = 0;
        curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200)
            send_head(transfer);
    }
    return size * count;
}

std::size_t HttpStreams::State::on_body(char* data, std::size_t size, std::size_t count,
                                        void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    // Keeps the head ahead of the first piece; it does nothing when on_header has already sent it.
    send_head(transfer);
    // Stays true when there is no body handler or when it throws, so the transfer goes on in both
    // cases.
    bool more = true;
    if (transfer.handlers.body)
        guarded("body handler", [&] { more = transfer.handlers.body(std::string_view(data, size * count)); });
    if (!more) {
        transfer.stopped = true;
        return 0; // libcurl ends the transfer with a write error
    }
    return size * count;
}

void HttpStreams::State::end_without_start(Pending& pending, End end) {
    if (pending.handlers.end)
        guarded("end handler", [&] { pending.handlers.end(end); });
}

void HttpStreams::State::begin(Pending pending) {
    auto transfer = std::make_unique<Transfer>();
    transfer->id = pending.id;
    transfer->handlers = std::move(pending.handlers);
    transfer->body = std::move(pending.request.body);
    transfer->easy.reset(curl_easy_init());
    CURL* easy = transfer->easy.get();
    if (!easy) {
        // Nothing is registered with multi or running yet, and finish needs an easy handle to ask
        // for the status, so the end is reported directly.
        End end{End::Kind::Failed, "could not make a request"};
        if (transfer->handlers.end)
            guarded("end handler", [&] { transfer->handlers.end(end); });
        return;
    }
    curl_slist* list = nullptr;
    for (const auto& header : pending.request.headers)
        list = curl_slist_append(list, header.c_str());
    // No "Expect: 100-continue" round trip before the body.
    list = curl_slist_append(list, "Expect:");
    // libcurl reads the list without copying it, so the transfer owns it for as long as the
    // request runs.
    transfer->headers.reset(list);

    curl_easy_setopt(easy, CURLOPT_URL, pending.request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->body.size()));
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    curl::Options shared(easy);
    shared.schemes(curl::Schemes::HttpOrHttps)
        .no_redirects()
        .verify_server()
        .connect_within(std::chrono::milliseconds(pending.request.connect_timeout_ms))
        .give_up_when_idle(std::chrono::seconds(pending.request.idle_timeout_s))
        .finish_within(std::chrono::seconds(pending.request.deadline_s));
    if (pending.request.direct)
        shared.direct();
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &State::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &State::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        // The transfer never reached running: finish reports its end, and the unique_ptr frees it
        // on return.
        finish(*transfer, End{End::Kind::Failed, "could not start the request"});
        return;
    }
    running.emplace(transfer->id, std::move(transfer));
}

void HttpStreams::State::finish(Transfer& transfer, End end) {
    // An answer whose headers came but whose body never did still reports its status first.
    long status = 0;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    // A status of 0 or 1xx means no final answer came, so only the end is reported. A cancelled
    // request gets no late head either.
    if (end.kind != End::Kind::Cancelled && status >= 200)
        send_head(transfer);
    if (transfer.handlers.end)
        guarded("end handler", [&] { transfer.handlers.end(end); });
}

void HttpStreams::State::run() {
    for (;;) {
        std::vector<Pending> fresh;
        std::vector<Id> cancelled;
        {
            // Held only for the swap. The mutex is not recursive, so a handler calling start or
            // cancel under it would deadlock.
            std::lock_guard lock(mutex);
            if (stopping)
                break;
            fresh.swap(starts);
            cancelled.swap(cancels);
        }
        // Starts are taken in before cancels are handled, so a request started and cancelled
        // between two rounds is still found in waiting. An id found in neither place has already
        // ended and is ignored.
        for (auto& pending : fresh)
            waiting.push_back(std::move(pending));
        for (Id id : cancelled) {
            for (auto it = waiting.begin(); it != waiting.end(); ++it)
                if (it->id == id) {
                    Pending gone = std::move(*it);
                    waiting.erase(it);
                    end_without_start(gone, End{End::Kind::Cancelled, "cancelled"});
                    break;
                }
            if (auto it = running.find(id); it != running.end()) {
                auto transfer = std::move(it->second);
                running.erase(it);
                // The easy handle has to leave the multi handle before the transfer's destructor
                // frees it at the end of this block.
                curl_multi_remove_handle(multi, transfer->easy.get());
                finish(*transfer, End{End::Kind::Cancelled, "cancelled"});
            }
        }
        auto now = SteadyClock::now();
        auto next_due = SteadyClock::time_point::max();
        // After an erase the next entry slides into the same index, so i moves on only past
        // entries that stay. next_due ends up as the earliest of those.
        for (std::size_t i = 0; i < waiting.size();) {
            if (waiting[i].due <= now) {
                Pending due = std::move(waiting[i]);
                waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
                begin(std::move(due));
            } else {
                next_due = std::min(next_due, waiting[i].due);
                ++i;
            }
        }

        int still_running = 0;
        curl_multi_perform(multi, &still_running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* done = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&done));
            // Copied now because libcurl invalidates the message once its easy handle is removed
            // below.
            CURLcode result = message->data.result;
            auto it = running.find(done->id);
            if (it == running.end())
                continue;
            auto transfer = std::move(it->second);
            running.erase(it);
            curl_multi_remove_handle(multi, transfer->easy.get());
            // Stays Complete for any transfer libcurl finished without an error; the HTTP status
            // is not looked at here and reaches the caller through the head.
            End end;
            // Checked before the result: the 0 returned by on_body comes back as a write error,
            // which would otherwise be reported as Failed.
            if (transfer->stopped) {
                end = End{End::Kind::Cancelled, "stopped by the reader"};
            } else if (result != CURLE_OK) {
                end = End{End::Kind::Failed, std::string(curl_easy_strerror(result)) +
                                                 (transfer->error[0] ? ": " : "") + transfer->error};
            }
            finish(*transfer, std::move(end));
        }

        // Sleeps at most a second. A start due in 250 ms makes it 250; one due in 5 s leaves 1000,
        // and a later round waits out the rest.
        long wait_ms = 1000;
        if (next_due != SteadyClock::time_point::max())
            wait_ms = std::clamp<long>(
                static_cast<long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(next_due - now).count()),
                0, wait_ms);
        long curl_ms = -1;
        curl_multi_timeout(multi, &curl_ms);
        // A negative value means libcurl has no timer set; otherwise its own timeouts may shorten
        // the sleep further.
        if (curl_ms >= 0)
            wait_ms = std::min(wait_ms, curl_ms);
        // Socket activity or curl_multi_wakeup ends the sleep early. A wakeup sent just before
        // this call still counts, so an entry queued after the swap above does not wait out the
        // timeout.
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait_ms), nullptr);
    }
    // Shutting down: every request still open ends, so no reply waits for an answer that cannot come.
    for (auto& pending : waiting)
        end_without_start(pending, End{End::Kind::Failed, "the service is stopping"});
    waiting.clear();
    for (auto& [id, transfer] : running) {
        curl_multi_remove_handle(multi, transfer->easy.get());
        finish(*transfer, End{End::Kind::Failed, "the service is stopping"});
    }
    running.clear();
}

// Order matters: libcurl's global setup comes before its first handle, and multi must exist before
// the thread runs, since the loop uses it at once.
HttpStreams::HttpStreams() : m_state(std::make_unique<State>()) {
    curl::global_init();
    m_state->multi = curl_multi_init();
    m_state->thread = std::thread([state = m_state.get()] { state->run(); });
}

// Must not run on the streams' own thread, which cannot join itself.
HttpStreams::~HttpStreams() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    curl_multi_wakeup(m_state->multi);
    m_state->thread.join();
    // The loop leaves without taking the queue once stopping is set, so starts may still hold
    // requests. Their end handlers run on the destroying thread.
    std::vector<State::Pending> never;
    {
        std::lock_guard lock(m_state->mutex);
        never.swap(m_state->starts);
    }
    for (auto& pending : never)
        m_state->end_without_start(pending, End{End::Kind::Failed, "the service is stopping"});
    // Comes last: the thread is gone, and run detached the transfers still open before it
    // returned.
    curl_multi_cleanup(m_state->multi);
}

HttpStreams::Id HttpStreams::start(Request request, Handlers handlers) {
    Id id = m_state->next_id.fetch_add(1);
    // The delay counts from this call, not from when the streams' thread picks the request up.
    auto due = SteadyClock::now() + std::chrono::milliseconds(request.delay_ms);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->starts.push_back(State::Pending{id, std::move(request), std::move(handlers), due});
    }
    curl_multi_wakeup(m_state->multi);
    return id;
}

// Only queues the id, so handlers may still be called after this returns, until the streams'
// thread gets to it.
void HttpStreams::cancel(Id id) {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->cancels.push_back(id);
    }
    curl_multi_wakeup(m_state->multi);
}

} // namespace neugeut::service::functions::provider
