#include "functions/chat/provider/provider_model.hpp"

#include "functions/chat/provider/completion_reader.hpp"
#include "functions/chat/provider/key_mask.hpp"
#include "functions/chat/provider/prompt.hpp"
#include "functions/chat/provider/reply_opening.hpp"
#include "functions/chat/provider/sse_reader.hpp"
#include "functions/chat/provider/tools.hpp"
#include "functions/chat/provider/user_zone.hpp"
#include "functions/chat/records/queries.hpp"
#include "functions/korean.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <utility>

namespace neugeut::service::functions::provider {

namespace {

using json = nlohmann::json;

constexpr int SEOUL_MINUTES = 9 * 60;
// A rate limit that clears this soon is waited out once, before any text was shown.
constexpr long RETRY_WITHIN_S = 5;
constexpr std::size_t ERROR_BODY_LIMIT = 16 * 1024;
// Above what the reader keeps of a reply (its text and 16 tool calls of 64 KiB).
constexpr std::size_t WHOLE_ANSWER_LIMIT = 4 * 1024 * 1024;
constexpr std::size_t LOG_LIMIT = 300;
// What a reply may show and store: several times what the tokens asked for can hold, so a model that
// keeps to max_tokens never meets it, and a provider that does not is cut off well before the stored
// conversation grows past what a read can answer.
constexpr std::size_t REPLY_TEXT_LIMIT = std::min<std::size_t>(64 * 1024, MAX_REPLY_TOKENS * 16);
constexpr std::string_view CUT_LINE = "\n\n…답이 너무 길어져서 여기까지만 쓸게.";

void log_line(const std::string& text) {
    std::cerr << "neugeut-service: " << text << '\n';
}

// The most of the text's first `limit` bytes that ends where a character does.
std::size_t whole_characters(std::string_view text, std::size_t limit) {
    if (limit >= text.size())
        return text.size();
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80)
        --limit;
    return limit;
}

// "2026년 12월 15일 화요일"
std::string date_text(const std::string& day) {
    static const char* const WEEKDAYS[] = {"일요일", "월요일", "화요일", "수요일",
                                           "목요일", "금요일", "토요일"};
    int weekday = weekday_index(day);
    return std::to_string(std::stoi(day.substr(0, 4))) + "년 " + std::to_string(std::stoi(day.substr(5, 2))) +
           "월 " + std::to_string(std::stoi(day.substr(8, 2))) + "일 " + WEEKDAYS[(weekday % 7 + 7) % 7];
}

// The message of an error answer: OpenAI's {error: {message, type, code}}, the older {message} of vLLM,
// or the text itself.
std::string error_message(const std::string& body) {
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_object()) {
        if (auto error = parsed.find("error"); error != parsed.end()) {
            if (error->is_string())
                return error->get<std::string>();
            if (error->is_object()) {
                std::string text;
                if (auto message = error->find("message"); message != error->end() && message->is_string())
                    text = message->get<std::string>();
                if (auto type = error->find("type"); type != error->end() && type->is_string())
                    text += " (" + type->get<std::string>() + ")";
                return text;
            }
        }
        if (auto message = parsed.find("message"); message != parsed.end() && message->is_string())
            return message->get<std::string>();
    }
    return body;
}

bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
}

bool names_price(const std::string& model, const std::string& priced) {
    if (model == priced)
        return true;
    // "gpt-4o-mini-2024-07-18" is priced as "gpt-4o-mini", "qwen3:8b" as "qwen3".
    return model.size() > priced.size() && model.starts_with(priced) &&
           std::string_view("-:@/").find(model[priced.size()]) != std::string_view::npos;
}

} // namespace

// One reply: the provider's request and what came back of it. The request's handlers run on the
// streams' thread; the tool calls are read on the database's thread at the end.
class ProviderModel::Reply : public std::enable_shared_from_this<Reply> {
  public:
    Reply(ProviderModel& model, ChatTurn turn, std::shared_ptr<ReplySink> sink, HttpStreams::Request request,
          std::int64_t prompt_estimate, Remembering remember)
        : m_model(model), m_turn(std::move(turn)), m_sink(std::move(sink)), m_request(std::move(request)),
          m_prompt_estimate(prompt_estimate), m_remember(remember), m_mask(model.m_settings.key) {}

