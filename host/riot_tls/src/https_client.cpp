#include "riot_tls/https_client.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <neugeut/curl.hpp>
#include <openssl/ssl.h>

#include "openssl_handles.hpp"

namespace riot_tls {
namespace {

// The live client's answers are a few kilobytes; anything far larger is not one of them.
constexpr size_t MAX_BODY_BYTES = 8 * 1024 * 1024;

using SslCtxHandle = std::unique_ptr<SSL_CTX, OpensslFree<SSL_CTX, SSL_CTX_free>>;

} // namespace

namespace curl = neugeut::curl;

struct HttpsClient::State {
    // Each request gets a fresh easy handle, because libcurl keeps the last operating-system error of a
    // handle across requests and a stale "connection refused" must never decide a later failure. Open
    // connections live in the share instead, so they are still reused from one request to the next.
    curl::Share share;
    CURL* curl = nullptr; // the handle of the request in flight
    HttpsClientOptions options;
    std::shared_ptr<const RiotVerifier> verifier;
    std::string signature_schemes = handshake_signature_schemes_list();

    // Per request.
    curl::CappedBody body{MAX_BODY_BYTES};
    bool headers_done = false;
    std::stop_token stop;
    std::optional<Rejection> rejection;
    char error_buffer[CURL_ERROR_SIZE] = {};
};

namespace {

using State = HttpsClient::State;

// Every callback below is called from C: none of them lets an exception out.

// The empty line after the headers of a final (not 1xx) answer: from here on a failure is a failure to
// read the body, which callers treat differently from a failed request.
size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
    auto& state = *static_cast<State*>(user);
    size_t bytes = size * count;
    if (curl::status_if_head_ends(state.curl, std::string_view(data, bytes)) >= 200)
        state.headers_done = true;
    return bytes;
}

std::vector<std::uint8_t> to_der(X509* certificate) {
    int length = i2d_X509(certificate, nullptr);
    if (length <= 0)
        return {};
    std::vector<std::uint8_t> der(static_cast<size_t>(length));
    unsigned char* cursor = der.data();
    i2d_X509(certificate, &cursor);
    return der;
}

// Replaces OpenSSL's own chain building and trust store: the verifier decides alone. The peer's chain as
// sent starts with its own certificate; the rest are the intermediates.
int on_verify_chain(X509_STORE_CTX* store, void* user) noexcept {
    auto& state = *static_cast<State*>(user);
    try {
        std::vector<std::uint8_t> leaf = to_der(X509_STORE_CTX_get0_cert(store));
        std::vector<std::vector<std::uint8_t>> intermediates;
        STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(store);
        for (int index = 1; sent != nullptr && index < sk_X509_num(sent); ++index)
            intermediates.push_back(to_der(sk_X509_value(sent, index)));
        std::vector<CertificateDer> views(intermediates.begin(), intermediates.end());

        auto verdict =
            state.verifier->verify_server_certificate(leaf, views, std::chrono::system_clock::now());
        if (verdict)
            verdict = state.verifier->check_handshake_key(leaf);
        if (verdict) {
            X509_STORE_CTX_set_error(store, X509_V_OK);
            return 1;
        }
        state.rejection = verdict.error();
        X509_STORE_CTX_set_error(store, verdict.error().kind == RejectionKind::Expired
                                            ? X509_V_ERR_CERT_HAS_EXPIRED
                                            : X509_V_ERR_APPLICATION_VERIFICATION);
    } catch (...) {
        X509_STORE_CTX_set_error(store, X509_V_ERR_OUT_OF_MEM);
    }
    return 0;
}

// libcurl makes a fresh OpenSSL context for every connection and hands it here before the handshake.
CURLcode on_tls_context(CURL*, void* context, void* user) noexcept {
    auto& state = *static_cast<State*>(user);
    auto* tls = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_verify(tls, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(tls, on_verify_chain, &state);
    // Closing a connection the server already broke must not write a close alert into it: the failed
    // write would replace the operating-system error that explains the failure.
    SSL_CTX_set_quiet_shutdown(tls, 1);
    if (SSL_CTX_set1_sigalgs_list(tls, state.signature_schemes.c_str()) != 1)
        return CURLE_SSL_CIPHER;
    return CURLE_OK;
}

// The TLS library must take this configuration; if it does not, the build of the client fails with the
// library's reason instead of every request failing later.
neugeut::Result<void> probe_tls_configuration(const std::string& signature_schemes) {
    SslCtxHandle context(SSL_CTX_new(TLS_client_method()));
    if (!context)
        return neugeut::fail(take_openssl_error("TLS 설정을 만들지 못했어요"));
    if (SSL_CTX_set1_sigalgs_list(context.get(), signature_schemes.c_str()) != 1)
        return neugeut::fail(take_openssl_error("서명 방식 목록을 받아들이지 않아요"));
    return {};
}

neugeut::Result<void> require_openssl_backend() {
    NEUGEUT_TRY(curl::ready());
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    std::string_view backend = version->ssl_version != nullptr ? version->ssl_version : "";
    if (backend.find("OpenSSL") == std::string_view::npos)
        return neugeut::fail("libcurl이 OpenSSL로 빌드되지 않았어요 (" + std::string(backend) + ")");
    return {};
}

// errno values worth naming on their own; everything else is just "some other OS error".
IoErrorKind kind_of(int os_error) {
    switch (os_error) {
    case 0:
        return IoErrorKind::None;
    case ECONNREFUSED:
        return IoErrorKind::ConnectionRefused;
    // libcurl reports the last system error of a request. When the peer resets a connection while a
    // handshake record is going out, the first write fails with ECONNRESET and the retry with EPIPE; on a
    // TCP socket this side never shut down, a broken pipe means exactly that the peer reset it.
    case ECONNRESET:
    case EPIPE:
        return IoErrorKind::ConnectionReset;
    default:
        return IoErrorKind::Other;
    }
}

// Failures whose cause is the socket itself. For the others (a time-out, a refused certificate) the
// handle's last system error is left over from an earlier attempt and explains nothing.
bool failed_in_the_system(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_SSL_CONNECT_ERROR:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string HttpError::chain_text() const {
    std::string text = message;
    for (const auto& cause : causes)
        text += " ← " + cause;
    return text;
}

IoErrorKind HttpError::io_error_kind() const {
    return kind_of(os_error);
}

namespace {

curl::Easy make_request_handle(State& state) {
    curl::Easy handle(curl_easy_init());
    if (!handle)
        return handle;
    curl::Options options(handle.get());
    options.set(CURLOPT_SHARE, state.share.get())
        .schemes(curl::Schemes::HttpsOnly)
        .no_redirects()
        .direct()
        .set(CURLOPT_PROXY, "")
        .finish_within(state.options.total_timeout)
        .set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2))
        // The verifier is the only trust: no bundled authorities are loaded, the server name is not
        // compared.
        .set(CURLOPT_CAINFO, static_cast<const char*>(nullptr))
        .set(CURLOPT_CAPATH, static_cast<const char*>(nullptr))
        .set(CURLOPT_SSL_VERIFYPEER, 1L)
        .set(CURLOPT_SSL_VERIFYHOST, 0L)
        .set(CURLOPT_SSL_CTX_FUNCTION, on_tls_context)
        .set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(&state))
        .set(CURLOPT_ERRORBUFFER, state.error_buffer)
        .keep_body(state.body)
        .set(CURLOPT_HEADERFUNCTION, on_header)
        .set(CURLOPT_HEADERDATA, static_cast<void*>(&state))
        .stop_on(state.stop);
    if (options.result() != CURLE_OK) {
        std::snprintf(state.error_buffer, sizeof state.error_buffer, "%s",
                      curl_easy_strerror(options.result()));
        handle.reset();
    }
    return handle;
}

} // namespace

