// A writer that answers from its own thread, piece by piece, as a remote model provider's client would,
// plugged in behind the chat stream in place of the local 느긋이.

#include "app.hpp"
#include "crypto.hpp"
#include "functions/chat/reply_model.hpp"
#include "functions/routes.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

using namespace neugeut::service;
using namespace neugeut::service::functions;
using nlohmann::json;
namespace asio = boost::asio;
namespace bhttp = boost::beast::http;

namespace {

// Each write() starts a thread that sends a look and three pieces of text, then ends the reply
// once, with fail() or finish() as m_fails says.
class ProviderWriter final : public ReplyModel {
  public:
    explicit ProviderWriter(bool fails) : m_fails(fails) {}
    // A std::thread destroyed while joinable ends the process, so the threads are joined before
    // m_threads goes.
    ~ProviderWriter() override {
        for (auto& t : m_threads)
            t.join();
    }

    void write(const ChatTurn& turn, std::shared_ptr<ReplySink> sink) override {
        m_history = turn.history.size();
        // The thread holds its own share of the sink and a copy of the flag, so it uses nothing of
        // this object and the sink lives until the last call.
        m_threads.emplace_back([sink, fails = m_fails] {
            Usage usage{"claude", "claude-test", 120, 0, 0};
            sink->look(Look{"serious", "praise"});
            for (const char* piece : {"좋아, ", "가계부에 ", "적어 둘게"})
                sink->text(piece);
            if (fails) {
                sink->fail("provider timed out", usage);
                return;
            }
            // Set on the finishing path alone; the failing one has already passed on its usage
            // without them.
            usage.output_tokens = 30;
            usage.cost_usd = 0.0042;
            ReplyOutcome outcome;
            outcome.records.push_back(RecordProposal{"ledger_entry", "가계부 지출 9,000원 · 식비",
                                                     json{{"kind", "expense"},
                                                          {"amount_krw", 9000},
                                                          {"category", "식비"},
                                                          {"occurred_on", "2026-12-15"}},
                                                     Autosave::Allowed});
            outcome.memories.push_back("점심은 보통 9천원");
            outcome.usage = usage;
            sink->finish(std::move(outcome));
        });
    }

    std::size_t history() const { return m_history; }

  private:
    bool m_fails;
    // Starts at a value the test does not expect, so its check for 0 passes only once write() has
    // stored a real size.
    std::size_t m_history = 99;
    std::vector<std::thread> m_threads;
};

struct Event {
    std::string name;
    json data;
};

// Runs a whole service on a loopback port in a thread of its own, with a fresh user and data
// directory for each test; the parameter tells the writer whether to fail.
class ChatWriter : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        m_options.data_dir =
            (std::filesystem::temp_directory_path() / ("neugeut-chat-writer-" + crypto::random_alnum(8)))
                .string();
        // Port 0 lets the system choose a free one; listen() hands back the number post() connects
        // to.
        m_options.port = 0;
        m_options.chat_pace_ms = 0;
        auto service = Service::open(m_options);
        ASSERT_TRUE(service.has_value()) << service.error().message;
        m_service = std::move(*service);
        m_writer = std::make_shared<ProviderWriter>(GetParam());
        add_chat_function(m_service->context(), m_writer);
        auto port = m_service->listen();
        ASSERT_TRUE(port.has_value());
        m_port = *port;
        auto user = m_service->accounts().create_user("writer@example.com", "unused", "{}");
        ASSERT_TRUE(user.has_value());
        m_user = user->id;
        m_token = m_service->accounts().start_session(*user)->access_token;
        m_thread = std::thread([this] { m_service->run(); });
    }
    // The order matters: stop() lets run() return so the join can end, then the fixture gives up
    // its share of the writer and the service, and the data directory is removed last.
    void TearDown() override {
        m_service->stop();
        m_thread.join();
        m_writer.reset();
        m_service.reset();
        std::filesystem::remove_all(m_options.data_dir);
    }

    // Blocks until the response is complete, so the events come back together after the stream has
    // ended, in the order sent.
    std::vector<Event> post(const std::string& body) {
        asio::io_context io;
        asio::ip::tcp::socket socket(io);
        socket.connect({asio::ip::make_address("127.0.0.1"), m_port});
        bhttp::request<bhttp::string_body> request{bhttp::verb::post, "/functions/v1/chat", 11};
        request.set(bhttp::field::host, "127.0.0.1");
        request.set("apikey", m_options.publishable_key);
        request.set(bhttp::field::authorization, "Bearer " + m_token);
        request.set(bhttp::field::content_type, "application/json");
        request.body() = body;
        request.prepare_payload();
        bhttp::write(socket, request);
        boost::beast::flat_buffer buffer;
        bhttp::response<bhttp::string_body> response;
        bhttp::read(socket, buffer, response);
        EXPECT_EQ(response.result_int(), 200);
        std::vector<Event> events;
        // One event is a name line, a data line and a blank line; since the dot stops at a
        // newline, the data must fit on one line. Text that does not match is skipped without an
        // error.
        static const std::regex BLOCK("event: (\\w+)\ndata: (.*)\n\n");
        const std::string& text = response.body();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), BLOCK); it != std::sregex_iterator();
             ++it)
            events.push_back(Event{(*it)[1], json::parse((*it)[2].str())});
        return events;
    }

    // The SQL needs one placeholder, which gets the user's id, and the first column of each row is
    // returned as text.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> values;
        auto statement = m_service->database().prepare(sql);
        (*statement)->bind(1, m_user);
        while (*(*statement)->step())
            values.emplace_back((*statement)->text(0));
        return values;
    }

    Options m_options;
    std::unique_ptr<Service> m_service;
    std::shared_ptr<ProviderWriter> m_writer;
    std::thread m_thread;
    unsigned short m_port = 0;
    std::string m_user, m_token;
};

