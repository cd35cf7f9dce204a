#include "net/http_client.hpp"

#include "net/curl.hpp"

#include <algorithm>
#include <cctype>

namespace neugeut::service::net {

namespace {

struct Transfer {
    HttpReply reply;
    std::size_t max_body = 0;
    bool too_large = false;
    const std::atomic<bool>* cancel = nullptr;
};

// libcurl's callbacks are C: nothing may throw through them.
extern "C" size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    if (transfer->reply.body.size() + bytes > transfer->max_body) {
        transfer->too_large = true;
        return 0;
    }
    try {
        transfer->reply.body.append(data, bytes);
    } catch (...) {
        return 0;
    }
    return bytes;
}

extern "C" size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    try {
        std::string_view line(data, bytes);
        // A redirect's headers are followed by the next answer's: keep only the last answer's.
        if (line.starts_with("HTTP/")) {
            transfer->reply.headers.clear();
            return bytes;
        }
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return bytes;
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        transfer->reply.headers.emplace_back(std::move(name), std::string(value));
    } catch (...) {
        return 0;
    }
    return bytes;
}

extern "C" int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

} // namespace

std::string_view HttpReply::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name)
            return value;
    return {};
}

std::string origin_of(std::string_view url) {
    auto scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return "?";
    auto end = url.find_first_of("/?#", scheme + 3);
    std::string_view origin = url.substr(0, end);
    // Credentials in the authority are never repeated.
    if (auto at = origin.rfind('@'); at != std::string_view::npos)
        return std::string(origin.substr(0, scheme + 3)) + std::string(origin.substr(at + 1));
    return std::string(origin);
}

std::string query_escape(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

Result<HttpReply, FetchError> fetch(const HttpRequest& request, const std::atomic<bool>* cancel) {
    initialise_curl();
    CurlEasy easy(curl_easy_init());
    if (!easy)
        return fail(FetchError{FetchFailure::Unreachable, "요청을 준비하지 못했어요"});
    CURL* handle = easy.get();
    Transfer transfer;
    transfer.max_body = request.max_body;
    transfer.cancel = cancel;

    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers) {
        std::string line = name + ": " + value;
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) {
            curl_slist_free_all(list);
            return fail(FetchError{FetchFailure::Unreachable, "요청을 준비하지 못했어요"});
        }
        list = grown;
    }
    CurlHeaders headers(list);

    long total = static_cast<long>(request.timeout.count());
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR,
                     std::string_view(request.url).starts_with("https://") ? "https" : "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, total);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, std::min(total, 5000L));
    // Several threads make requests: no signals for name lookups.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "neugeut-service/1");
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

    CURLcode code = curl_easy_perform(handle);
    std::string where = origin_of(request.url);
    if (code != CURLE_OK) {
        if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED)
            return fail(FetchError{FetchFailure::TooLarge, where + ": 응답이 너무 커요"});
        if (code == CURLE_ABORTED_BY_CALLBACK)
            return fail(FetchError{FetchFailure::Cancelled, where + ": 그만뒀어요"});
        if (code == CURLE_OPERATION_TIMEDOUT)
            return fail(FetchError{FetchFailure::TimedOut, where + ": 시간 안에 답이 없어요"});
        return fail(FetchError{FetchFailure::Unreachable, where + ": " + curl_easy_strerror(code)});
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.reply.status);
    return std::move(transfer.reply);
}

} // namespace neugeut::service::net
