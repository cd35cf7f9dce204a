#pragma once

// The maker's update host for tests: a TLS server on the loopback address with a certificate from a test
// authority (made by the openssl tool), serving files by path over HTTP/1.1, one connection at a time.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace neugeut::host::testing {

// Runs a shell command; throws with its output when it fails.
std::string run_or_throw(const std::string& command);

// A certificate authority and a server certificate for 127.0.0.1 and localhost, in a temporary folder.
class TestAuthority {
  public:
    TestAuthority();
    ~TestAuthority();
    std::filesystem::path authority() const { return m_folder / "ca.pem"; }
    std::filesystem::path certificate() const { return m_folder / "server.pem"; }
    std::filesystem::path key() const { return m_folder / "server.key"; }

  private:
    std::filesystem::path m_folder;
};

struct Served {
    std::string body;
    // Without a length the body ends when the connection closes.
    bool announce_length = true;
    // Announces the whole length but closes after this many bytes.
    std::optional<std::size_t> cut_after;
};

class UpdateServer {
  public:
    // `port` 0 picks a free one.
    explicit UpdateServer(const TestAuthority& authority, std::uint16_t port = 0);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string url(const std::string& path) const;
    void serve(const std::string& path, Served served);
    void serve(const std::string& path, std::string body) {
        serve(path, Served{std::move(body), true, std::nullopt});
    }
    int requests(const std::string& path) const;

  private:
    void accept_loop();
    void answer(int socket);

    void* m_tls = nullptr;
    int m_listener = -1;
    int m_wakeup[2] = {-1, -1};
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, Served> m_files;
    std::map<std::string, int> m_requests;
    std::thread m_acceptor;
};

} // namespace neugeut::host::testing
