/*
 * Makes one blocking libcurl request per call and turns the outcome into a reply or a sorted
 * failure. fetch keeps a Transfer on its own stack; while curl_easy_perform runs, on_header fills
 * the reply's headers and the body gathers in a capped buffer, and only after success are the
 * status and body put into the reply. Calls share no state beyond libcurl's global set-up. Failure
 * messages name the address through origin_of.
 */
#include "net/http_client.hpp"

#include <neugeut/curl.hpp>

#include <algorithm>
#include <cctype>

namespace neugeut::service::net {

namespace {

struct Transfer {
    HttpReply reply;
    curl::CappedBody body;
};

// libcurl's callbacks are C: nothing may throw through them.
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
        // Names are lowered here because HttpReply::header compares exactly: "Content-Type:
        // text/html" is kept as content-type with the value text/html.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        transfer->reply.headers.emplace_back(std::move(name), std::string(value));
    } catch (...) {
        // A count other than bytes makes libcurl end the request with a write error, which fetch
        // reports as Unreachable.
        return 0;
    }
    return bytes;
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
    // The search starts past "://", whose slashes would otherwise end the origin at once.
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
            // A byte outside the set becomes three characters: a space, 32, has the halves 2 and 0
            // and gives %20. A UTF-8 character is escaped byte by byte.
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

Result<HttpReply, FetchError> fetch(const HttpRequest& request, const std::atomic<bool>* cancel) {
    curl::global_init();
    curl::Easy easy(curl_easy_init());
    if (!easy)
        return fail(FetchError{FetchFailure::Unreachable, "요청을 준비하지 못했어요"});
    CURL* handle = easy.get();
    Transfer transfer;
    transfer.body.limit = request.max_body;

    // libcurl keeps a pointer to this list and does not copy it, so it has to live until the
    // request is over.
    auto headers = curl::header_list(request.headers);
    if (!headers)
        return fail(FetchError{FetchFailure::Unreachable, "요청을 준비하지 못했어요"});

    const std::chrono::milliseconds total = request.timeout;
    curl::Options options(handle);
    options.set(CURLOPT_URL, request.url.c_str()).schemes(curl::Schemes::HttpOrHttps);
    // A redirect never goes from https to http.
    if (request.follow_redirects)
        options.follow_redirects(3L, std::string_view(request.url).starts_with("https://")
                                         ? curl::Schemes::HttpsOnly
                                         : curl::Schemes::HttpOrHttps);
    else
        options.no_redirects();
    // Connecting gets 5 seconds at most, or the whole limit when that is shorter: 8000 ms gives
    // 5000, 3000 ms gives 3000.
    options.finish_within(total)
        .connect_within(std::min(total, std::chrono::milliseconds(5000)))
        .set(CURLOPT_ACCEPT_ENCODING, "")
        .set(CURLOPT_USERAGENT, "neugeut-service/1")
        .set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body))
        .set(CURLOPT_HTTPHEADER, headers->get())
        .keep_body(transfer.body)
        .set(CURLOPT_HEADERFUNCTION, on_header)
        .set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer))
        .stop_on(cancel);

    CURLcode code = curl_easy_perform(handle);
    std::string where = origin_of(request.url);
    if (code != CURLE_OK) {
        // The flag marks a body that outgrew the cap while arriving; the code is libcurl's own
        // refusal under CURLOPT_MAXFILESIZE_LARGE.
        if (transfer.body.too_large || code == CURLE_FILESIZE_EXCEEDED)
            return fail(FetchError{FetchFailure::TooLarge, where + ": 응답이 너무 커요"});
        if (code == CURLE_ABORTED_BY_CALLBACK)
            return fail(FetchError{FetchFailure::Cancelled, where + ": 그만뒀어요"});
        if (code == CURLE_OPERATION_TIMEDOUT)
            return fail(FetchError{FetchFailure::TimedOut, where + ": 시간 안에 답이 없어요"});
        return fail(FetchError{FetchFailure::Unreachable, where + ": " + curl_easy_strerror(code)});
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.reply.status);
    transfer.reply.body = std::move(transfer.body.text);
    // reply is a member of transfer, so without the move its body would be copied.
    return std::move(transfer.reply);
}

} // namespace neugeut::service::net