    void start() {
        ++m_attempt;
        auto self = shared_from_this();
        HttpStreams::Handlers handlers{[self](const HttpStreams::Head& head) { self->on_head(head); },
                                       [self](std::string_view bytes) { return self->on_body(bytes); },
                                       [self](const HttpStreams::End& end) { self->on_end(end); }};
        // Held while the request is handed over, so the id a cancel reads is always the latest request's.
        std::lock_guard lock(m_id_mutex);
        m_id = m_model.m_http.start(m_request, std::move(handlers));
        if (m_cancelled)
            m_model.m_http.cancel(m_id);
    }

    // On the io thread, when the client has gone away.
    void cancel() {
        std::lock_guard lock(m_id_mutex);
        m_cancelled = true;
        m_model.m_http.cancel(m_id);
    }

  private:
    void on_head(const HttpStreams::Head& head) {
        m_status = head.status;
        m_retry_after = head.retry_after_s;
        m_whole = head.content_type == "application/json";
    }

    bool on_body(std::string_view bytes) {
        if (m_status < 200 || m_status >= 300) {
            if (m_error_body.size() < ERROR_BODY_LIMIT)
                m_error_body.append(bytes.substr(0, ERROR_BODY_LIMIT - m_error_body.size()));
            return true;
        }
        if (m_whole) {
            // Some servers ignore `stream` and answer the whole completion once it is written.
            if (m_whole_body.size() + bytes.size() > WHOLE_ANSWER_LIMIT)
                m_stream_error = "the provider's answer was not a stream and longer than the limit";
            else
                m_whole_body.append(bytes);
            return m_stream_error.empty();
        }
        bool whole = m_sse.push(bytes, [this](const SseEvent& event) { on_event(event); });
        if (!whole && m_stream_error.empty())
            m_stream_error = "the provider sent a line or an event longer than the limit";
        // Whatever the bytes held goes out as one piece: many tiny chunks make no more frames than needed.
        flush();
        return m_stream_error.empty() && !m_done && !m_cut;
    }

    void on_event(const SseEvent& event) {
        if (m_done || m_cut || !m_stream_error.empty())
            return;
        auto step = m_reader.read(event.data, [this](std::string_view piece) { show(piece); });
        switch (step) {
        case CompletionReader::Step::More:
            break;
        case CompletionReader::Step::Done:
            m_done = true;
            break;
        case CompletionReader::Step::Failed:
            m_stream_error =
                "the provider reported an error in the stream: " + m_model.for_log(m_reader.error());
            break;
        case CompletionReader::Step::Malformed:
            ++m_malformed;
            break;
        }
    }

    void show(std::string_view piece) {
        if (m_cut)
            return;
        m_written_bytes += piece.size();
        std::string shown = m_opening.take(m_mask.take(piece));
        announce_look();
        pass(std::move(shown));
    }

    // Text ready to be shown, kept for the next flush; past the limit the reply is cut with a line that
    // says so, and nothing more is read.
    void pass(std::string shown) {
        if (shown.empty() || m_cut)
            return;
        std::size_t room = REPLY_TEXT_LIMIT - m_shown.size();
        if (shown.size() > room) {
            shown.resize(whole_characters(shown, room));
            m_cut = true;
        }
        if (m_cut)
            shown += CUT_LINE;
        m_shown += shown;
        m_pending += shown;
    }

    void flush() {
        if (!m_pending.empty())
            m_sink->text(std::exchange(m_pending, std::string()));
    }

    // At the end of the text: what the key mask and the opening still held.
    void pass_rest() {
        if (m_cut)
            return;
        std::string held = m_mask.end();
        std::string rest = m_opening.take(held) + m_opening.end();
        if (rest.empty())
            return;
        announce_look();
        pass(std::move(rest));
    }

