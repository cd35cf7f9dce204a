// /functions/v1/chat: one user message in, the reply out as server-sent events. The conversation, the
// user's message, the reply with its actions and memories, and the call log are stored on the service's
// side whatever the client does, so a client that goes away mid-reply loses nothing.

#include "crypto.hpp"
#include "db/nul_text.hpp"
#include "functions/chat/conversations.hpp"
#include "functions/chat/local/local_model.hpp"
#include "functions/chat/profile.hpp"
#include "functions/chat/provider/provider_model.hpp"
#include "functions/chat/reply_store.hpp"
#include "functions/korean.hpp"
#include "functions/routes.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <deque>
#include <iostream>
#include <utility>

namespace neugeut::service::functions {

namespace {

using json = nlohmann::json;

constexpr std::size_t MESSAGE_LIMIT = 4000;
constexpr std::size_t CLIENT_LIMIT = 40;
constexpr std::size_t PIECE_SIZE = 3;
constexpr int HISTORY_LIMIT = 20;
// While a model is quiet (loading, thinking), a comment line this often lets the stream notice a client
// that went away, so the provider's request is cancelled instead of running on for nobody.
constexpr auto HEARTBEAT = std::chrono::seconds(1);

std::string frame(std::string_view name, const json& data) {
    return "event: " + std::string(name) +
           "\ndata: " + data.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
}

struct ChatRequest {
    std::string message;
    std::optional<std::string> conversation_id;
    std::string client;
};

std::string trimmed(std::string_view text) {
    std::u32string decoded = decode_utf8(text);
    std::size_t begin = 0, end = decoded.size();
    while (begin < end && is_space(decoded[begin]))
        ++begin;
    while (end > begin && is_space(decoded[end - 1]))
        --end;
    return encode_utf8(std::u32string_view(decoded).substr(begin, end - begin));
}

ApiResult<ChatRequest> read_request(const std::string& body) {
    auto bad = [](std::string message) {
        return fail_with(ErrorCode::FunctionBadRequest, std::move(message));
    };
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return bad("요청 본문은 JSON 객체여야 해요");
    if (db::json_has_nul(parsed))
        return bad("보낼 말에 쓸 수 없는 문자(U+0000)가 들어 있어요");
    ChatRequest request;
    if (!parsed.contains("message") || !parsed["message"].is_string())
        return bad("message에 보낼 말을 넣어 주세요");
    request.message = trimmed(parsed["message"].get<std::string>());
    if (request.message.empty())
        return bad("보낼 말이 비어 있어요");
    if (text_length(request.message) > MESSAGE_LIMIT)
        return bad("메시지는 4000자까지 보낼 수 있어요");
    if (parsed.contains("conversationId") && !parsed["conversationId"].is_null()) {
        const json& id = parsed["conversationId"];
        if (!id.is_string() || !crypto::is_uuid(id.get<std::string>()))
            return bad("conversationId가 올바르지 않아요");
        request.conversation_id = id.get<std::string>();
    }
    request.client = "unknown";
    if (parsed.contains("client") && !parsed["client"].is_null()) {
        if (!parsed["client"].is_string() || parsed["client"].get<std::string>().size() > CLIENT_LIMIT)
            return bad("client가 올바르지 않아요");
        request.client = parsed["client"].get<std::string>();
    }
    return request;
}

// Whether a frame is spaced out at the typing pace or goes out at once.
enum class Pace { AtOnce, Spaced };

// Receives the writer's reply, has it stored (reply_store.hpp), and streams it: the text in small pieces
// (at the configured pace when the writer answers at once, as it comes from a model otherwise), then the
// actions, memories and the end. The stream and its state live on the io thread; storing runs on the
// database writer, and its frames come back to the io thread to be sent in order.
//
// The user's message is stored together with the reply when the writer answers at once (the local
// writer does), so a reply costs one write to disk; a writer that takes its time gets the message
// stored as soon as it starts, so a failure later loses nothing the user said.
class ChatReply final : public ReplySink, public std::enable_shared_from_this<ChatReply> {
  public:
    ChatReply(Context& context, std::shared_ptr<http::Exchange> exchange, TurnToStore turn, Pacing pacing)
        : m_context(context), m_exchange(std::move(exchange)),
          m_store(context.db, context.executor, context.clock, std::move(turn)), m_pacing(pacing),
          m_pace_ms(pacing == Pacing::Typed ? context.options.chat_pace_ms : 0), m_timer(context.io),
          m_heartbeat(context.io) {}