neugeut::Result<std::unique_ptr<HttpsClient>>
HttpsClient::create(std::shared_ptr<const RiotVerifier> verifier, HttpsClientOptions options) {
    NEUGEUT_TRY(require_openssl_backend());
    auto state = std::make_unique<State>();
    state->verifier = std::move(verifier);
    state->options = options;
    NEUGEUT_TRY(probe_tls_configuration(state->signature_schemes));
    state->share.reset(curl_share_init());
    if (!state->share ||
        curl_share_setopt(state->share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK)
        return neugeut::fail("libcurl 연결 공유를 만들지 못했어요");
    // Every option is set once here, so a libcurl that refuses one fails the build, not each request.
    if (!make_request_handle(*state))
        return neugeut::fail(state->error_buffer[0] != '\0' ? std::string(state->error_buffer)
                                                            : "libcurl 핸들을 만들지 못했어요");
    return std::unique_ptr<HttpsClient>(new HttpsClient(std::move(state)));
}

HttpsClient::HttpsClient(std::unique_ptr<State> state) : m_state(std::move(state)) {}
HttpsClient::~HttpsClient() = default;

neugeut::Result<HttpResponse, HttpError> HttpsClient::get(const std::string& url, std::stop_token stop) {
    State& state = *m_state;
    state.body.clear();
    state.headers_done = false;
    state.stop = std::move(stop);
    state.rejection.reset();
    state.error_buffer[0] = '\0';

    curl::Easy handle = make_request_handle(state);
    if (!handle)
        return neugeut::fail(HttpError{"요청을 준비하지 못했어요 (" + url + ")", {state.error_buffer}, 0});
    state.curl = handle.get();
    CURLcode code = curl_easy_setopt(state.curl, CURLOPT_URL, url.c_str());
    if (code == CURLE_OK)
        code = curl_easy_perform(state.curl);
    long status = 0;
    curl_easy_getinfo(state.curl, CURLINFO_RESPONSE_CODE, &status);
    long os_error = 0;
    curl_easy_getinfo(state.curl, CURLINFO_OS_ERRNO, &os_error);
    state.curl = nullptr;
    if (code == CURLE_OK)
        return HttpResponse{status, std::move(state.body.text), std::nullopt};

    HttpError error;
    error.message =
        (state.headers_done ? "응답 본문을 읽지 못했어요 (" : "요청을 보내지 못했어요 (") + url + ")";
    std::string detail = state.error_buffer[0] != '\0' ? state.error_buffer : curl_easy_strerror(code);
    if (state.body.too_large)
        detail = "응답 본문이 너무 커요";
    error.causes.push_back(detail);
    if (os_error != 0 && failed_in_the_system(code)) {
        error.os_error = static_cast<int>(os_error);
        std::string os_text = std::system_category().message(error.os_error);
        if (detail.find(os_text) == std::string::npos)
            error.causes.push_back(os_text);
    }
    if (state.rejection)
        error.causes.push_back(state.rejection->message);

    if (state.headers_done)
        return HttpResponse{status, std::move(state.body.text), std::move(error)};
    return neugeut::fail(std::move(error));
}

} // namespace riot_tls