    void announce_look() {
        if (m_look_sent || !m_opening.look())
            return;
        m_look_sent = true;
        if (!m_opening.rejected().empty())
            log_line("the model asked for a look the mascot does not have: " +
                     m_model.for_log(m_opening.rejected()));
        m_sink->look(*m_opening.look());
    }

    void on_end(const HttpStreams::End& end) {
        if (m_status >= 200 && m_status < 300 && m_stream_error.empty() && !m_done) {
            if (m_whole)
                on_event(SseEvent{"message", std::move(m_whole_body)});
            else if (auto last = m_sse.finish())
                on_event(*last);
            flush();
        }
        if (m_malformed > 0)
            log_line("the model provider sent " + std::to_string(m_malformed) +
                     " chunk(s) that were not JSON; they were skipped");
        if (m_reader.dropped() > 0)
            log_line("the model's tool calls went over the limits; " + std::to_string(m_reader.dropped()) +
                     " piece(s) were dropped");
        if (!m_stream_error.empty())
            return fail(m_stream_error, spent());
        if (m_cancelled)
            return fail("the client went away", spent());
        if (m_cut) {
            log_line("the model's reply went over the limit of " + std::to_string(REPLY_TEXT_LIMIT) +
                     " bytes and was cut");
            return complete();
        }
        if (m_status == 0)
            return fail("the model provider could not be reached: " + m_model.for_log(end.message),
                        nothing());
        if (m_status < 200 || m_status >= 300)
            return refused();
        bool said_all = m_done || !m_reader.finish_reason().empty();
        if (end.kind != HttpStreams::End::Kind::Complete && !said_all)
            return fail("the model provider's stream broke off: " + m_model.for_log(end.message), spent());
        if (!said_all)
            return fail("the model provider's stream ended before the reply did", spent());
        if (m_reader.finish_reason() == "length")
            log_line("the model's reply was cut at the token limit");
        complete();
    }

    // An error answer before any text: a short rate limit is waited out once, anything else ends the reply.
    void refused() {
        std::string message = "the model provider answered " + std::to_string(m_status) + ": " +
                              m_model.for_log(error_message(m_error_body));
        bool busy = m_status == 429 || m_status == 503;
        if (busy && m_retry_after && *m_retry_after <= RETRY_WITHIN_S && m_attempt == 1 && !m_cancelled) {
            long wait_s = *m_retry_after;
            log_line(message + "; trying again in " + std::to_string(wait_s) + " s");
            m_sink->call_failed(nothing());
            m_status = 0;
            m_retry_after.reset();
            m_error_body.clear();
            m_request.delay_ms = std::max(wait_s * 1000, 250L);
            start();
            return;
        }
        fail(message, nothing());
    }

    void fail(const std::string& message, Usage usage) {
        if (m_ended.exchange(true))
            return;
        if (!m_cancelled) {
            pass_rest();
            flush();
        }
        m_sink->fail(message, std::move(usage));
    }

    void complete() {
        if (m_ended.exchange(true))
            return;
        pass_rest();
        announce_look();
        flush();
        auto self = shared_from_this();
        m_model.m_on_database([self] { self->settle(); });
    }