    // Opens the stream and sends the conversation's id first; from any thread, before the reply's writer
    // starts (what it reports is put in order behind this).
    void start(std::string conversation_frame) {
        on_io([conversation_frame = std::move(conversation_frame)](ChatReply& self) {
            http::Response head;
            head.status = 200;
            head.header("Content-Type", "text/event-stream; charset=utf-8")
                .header("Cache-Control", "no-cache")
                .header("X-Accel-Buffering", "no");
            self.m_stream = self.m_exchange->open_stream(std::move(head));
            std::weak_ptr<ChatReply> weak = self.shared_from_this();
            self.m_stream->on_close([weak] {
                if (auto me = weak.lock())
                    me->closed();
            });
            self.enqueue(conversation_frame, Pace::AtOnce);
        });
    }

    void look(Look look) override {
        on_io([look = std::move(look)](ChatReply& self) {
            self.m_look = look;
            self.enqueue(frame("look", json{{"mode", look.mode}, {"expression", look.expression}}),
                         Pace::AtOnce);
        });
    }

    void text(std::string piece) override {
        on_io([piece = std::move(piece)](ChatReply& self) {
            self.m_text += piece;
            if (self.m_pacing == Pacing::AsItArrives)
                return self.coalesce(piece);
            for (auto& small : split_pieces(piece, PIECE_SIZE))
                self.enqueue(frame("delta", json{{"text", small}}), Pace::Spaced);
        });
    }

    void finish(ReplyOutcome outcome) override {
        on_io([outcome = std::move(outcome)](ChatReply& self) mutable {
            if (self.m_begun)
                self.complete(std::move(outcome));
            else
                self.m_outcome = std::move(outcome);
        });
    }

    void fail(std::string message, Usage usage) override {
        on_io([message = std::move(message), usage = std::move(usage)](ChatReply& self) {
            if (self.m_begun)
                self.failed(message, usage);
            else
                self.m_failure = Failure{message, usage};
        });
    }

    void on_gone(std::function<void()> stop) override {
        on_io([stop = std::move(stop)](ChatReply& self) mutable {
            if (self.m_ended || self.m_ending)
                return;
            if (self.m_closed)
                stop();
            else
                self.m_on_gone = std::move(stop);
        });
    }

    void call_failed(Usage usage) override {
        on_writer([usage = std::move(usage)](ChatReply& self) {
            if (auto logged = self.m_store.log_failed_call(usage); !logged)
                std::cerr << "neugeut-service: logging a failed chat call failed: "
                          << logged.error().describe() << '\n';
        });
    }

    // Runs after the writer has been started: whatever it answered at once is stored with the question.
    void begin() {
        on_io([](ChatReply& self) {
            self.m_begun = true;
            if (self.m_outcome)
                self.complete(std::move(*self.m_outcome));
            else if (self.m_failure)
                self.failed(self.m_failure->message, self.m_failure->usage);
            else
                self.on_writer([](ChatReply& me) {
                    if (auto stored = me.m_store.store_question(); !stored)
                        std::cerr << "neugeut-service: storing a chat message failed: "
                                  << stored.error().describe() << '\n';
                });
            if (!self.m_ending && self.m_pacing == Pacing::AsItArrives)
                self.beat();
        });
    }

  private:
    struct Frame {
        std::string text;
        Pace pace;
    };

    template <typename F> void on_io(F work) {
        boost::asio::post(m_context.io,
                          [self = shared_from_this(), work = std::move(work)]() mutable { work(*self); });
    }

    // Storing, on the database writer. The reply's state that storing reads (the question, whether it is
    // stored yet) is only ever touched there; what the stream collected comes along as copies.
    template <typename F> void on_writer(F work) {
        auto job = std::make_shared<F>(std::move(work));
        m_context.database.write([self = shared_from_this(), job](db::Database&) { (*job)(*self); });
    }

    // A model's text: what arrives while a delta is waiting to go out joins it, so a provider's many tiny
    // chunks make few frames; the first piece is not held back.
    void coalesce(const std::string& piece) {
        bool waiting = !m_unsent.empty();
        m_unsent += piece;
        if (waiting)
            return;
        on_io([](ChatReply& self) {
            self.queue_unsent();
            self.pump();
        });
    }

    void queue_unsent() {
        if (m_unsent.empty() || m_closed)
            return;
        m_queue.push_back(
            Frame{frame("delta", json{{"text", std::exchange(m_unsent, std::string())}}), Pace::Spaced});
    }

