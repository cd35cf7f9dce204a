#pragma once

// What every libcurl transfer of the host and the local service shares: the process's one global set-up,
// one owning type per libcurl handle, a body kept in memory up to a limit, a transfer that ends when its
// owner stops, and the settings more than one of them makes the same way. What a transfer decides for
// itself (its trust, its redirects, its limits, how it reads the answer) stays beside the call, so each
// policy reads in one place.

#include <neugeut/result.hpp>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace neugeut::curl {

// libcurl's global set-up, once for the process before its first handle. A function-local static is
// initialised once even when threads race to it; later callers get the first answer.
inline CURLcode global_init() {
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    return code;
}

// The global set-up for callers that fail with libcurl's reason when it could not be done.
inline Result<void> ready() {
    if (const CURLcode code = global_init(); code != CURLE_OK)
        return fail(std::string(curl_easy_strerror(code)));
    return {};
}

struct EasyFree {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct HeaderListFree {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
struct ShareFree {
    void operator()(CURLSH* share) const noexcept { curl_share_cleanup(share); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;
using Share = std::unique_ptr<CURLSH, ShareFree>;

// The request's header lines from (name, value) pairs, or nothing when libcurl could not grow the list.
template <typename Pairs> std::optional<HeaderList> header_list(const Pairs& headers) {
    HeaderList list;
    for (const auto& [name, value] : headers) {
        const std::string line = name + ": " + value;
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr)
            return std::nullopt;
        (void)list.release(); // `grown` is the same list, longer by one line
        list.reset(grown);
    }
    return list;
}

// An answer's body in memory, refused once it would grow past `limit` bytes.
struct CappedBody {
    CappedBody() = default;
    explicit CappedBody(std::size_t limit) : limit(limit) {}

    std::string text;
    std::size_t limit = 0;
    bool too_large = false;

    void clear() {
        text.clear();
        too_large = false;
    }
};

// The status of the answer whose head `line` ends: libcurl passes a header callback an empty line after
// each answer's headers (every 1xx and redirect included). 0 for any other line.
inline long status_if_head_ends(CURL* easy, std::string_view line) {
    if (line != "\r\n" && line != "\n")
        return 0;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

enum class Schemes { HttpsOnly, HttpOrHttps };

// Sets a transfer's options one after another and keeps libcurl's answer to the first one it refused, so
// a caller that cares checks once, after the last. The named settings are the ones several transfers
// share; anything else goes through `set`.
class Options {
  public:
    explicit Options(CURL* easy) : m_easy(easy) {}

    template <typename T> Options& set(CURLoption option, T value) {
        const CURLcode code = curl_easy_setopt(m_easy, option, value);
        if (m_result == CURLE_OK)
            m_result = code;
        return *this;
    }

    // The schemes the transfer may start with. Several threads make requests, and a time-out on a name
    // lookup must not be a signal to whichever thread happens to get it.
    Options& schemes(Schemes allowed) {
        set(CURLOPT_PROTOCOLS_STR, scheme_list(allowed));
        return set(CURLOPT_NOSIGNAL, 1L);
    }

    // Follows at most `most` redirects, and only to addresses of the given schemes.
    Options& follow_redirects(long most, Schemes to) {
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, most);
        return set(CURLOPT_REDIR_PROTOCOLS_STR, scheme_list(to));
    }
    // A redirect is the answer: the caller sees the 3xx and nothing is sent anywhere else.
    Options& no_redirects() { return set(CURLOPT_FOLLOWLOCATION, 0L); }

    // The usual checks of the server's certificate and of its name, on TLS 1.2 or newer.
    Options& verify_server() {
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        return set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    }

    // Never through a proxy: for addresses on this machine, and for anything a proxy must not see.
    Options& direct() { return set(CURLOPT_NOPROXY, "*"); }

    Options& connect_within(std::chrono::milliseconds limit) {
        return set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limit.count()));
    }
    Options& finish_within(std::chrono::milliseconds limit) {
        return set(CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    }
    // Less than a byte a second for the whole of `idle` ends the transfer: the peer went quiet.
    Options& give_up_when_idle(std::chrono::seconds idle) {
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        return set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(idle.count()));
    }

    // The body goes into `body`, which must outlive the transfer. A body past its limit ends the
    // transfer with a write error and `too_large` set.
    Options& keep_body(CappedBody& body) {
        set(CURLOPT_WRITEFUNCTION, &Options::on_body);
        return set(CURLOPT_WRITEDATA, static_cast<void*>(&body));
    }

    // The transfer ends with CURLE_ABORTED_BY_CALLBACK soon after `stop` is requested (or the flag set,
    // when there is one). Either must outlive the transfer.
    Options& stop_on(const std::stop_token& stop) {
        set(CURLOPT_XFERINFOFUNCTION, &Options::on_progress_token);
        set(CURLOPT_XFERINFODATA, static_cast<void*>(const_cast<std::stop_token*>(&stop)));
        return set(CURLOPT_NOPROGRESS, 0L);
    }
    Options& stop_on(const std::atomic<bool>* flag) {
        set(CURLOPT_XFERINFOFUNCTION, &Options::on_progress_flag);
        set(CURLOPT_XFERINFODATA, static_cast<void*>(const_cast<std::atomic<bool>*>(flag)));
        return set(CURLOPT_NOPROGRESS, 0L);
    }

    // CURLE_OK, or libcurl's answer to the first option it refused.
    CURLcode result() const { return m_result; }

  private:
    static const char* scheme_list(Schemes schemes) {
        return schemes == Schemes::HttpsOnly ? "https" : "http,https";
    }

    // libcurl's callbacks are C: nothing may throw through them.
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
        auto& body = *static_cast<CappedBody*>(user);
        const std::size_t bytes = size * count;
        if (body.text.size() + bytes > body.limit) {
            body.too_large = true;
            return 0;
        }
        try {
            body.text.append(data, bytes);
        } catch (...) {
            return 0;
        }
        return bytes;
    }
    static int on_progress_token(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
        return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
    }
    static int on_progress_flag(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
        const auto* flag = static_cast<const std::atomic<bool>*>(user);
        return flag != nullptr && flag->load() ? 1 : 0;
    }

    CURL* m_easy;
    CURLcode m_result = CURLE_OK;
};

} // namespace neugeut::curl