TEST_P(ChatWriter, StreamsAndStoresWhatTheWriterSends) {
    bool fails = GetParam();
    auto events = post(R"({"message":"점심 9천원","client":"desktop"})");
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].name, "meta");
    EXPECT_EQ(events[1].name, "look");
    EXPECT_EQ(events[1].data, (json{{"mode", "serious"}, {"expression", "praise"}}));
    std::string text;
    std::vector<std::string> rest;
    // Deltas are joined, not counted, so the test does not depend on how the text is split among
    // events; the other names keep their order.
    for (std::size_t i = 2; i < events.size(); ++i) {
        if (events[i].name == "delta")
            text += events[i].data["text"].get<std::string>();
        else
            rest.push_back(events[i].name);
    }
    EXPECT_EQ(text, "좋아, 가계부에 적어 둘게");
    // This is a new user's first message: the turn's history is empty and does not include the
    // message itself.
    EXPECT_EQ(m_writer->history(), 0u);
    // The question and what was said are kept either way; the call is logged under the writer's provider.
    EXPECT_EQ(column("SELECT role || ' ' || content FROM messages WHERE user_id = ? ORDER BY created_at"),
              (std::vector<std::string>{"user 점심 9천원", "assistant 좋아, 가계부에 적어 둘게"}));
    EXPECT_EQ(column("SELECT provider || ' ' || model || ' ' || status FROM llm_calls WHERE user_id = ?"),
              std::vector<std::string>{fails ? "claude claude-test error" : "claude claude-test ok"});
    // A failed reply ends with error alone, without action, memory or done, so the checks below
    // apply to a finished one.
    if (fails) {
        EXPECT_EQ(rest, (std::vector<std::string>{"error"}));
        return;
    }
    EXPECT_EQ(rest, (std::vector<std::string>{"action", "memory", "done"}));
    EXPECT_EQ(events.back().data["provider"], "claude");
    EXPECT_EQ(column("SELECT provider FROM messages WHERE user_id = ? AND role = 'assistant'"),
              std::vector<std::string>{"claude"});
    EXPECT_EQ(column("SELECT cost_usd FROM llm_calls WHERE user_id = ?"), std::vector<std::string>{"0.0042"});
    // The proposal was marked Autosave::Allowed, but the request says nothing of autosave, and the
    // record is expected to wait as pending.
    EXPECT_EQ(column("SELECT kind || ' ' || status FROM pending_actions WHERE user_id = ?"),
              std::vector<std::string>{"ledger_entry pending"});
}

INSTANTIATE_TEST_SUITE_P(FinishingAndFailing, ChatWriter, ::testing::Values(false, true));

} // namespace