    void failed(const std::string& message, const Usage& usage) {
        // The writer is done: nothing is left for a client that goes away now to stop.
        m_ending = true;
        m_on_gone = nullptr;
        CallStatus status = m_closed ? CallStatus::Cancelled : CallStatus::Failed;
        if (status == CallStatus::Failed)
            std::cerr << "neugeut-service: chat reply failed: " << message << '\n';
        on_writer([usage, status, text = m_text, look = m_look](ChatReply& self) {
            if (auto stored = self.m_store.store_failure(usage, status, text, look); !stored)
                std::cerr << "neugeut-service: storing a failed chat reply failed: "
                          << stored.error().describe() << '\n';
            self.on_io([](ChatReply& me) {
                me.enqueue(frame("error", json{{"message", "답장을 쓰다가 문제가 생겼어요"}}), Pace::AtOnce);
                me.end();
            });
        });
    }

    void complete(ReplyOutcome outcome) {
        m_ending = true;
        m_on_gone = nullptr;
        on_writer([outcome = std::move(outcome), text = m_text, look = m_look](ChatReply& self) mutable {
            auto stored = self.m_store.store_reply(outcome, text, look);
            if (!stored)
                std::cerr << "neugeut-service: storing a chat reply failed: " << stored.error().describe()
                          << '\n';
            self.on_io([stored = std::move(stored), usage = outcome.usage](ChatReply& me) mutable {
                if (!stored) {
                    me.enqueue(frame("error", json{{"message", "답장을 저장하지 못했어요"}}), Pace::AtOnce);
                } else {
                    for (const auto& action : stored->actions)
                        me.enqueue(frame("action", action), Pace::AtOnce);
                    for (const auto& memory : stored->memories)
                        me.enqueue(frame("memory", memory), Pace::AtOnce);
                    for (const auto& id : stored->reverted)
                        me.enqueue(frame("reverted", json{{"id", id}}), Pace::AtOnce);
                    me.enqueue(frame("done", json{{"messageId", stored->message_id},
                                                  {"provider", usage.provider},
                                                  {"model", usage.model}}),
                               Pace::AtOnce);
                }
                me.end();
            });
        });
    }

    void end() {
        m_ended = true;
        m_on_gone = nullptr;
        m_heartbeat.cancel();
        pump();
    }

    // A comment line when nothing else went out for a while: the client's splitter skips it, and a write
    // is how a client that went away is noticed.
    void beat() {
        m_heartbeat.expires_after(HEARTBEAT);
        m_heartbeat.async_wait([self = shared_from_this()](boost::system::error_code error) {
            if (error || self->m_ended || self->m_closed)
                return;
            if (!self->m_sent_since_beat)
                self->m_stream->send(": \n\n");
            self->m_sent_since_beat = false;
            self->beat();
        });
    }

    void enqueue(std::string text, Pace pace) {
        if (m_closed)
            return;
        // Text still waiting to be joined goes before whatever comes after it.
        queue_unsent();
        m_queue.push_back(Frame{std::move(text), pace});
        pump();
    }

    // Sends what is queued; a delta after the first waits for the pace. Frames that may go at once leave
    // together as one chunk, so they are on the wire before anything slower holds the io thread.
    void pump() {
        if (m_closed || m_waiting)
            return;
        std::string ready;
        while (!m_queue.empty()) {
            if (m_queue.front().pace == Pace::Spaced && m_pace_ms > 0 && m_paced_once) {
                send(std::move(ready));
                m_waiting = true;
                m_timer.expires_after(std::chrono::milliseconds(m_pace_ms));
                m_timer.async_wait([self = shared_from_this()](boost::system::error_code error) {
                    self->m_waiting = false;
                    if (error || self->m_closed)
                        return;
                    self->send(self->take_front());
                    self->pump();
                });
                return;
            }
            ready += take_front();
        }
        send(std::move(ready));
        if (m_ended && !m_finished) {
            m_finished = true;
            m_stream->finish();
        }
    }

    std::string take_front() {
        Frame next = std::move(m_queue.front());
        m_queue.pop_front();
        m_paced_once = m_paced_once || next.pace == Pace::Spaced;
        return std::move(next.text);
    }

    void send(std::string text) {
        if (text.empty())
            return;
        m_sent_since_beat = true;
        m_stream->send(std::move(text));
    }

    void closed() {
        m_closed = true;
        m_queue.clear();
        m_timer.cancel();
        m_heartbeat.cancel();
        if (m_on_gone) {
            auto stop = std::move(m_on_gone);
            m_on_gone = nullptr;
            stop();
        }
    }

