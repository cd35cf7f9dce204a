#pragma once

// What every use of libcurl in the service shares: its global set-up, once for the process before the
// first handle, and handles that free themselves.

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace neugeut::service::net {

inline void initialise_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlHeaders = std::unique_ptr<curl_slist, CurlListDeleter>;

} // namespace neugeut::service::net
