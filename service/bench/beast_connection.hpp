// A blocking keep-alive HTTP client on Beast for the benchmarks that time whole requests, and the user
// they read as.

#pragma once

#include "bench_support.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace neugeut::bench {

namespace bhttp = boost::beast::http;

class Connection {
  public:
    explicit Connection(int port) : m_socket(m_io) {
        m_socket.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                                        static_cast<unsigned short>(port)));
        m_socket.set_option(boost::asio::ip::tcp::no_delay(true));
        // Room for a whole answer: Beast reads at most the buffer's free room per call, and a buffer that
        // starts empty stays at 512 bytes, so an 8 KiB answer took 17 system calls to read. A browser or
        // wrk reads it in one or two; the round trip should time the service, not this client's buffer.
        m_buffer.reserve(64 * 1024);
    }
    bhttp::response<bhttp::string_body> send(bhttp::verb verb, const std::string& target,
                                             const std::string& token, const std::string& body = {}) {
        bhttp::request<bhttp::string_body> request{verb, target, 11};
        request.set(bhttp::field::host, "127.0.0.1");
        request.set("apikey", KEY);
        request.set(bhttp::field::authorization, "Bearer " + (token.empty() ? std::string(KEY) : token));
        if (!body.empty()) {
            request.set(bhttp::field::content_type, "application/json");
            request.body() = body;
        }
        request.prepare_payload();
        bhttp::write(m_socket, request);
        bhttp::response<bhttp::string_body> response;
        bhttp::read(m_socket, m_buffer, response);
        return response;
    }

  private:
    boost::asio::io_context m_io;
    boost::asio::ip::tcp::socket m_socket;
    boost::beast::flat_buffer m_buffer;
};

struct BenchUser {
    std::string token;
    std::string id;
};

// Signs up a user with 200 ledger entries, half of them expenses.
inline BenchUser prepare_user(Connection& connection) {
    auto signup = connection.send(bhttp::verb::post, "/auth/v1/signup", "",
                                  R"({"email":"bench@example.com","password":"bench-password"})");
    if (signup.result_int() != 200)
        throw std::runtime_error("sign-up failed: " + signup.body());
    auto answer = nlohmann::json::parse(signup.body());
    BenchUser user{answer["access_token"].get<std::string>(), answer["user"]["id"].get<std::string>()};
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 200; ++i)
        rows.push_back({{"kind", i % 2 ? "income" : "expense"},
                        {"amount_krw", 1000 + i},
                        {"category", "식비"},
                        {"memo", "점심 " + std::to_string(i)},
                        {"occurred_on", "2025-03-01"}});
    auto inserted = connection.send(bhttp::verb::post, "/rest/v1/ledger_entries", user.token, rows.dump());
    if (inserted.result_int() != 201)
        throw std::runtime_error("insert failed: " + inserted.body());
    return user;
}

// The 50-row select both benchmarks time: one filter on the user's ledger.
inline const std::string LEDGER_SELECT =
    "/rest/v1/"
    "ledger_entries?select=id,kind,amount_krw,category,memo,occurred_on,source&kind=eq.expense&limit=50";

} // namespace neugeut::bench