    Context& m_context;
    std::shared_ptr<http::Exchange> m_exchange;
    std::shared_ptr<http::EventStream> m_stream;
    // Touched only on the database writer, like everything storing reads.
    ReplyStore m_store;
    Pacing m_pacing;
    Millis m_pace_ms;
    boost::asio::steady_timer m_timer;
    boost::asio::steady_timer m_heartbeat;
    std::function<void()> m_on_gone;
    std::deque<Frame> m_queue;
    std::string m_text;
    std::string m_unsent; // a model's text waiting to go out as one delta
    Look m_look;
    std::optional<ReplyOutcome> m_outcome;
    struct Failure {
        std::string message;
        Usage usage;
    };
    std::optional<Failure> m_failure;
    bool m_begun = false;
    bool m_waiting = false;
    bool m_paced_once = false;
    bool m_ending = false; // the reply is being stored; its end comes back once it is
    bool m_ended = false;
    bool m_finished = false;
    bool m_closed = false;
    bool m_sent_since_beat = false;
};

// On the io thread: the request's own checks. Then on the database writer: what the reply needs to know,
// and the reply's writer started (the local one reads the user's records as it writes), while the stream
// opens on the io thread.
void handle_chat(Context& context, ReplyModel& model, const std::shared_ptr<http::Exchange>& exchange) {
    if (!method_is(exchange, "POST"))
        return;
    auto caller = signed_in(context, exchange);
    if (!caller)
        return;
    auto request = read_request(exchange->request().body());
    if (!request) {
        refuse(exchange, request.error().code, request.error().message);
        return;
    }
    context.database.write([&context, &model, exchange, caller = *caller,
                            request = std::move(*request)](db::Database& db) {
        const std::string& user = caller.user_id;
        auto failed = [&](const ApiError& error) {
            std::cerr << "neugeut-service: chat request failed: " << error.describe() << '\n';
            if (error.code == ErrorCode::DatabaseBusy)
                refuse(exchange, ErrorCode::FunctionBusy, "잠시 후 다시 시도해 주세요");
            else
                refuse(exchange, ErrorCode::FunctionFailed, "대화를 저장하지 못했어요");
        };
        // Another instance may have ended the session since the token was checked.
        if (auto open = context.check_session(db, caller); !open) {
            refuse(exchange, ErrorCode::FunctionUnauthorized, "로그인이 만료됐어요. 다시 로그인해 주세요");
            return;
        }
        auto profile = load_profile(db, user);
        if (!profile)
            return failed(profile.error());

        ChatTurn turn;
        turn.caller = caller;
        turn.message = request.message;
        turn.nickname = profile->nickname;
        turn.honorific = profile->honorific;
        turn.timezone = profile->timezone;
        turn.autosave = profile->autosave;
        turn.today = korean_today(context.clock);
        Millis now = context.clock.now();
        if (request.conversation_id) {
            auto owned = owns_conversation(db, user, *request.conversation_id);
            if (!owned)
                return failed(owned.error());
            if (!*owned) {
                refuse(exchange, ErrorCode::FunctionRecordNotFound, "대화를 찾지 못했어요");
                return;
            }
            turn.conversation_id = *request.conversation_id;
            auto history = recent_messages(db, user, turn.conversation_id, HISTORY_LIMIT);
            if (!history)
                return failed(history.error());
            turn.history = std::move(*history);
        } else {
            turn.conversation_id = crypto::uuid_v4();
        }
        TurnToStore to_store{
            .caller = caller,
            .conversation = turn.conversation_id,
            .new_title =
                request.conversation_id ? std::nullopt : std::optional<std::string>(title_from(turn.message)),
            .question = StoredMessage{crypto::uuid_v4(), turn.conversation_id, "user", turn.message,
                                      std::nullopt, std::nullopt, std::nullopt, now},
            .client = request.client,
            .autosave = profile->autosave ? AutosavePreference::On : AutosavePreference::Off,
        };
        auto reply = std::make_shared<ChatReply>(context, exchange, std::move(to_store), model.pacing());
        reply->start(frame("meta", json{{"conversationId", turn.conversation_id}}));
        model.write(turn, reply);
        reply->begin();
    });
}

} // namespace

// A model provider when one is set up; otherwise the local writer, so a fresh machine still chats.
void add_chat_function(Context& context) {
    auto local = std::make_shared<LocalModel>(context.db, context.clock);
    if (!context.options.llm.enabled()) {
        add_chat_function(context, local);
        return;
    }
    // The model's own reading and writing of the user's records runs where every write does; the local
    // writer resolves its tool calls into records and answers from the user's records.
    auto on_database = [&context](std::function<void()> job) { on_writer(context, std::move(job)); };
    add_chat_function(context, std::make_shared<provider::ProviderModel>(context.options.llm, context.db,
                                                                         context.clock, on_database, local));
}

void add_chat_function(Context& context, std::shared_ptr<ReplyModel> model) {
    // A stream: its handler runs on the io thread and hands its slow work to the database writer itself.
    context.functions.add_stream("chat", [&context, model](const std::shared_ptr<http::Exchange>& exchange) {
        handle_chat(context, *model, exchange);
    });
}

} // namespace neugeut::service::functions