    // On the database's thread: the tool calls become records, checked by the record resolver as a
    // message's own are; what could not become a record is said in the reply, and what was wrong is logged.
    void settle() {
        ToolContext context{m_turn.today, m_remember};
        std::vector<Intent> intents;
        std::size_t problems = 0;
        for (const auto& call : m_reader.tool_calls()) {
            // A call cut short (pieces dropped, the reply cut, or a stream that stopped for another reason
            // than its calls) may say less than the model meant, a smaller amount or another day.
            if (call.cut || !calls_whole()) {
                ++problems;
                log_line("a tool call of the model was cut short and became no record");
                continue;
            }
            auto reading = read_tool_call(call, context);
            if (auto* intent = std::get_if<Intent>(&reading)) {
                intents.push_back(std::move(*intent));
            } else {
                ++problems;
                log_line("a tool call of the model became no record: " +
                         m_model.for_log(std::get<ToolProblem>(reading).reason));
            }
        }
        auto parts = m_model.m_records->resolve(m_turn, intents);
        if (!parts) {
            m_sink->fail("reading the user's records for the model's tool calls failed: " +
                             parts.error().message + " " + parts.error().details,
                         spent());
            return;
        }
        bool silent = is_blank(m_shown);
        ReplyOutcome outcome;
        std::vector<std::string> lines;
        for (auto& part : *parts) {
            // The model said what it wanted to say; the resolver's line is added only where no record
            // came of it (a question back, a refusal), or where the model wrote no text at all.
            if (silent || (!part.record && !part.memory))
                lines.push_back(part.line);
            if (part.record)
                outcome.records.push_back(std::move(*part.record));
            if (part.memory)
                outcome.memories.push_back(std::move(*part.memory));
        }
        if (problems > 0)
            lines.push_back(problems == 1 ? "기록 하나는 내용이 이상해서 못 만들었어. 한 번만 다시 말해 줘"
                                          : "기록 몇 개는 내용이 이상해서 못 만들었어. 한 번만 다시 말해 줘");
        if (silent && lines.empty())
            lines.push_back("음, 뭐라고 할지 모르겠어. 한 번만 다시 말해 줄래?");
        std::string added;
        for (const auto& line : lines)
            added += (added.empty() ? "" : "\n") + line;
        if (!added.empty())
            m_sink->text(silent ? added : "\n" + added);
        outcome.usage = spent();
        m_sink->finish(std::move(outcome));
    }

    // Whether the model stopped because its calls were written: "tool_calls", or "stop" from the runtimes
    // that say so after their calls; not "length", a filter, or a reply this side cut.
    bool calls_whole() const {
        const std::string& reason = m_reader.finish_reason();
        return !m_cut && (reason == "tool_calls" || reason == "stop");
    }

    std::string model_name() const {
        return m_reader.model().empty() ? m_model.m_settings.model : shorten(m_reader.model(), 100);
    }

    // A call that reached no model and cost nothing.
    Usage nothing() const { return Usage{m_model.m_settings.provider, model_name(), 0, 0, 0.0}; }

    // What the call used: the provider's own count, else an estimate of what it will bill.
    Usage spent() const {
        Usage usage{m_model.m_settings.provider, model_name(), m_prompt_estimate, 0, 0.0};
        if (m_reader.usage()) {
            usage.input_tokens = m_reader.usage()->prompt_tokens;
            usage.output_tokens = m_reader.usage()->completion_tokens;
        } else {
            std::int64_t written = static_cast<std::int64_t>(m_written_bytes);
            for (const auto& call : m_reader.tool_calls())
                written += static_cast<std::int64_t>(call.name.size() + call.arguments.size());
            usage.output_tokens = written == 0 ? 0 : std::max<std::int64_t>(1, written / 3);
        }
        usage.cost_usd = m_model.cost_of(usage.model, usage.input_tokens, usage.output_tokens);
        return usage;
    }

    ProviderModel& m_model;
    ChatTurn m_turn;
    std::shared_ptr<ReplySink> m_sink;
    HttpStreams::Request m_request;
    std::int64_t m_prompt_estimate;
    Remembering m_remember;

    std::mutex m_id_mutex;
    HttpStreams::Id m_id = 0;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_ended{false};
    int m_attempt = 0;
    // From here on, only the streams' thread (and settle, after the last of it).
    long m_status = 0;
    std::optional<long> m_retry_after;
    std::string m_error_body;
    SseReader m_sse;
    CompletionReader m_reader;
    KeyMask m_mask;
    ReplyOpening m_opening;
    std::string m_shown;
    std::string m_pending; // shown, not yet handed to the sink
    bool m_cut = false;    // the reply went over its limit
    std::size_t m_written_bytes = 0;
    std::size_t m_malformed = 0;
    std::string m_stream_error;
    // The answer is one JSON completion, not a stream: its body is read whole.
    bool m_whole = false;
    std::string m_whole_body;
    bool m_done = false;
    bool m_look_sent = false;
};

ProviderModel::ProviderModel(LlmOptions settings, db::Database& db, const Clock& clock,
                             DatabaseWork on_database, std::shared_ptr<RecordResolver> records)
    : m_settings(std::move(settings)), m_db(db), m_clock(clock), m_on_database(std::move(on_database)),
      m_records(std::move(records)) {}

std::string ProviderModel::for_log(std::string_view text) const {
    std::string out(text);
    if (!m_settings.key.empty())
        for (auto at = out.find(m_settings.key); at != std::string::npos; at = out.find(m_settings.key, at))
            out.replace(at, m_settings.key.size(), "[key]");
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    return shorten(out, LOG_LIMIT);
}

std::optional<double> ProviderModel::cost_of(const std::string& model, std::int64_t input,
                                             std::int64_t output) {
    if (input == 0 && output == 0)
        return 0.0;
    const ModelPrice* best = nullptr;
    for (const auto& price : m_settings.prices)
        for (const std::string& name : {model, m_settings.model})
            if (names_price(name, price.model) && (!best || price.model.size() > best->model.size()))
                best = &price;
    if (best) {
        double dollars = (static_cast<double>(input) * best->input_per_million +
                          static_cast<double>(output) * best->output_per_million) /
                         1e6;
        return std::round(dollars * 1e9) / 1e9;
    }
    if (m_settings.on_this_machine)
        return 0.0;
    std::lock_guard lock(m_warned_mutex);
    if (m_warned.insert("price:" + model).second)
        log_line("no price is set for the model " + model +
                 " (--llm-price): its calls are logged without a cost");
    return std::nullopt;
}

void ProviderModel::write(const ChatTurn& turn, std::shared_ptr<ReplySink> sink) {
    Usage nothing{m_settings.provider, m_settings.model, 0, 0, 0.0};
    ChatTurn asked = turn;
    Millis now = m_clock.now();
    auto offset = utc_offset_minutes(turn.timezone, now);
    if (!offset) {
        std::lock_guard lock(m_warned_mutex);
        if (m_warned.insert("zone:" + turn.timezone).second)
            log_line("the time zone " + shorten(turn.timezone, 64) +
                     " is not known here; Asia/Seoul is used");
        asked.timezone = "Asia/Seoul";
    }
    asked.today = day_key_of(now, offset.value_or(SEOUL_MINUTES));

    auto memories = load_memories(m_db, turn.caller.user_id);
    if (!memories)
        return sink->fail("reading the user's memories failed: " + memories.error().details, nothing);
    auto facts = m_records->facts(asked);
    if (!facts)
        return sink->fail("reading the user's records failed: " + facts.error().details, nothing);
    PromptInput input{asked, date_text(asked.today), {}, std::move(*facts)};
    for (const auto& memory : *memories)
        input.memories.push_back(memory.content);
    json body = request_body(m_settings.model, input);
    std::int64_t prompt_estimate = 0;
    for (const auto& message : body["messages"])
        prompt_estimate += estimate_tokens(message["content"].get_ref<const std::string&>()) + 4;
    // The definitions never change: their share is counted once.
    static const std::int64_t TOOLS_ESTIMATE = estimate_tokens(tool_definitions().dump());
    prompt_estimate += TOOLS_ESTIMATE;

    Remembering remember = m_records->remembering(asked);

    HttpStreams::Request request;
    request.url =
        m_settings.url.ends_with("/chat/completions") ? m_settings.url : m_settings.url + "/chat/completions";
    request.headers = {"Content-Type: application/json", "Accept: text/event-stream"};
    if (!m_settings.key.empty())
        request.headers.push_back("Authorization: Bearer " + m_settings.key);
    request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    request.idle_timeout_s = m_settings.timeout_s;
    request.deadline_s = m_settings.deadline_s;
    request.direct = m_settings.on_this_machine;

    auto reply =
        std::make_shared<Reply>(*this, std::move(asked), sink, std::move(request), prompt_estimate, remember);
    std::weak_ptr<Reply> weak = reply;
    sink->on_gone([weak] {
        if (auto alive = weak.lock())
            alive->cancel();
    });
    reply->start();
}

} // namespace neugeut::service::functions::provider
