// The pieces of the model provider that need no network: the event stream framing, the chunks of a
// streamed completion as llama.cpp's server, Ollama, vLLM and OpenAI send them, the reply's opening with
// its look tag, the checks on tool arguments, the time zone files, the prompt's budget, and the settings.

#include "functions/chat/provider/completion_reader.hpp"
#include "functions/chat/provider/key_mask.hpp"
#include "functions/chat/provider/prompt.hpp"
#include "functions/chat/provider/reply_opening.hpp"
#include "functions/chat/provider/sse_reader.hpp"
#include "functions/chat/provider/tools.hpp"
#include "functions/chat/provider/user_zone.hpp"
#include "options.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

using namespace neugeut::service;
using namespace neugeut::service::functions;
using namespace neugeut::service::functions::provider;
using nlohmann::json;

namespace {

// A Tuesday.
constexpr const char* TODAY = "2026-12-15";

// Uses a new reader for each call, as the reader carries unfinished lines between pushes. finish()
// hands over an event that the stream ended without a closing blank line.
std::vector<SseEvent> read_all(const std::vector<std::string>& pieces) {
    SseReader reader;
    std::vector<SseEvent> events;
    for (const auto& piece : pieces)
        EXPECT_TRUE(reader.push(piece, [&](const SseEvent& e) { events.push_back(e); }));
    if (auto last = reader.finish())
        events.push_back(*last);
    return events;
}

TEST(SseReader, FramesEventsWhereverTheBytesAreCut) {
    // Line ends of every kind, a comment, an event name, a data line split in two, a field without a
    // colon, and a last event with no blank line after it.
    const std::string stream = ": OPENROUTER PROCESSING\r\n\r\n"
                               "data: {\"a\":1}\r\n\r\n"
                               "event: error\ndata: first\ndata:second\n\n"
                               "data\rid: 7\r\rdata: [DONE]";
    // The comment and the blank line after it give no event. Two data lines join with a newline,
    // and one space after the colon is dropped. A bare data field gives an event with empty data,
    // the id line adds nothing, and [DONE] arrives only through finish().
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"", "{\"a\":1}"}, {"error", "first\nsecond"}, {"", ""}, {"", "[DONE]"}};
    // A fixed seed makes the cuts the same on every run, so a round that fails can be repeated.
    std::mt19937 random(19);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < stream.size();) {
            // Pieces of 1 to 7 bytes often part a carriage return from its line feed. The reader
            // must not then take the line feed for another, blank line, which would end an event
            // too early.
            std::size_t size = 1 + random() % 7;
            pieces.push_back(stream.substr(at, size));
            at += size;
        }
        auto events = read_all(pieces);
        ASSERT_EQ(events.size(), expected.size()) << "round " << round;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(events[i].name, expected[i].first);
            EXPECT_EQ(events[i].data, expected[i].second);
        }
    }
}

TEST(SseReader, RefusesALineOverTheLimit) {
    SseReader reader;
    // No line end is ever sent, so the refusal has to come from the length of the unfinished line
    // and cannot wait for it to be complete.
    std::string long_line(SseReader::LINE_LIMIT + 1, 'x');
    EXPECT_FALSE(reader.push("data: " + long_line, [](const SseEvent&) {}));
}

TEST(SseReader, RefusesAnEventSplitOverManyShortDataLinesPastTheLimit) {
    SseReader reader;
    // Each line takes 6 + 1000 + 1 = 1007 bytes, and none is followed by a blank line, so all of
    // them pile up in one event that never closes.
    std::string line = "data: " + std::string(1000, 'x') + "\n";
    std::size_t events = 0;
    bool whole = true;
    // The loop gives up at twice the limit, so a reader that never refuses fails the test and does
    // not loop forever.
    for (std::size_t sent = 0; whole && sent < 2 * SseReader::EVENT_LIMIT; sent += line.size())
        whole = reader.push(line, [&](const SseEvent&) { ++events; });
    EXPECT_FALSE(whole);
    EXPECT_EQ(events, 0u);
    // After a refusal the part gathered so far must not come out as if it were a whole event.
    EXPECT_FALSE(reader.finish());
    // An event just under the limit still reads.
    SseReader fine;
    // The two halves and the newline that joins them make L/2 + 1 + (L/2 - 2) = L - 1 bytes for an
    // even limit L, one byte under it.
    EXPECT_TRUE(fine.push("data: " + std::string(SseReader::EVENT_LIMIT / 2, 'a') +
                              "\ndata: " + std::string(SseReader::EVENT_LIMIT / 2 - 2, 'b') + "\n\n",
                          [&](const SseEvent& e) { events += e.data.size(); }));
    // The counter was 0 after the refused stream and has since gathered bytes of data in place of
    // events.
    EXPECT_EQ(events, SseReader::EVENT_LIMIT - 1);
}

TEST(KeyMask, TakesTheKeyOutWhereverThePiecesAreCut) {
    const std::string key = "sk-abc123";
    // The awkward cases are two keys back to back, a piece that breaks the match only at its ninth
    // character (4 where the key has 3), and a doubled s. In the last, the first s must be let go
    // while the second one opens the key.
    const struct {
        std::vector<std::string> pieces;
        std::string shown;
    } cases[] = {
        {{"키는 sk-abc123 이야"}, "키는 [key] 이야"},
        {{"키는 sk-", "abc", "123", " 이야"}, "키는 [key] 이야"},
        {{"sk-abc123sk-abc123"}, "[key][key]"},
        {{"sk-ab", "c12", "4 아님"}, "sk-abc124 아님"},
        {{"끝이 sk-abc12"}, "끝이 sk-abc12"},
        {{"ssk-abc123"}, "s[key]"},
    };
    for (const auto& c : cases) {
        // The mask keeps a possible start of the key between calls, so every case needs its own.
        KeyMask mask(key);
        std::string shown;
        for (const auto& piece : c.pieces)
            shown += mask.take(piece);
        // end() lets out what is still held: sk-abc12 is eight of the key's nine characters and
        // turns out to be plain text once the reply is over.
        shown += mask.end();
        EXPECT_EQ(shown, c.shown) << c.pieces.front();
    }
    // Text that cannot begin the key is never held back.
    KeyMask mask(key);
    EXPECT_EQ(mask.take("말해 볼게"), "말해 볼게");
    // The final s may open the key, so it waits for the next piece while the text before it goes
    // out.
    EXPECT_EQ(mask.take("말해 s"), "말해 ");
    // With no key set there is nothing to wait for, and text passes through unchanged.
    EXPECT_EQ(KeyMask("").take("sk-abc123"), "sk-abc123");
}

// What one run of chunks produced: the reply text joined together, and one step per chunk in the
// order they were fed.
struct Read {
    std::string text;
    std::vector<CompletionReader::Step> steps;
};

// The reader belongs to the caller, so its tool calls, usage and error can be looked at
// afterwards. Feeding does not stop at a Done or Malformed step; every chunk is read.
Read feed(CompletionReader& reader, const std::vector<std::string>& chunks) {
    Read read;
    for (const auto& chunk : chunks)
        read.steps.push_back(reader.read(chunk, [&](std::string_view piece) { read.text += piece; }));
    return read;
}

TEST(CompletionReader, OpenAiTextThenArgumentsSplitOverFiveChunksThenUsage) {
    CompletionReader reader;
    auto read = feed(
        reader,
        {R"({"id":"chatcmpl-1","object":"chat.completion.chunk","model":"gpt-4o-mini-2024-07-18","choices":[{"index":0,"delta":{"role":"assistant","content":"","refusal":null},"finish_reason":null}],"usage":null})",
         R"({"id":"chatcmpl-1","choices":[{"index":0,"delta":{"content":"점심 "},"finish_reason":null}],"usage":null})",
         R"({"id":"chatcmpl-1","choices":[{"index":0,"delta":{"content":"적어 둘까?"},"finish_reason":null}],"usage":null})",
         R"({"choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"id":"call_abc","type":"function","function":{"name":"record_money","arguments":""}}]},"finish_reason":null}]})",
         R"({"choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"function":{"arguments":"{\"ki"}}]},"finish_reason":null}]})",
         R"({"choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"function":{"arguments":"nd\":\"expense\","}}]},"finish_reason":null}]})",
         R"({"choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"function":{"arguments":"\"amount_krw\":"}}]},"finish_reason":null}]})",
         R"({"choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"function":{"arguments":"9000}"}}]},"finish_reason":null}]})",
         R"({"choices":[{"index":0,"delta":{},"finish_reason":"tool_calls"}],"usage":null})",
         R"({"id":"chatcmpl-1","choices":[],"usage":{"prompt_tokens":812,"completion_tokens":31,"total_tokens":843,"prompt_tokens_details":{"cached_tokens":0}}})",
         "[DONE]"});
    // The opening chunk carries empty content and the later ones tool calls or usage, so only two
    // pieces make up the text.
    EXPECT_EQ(read.text, "점심 적어 둘까?");
    EXPECT_EQ(read.steps.back(), CompletionReader::Step::Done);
    ASSERT_EQ(reader.tool_calls().size(), 1u);
    EXPECT_EQ(reader.tool_calls()[0].id, "call_abc");
    EXPECT_EQ(reader.tool_calls()[0].name, "record_money");
    // Only the first piece of the call has an id and a name; the others are tied to it by index 0.
    // Joined in order, {"ki, nd":"expense",, "amount_krw": and 9000} become valid JSON, though no
    // piece is valid alone.
    EXPECT_EQ(json::parse(reader.tool_calls()[0].arguments),
              (json{{"kind", "expense"}, {"amount_krw", 9000}}));
    EXPECT_EQ(reader.finish_reason(), "tool_calls");
    // The usage comes in a chunk whose choices array is empty, so it must be read without a
    // choice. Earlier chunks say "usage":null, which counts as none.
    ASSERT_TRUE(reader.usage());
    EXPECT_EQ(reader.usage()->prompt_tokens, 812);
    EXPECT_EQ(reader.usage()->completion_tokens, 31);
    // Only the first chunk names the model, so the reader has to keep it through the chunks that
    // leave it out.
    EXPECT_EQ(reader.model(), "gpt-4o-mini-2024-07-18");
}

TEST(CompletionReader, OllamaNumbersEveryCallOfABatchZero) {
    CompletionReader reader;
    feed(
        reader,
        {R"({"id":"chatcmpl-838","object":"chat.completion.chunk","model":"qwen3:8b","system_fingerprint":"fp_ollama","choices":[{"index":0,"delta":{"role":"assistant","content":"","tool_calls":[{"id":"call_1","index":0,"type":"function","function":{"name":"record_money","arguments":"{\"kind\":\"expense\",\"amount_krw\":4500}"}}]},"finish_reason":null}]})",
         R"({"id":"chatcmpl-838","object":"chat.completion.chunk","model":"qwen3:8b","system_fingerprint":"fp_ollama","choices":[{"index":0,"delta":{"role":"assistant","content":"","tool_calls":[{"id":"call_2","index":0,"type":"function","function":{"name":"record_money","arguments":"{\"kind\":\"expense\",\"amount_krw\":6000}"}}]},"finish_reason":null}]})",
         R"({"id":"chatcmpl-838","object":"chat.completion.chunk","model":"qwen3:8b","system_fingerprint":"fp_ollama","choices":[{"index":0,"delta":{"role":"assistant","content":""},"finish_reason":"tool_calls"}]})"});
    // Both calls carry index 0 and differ only by id, so a new id has to open a new call. Joined
    // by index alone, the two argument objects would run together into text that does not parse.
    ASSERT_EQ(reader.tool_calls().size(), 2u);
    EXPECT_EQ(reader.tool_calls()[0].id, "call_1");
    EXPECT_EQ(reader.tool_calls()[1].id, "call_2");
    EXPECT_EQ(json::parse(reader.tool_calls()[1].arguments)["amount_krw"], 6000);
}

TEST(CompletionReader, LlamaCppUsageInTheStoppingChunkAndErrorsInTheStream) {
    CompletionReader reader;
    auto read = feed(
        reader,
        {R"({"choices":[{"finish_reason":null,"index":0,"delta":{"role":"assistant","content":null}}],"created":1754523863,"id":"chatcmpl-X6u","model":"gemma","system_fingerprint":"b6097-9515c613","object":"chat.completion.chunk"})",
         R"({"choices":[{"finish_reason":null,"index":0,"delta":{"reasoning_content":"생각 중"}}],"object":"chat.completion.chunk"})",
         R"({"choices":[{"finish_reason":null,"index":0,"delta":{"content":"안녕"}}],"object":"chat.completion.chunk"})",
         R"({"choices":[{"finish_reason":"stop","index":0,"delta":{}}],"object":"chat.completion.chunk","usage":{"completion_tokens":247,"prompt_tokens":1085,"total_tokens":1332},"timings":{"prompt_n":1085,"predicted_n":247}})",
         "not json at all"});
    EXPECT_EQ(read.text, "안녕"); // thinking is not reply text
    EXPECT_EQ(reader.finish_reason(), "stop");
    // Here the counts share a chunk with the finish reason, unlike the separate last chunk in the
    // OpenAI stream, so both places must be read.
    EXPECT_EQ(reader.usage()->completion_tokens, 247);
    // A chunk that is not JSON is reported as a step and does not throw; what was read before it
    // remains available.
    EXPECT_EQ(read.steps.back(), CompletionReader::Step::Malformed);

    // An error may stand at the top of the chunk or inside a choice whose finish_reason is
    // "error". Either way the step is Failed and the provider's message is kept for the caller.
    const struct {
        const char* chunk;
        const char* error;
    } errors[] = {
        {R"({"error":{"object":"error","message":"max_tokens is too large","type":"BadRequestError","param":null,"code":400}})",
         "max_tokens is too large"},
        {R"({"error":{"code":500,"message":"Context size has been exceeded.","type":"exceed_context_size_error"}})",
         "Context size has been exceeded."},
        {R"({"id":"gen-1","choices":[{"index":0,"delta":{"content":""},"finish_reason":"error","error":{"code":429,"message":"Rate limit exceeded"}}]})",
         "Rate limit exceeded"},
    };
    for (const auto& e : errors) {
        CompletionReader failing;
        EXPECT_EQ(failing.read(e.chunk, [](std::string_view) {}), CompletionReader::Step::Failed) << e.chunk;
        EXPECT_EQ(failing.error(), e.error);
    }
}

TEST(CompletionReader, BoundsWhatAReplyHolds) {
    CompletionReader reader;
    // Every call has its own index and id, so none can be merged with another. The three beyond
    // the cap are left out but counted in dropped(), which lets a caller tell that the list is cut
    // short.
    for (std::size_t i = 0; i < CompletionReader::MAX_TOOL_CALLS + 3; ++i)
        reader.read(json{{"choices",
                          {{{"index", 0},
                            {"delta",
                             {{"tool_calls",
                               {{{"index", i},
                                 {"id", "c" + std::to_string(i)},
                                 {"function", {{"name", "remember"}, {"arguments", "{}"}}}}}}}}}}}}
                        .dump(),
                    [](std::string_view) {});
    EXPECT_EQ(reader.tool_calls().size(), CompletionReader::MAX_TOOL_CALLS);
    EXPECT_EQ(reader.dropped(), 3u);
}

TEST(ReplyOpening, ReadsTheLookTagAndShowsTheRest) {
    // A tag without a mode means casual, so look:nagging reads as casual and nagging. A pair that
    // does not fit falls back as a whole: serious/doomed becomes casual/default, not
    // serious/default. Blanks around the tag, letter case and a leading think block make no
    // difference.
    const struct {
        std::vector<std::string> pieces;
        const char* mode;
        const char* expression;
        const char* shown;
    } cases[] = {
        {{"[look:casual/praise] 잘했네!"}, "casual", "praise", "잘했네!"},
        {{"[lo", "ok:seri", "ous/worried]", "\n", "  돈 얘기는 진지하게"},
         "serious",
         "worried",
         "돈 얘기는 진지하게"},
        {{"  [LOOK: Serious / Praise ]좋아"}, "serious", "praise", "좋아"},
        {{"[look:nagging] 야식?"}, "casual", "nagging", "야식?"},
        {{"[look:serious/doomed] 흠"}, "casual", "default", "흠"}, // serious has no doomed
        {{"[look:happy/dance] 와"}, "casual", "default", "와"},    // unknown look
        {{"안녕, 민수야"}, "casual", "default", "안녕, 민수야"},   // no tag at all
        {{"<think>사용자가", " 인사했다</thi", "nk>\n[look:casual/sleeping]", "졸려"},
         "casual",
         "sleeping",
         "졸려"},
        {{"[링크] 이건 태그가 아니야"}, "casual", "default", "[링크] 이건 태그가 아니야"},
        {{"[look:", std::string(60, 'x') + " 끝"},
         "casual",
         "default",
         nullptr}, // never closed: shown as text
        {{"[look:casual/praise]"}, "casual", "praise", ""},
        {{"[lo"}, "casual", "default", "[lo"}, // the reply ended inside a would-be tag
    };
    for (const auto& c : cases) {
        // An opening decides once and remembers it, so each case starts a new one.
        ReplyOpening opening;
        std::string shown;
        for (const auto& piece : c.pieces) {
            // An empty result means the text so far could still be part of a tag. The first
            // visible text must come only after the look is settled, because whoever shows the
            // reply needs the look before the words.
            std::string out = opening.take(piece);
            if (!out.empty()) {
                EXPECT_TRUE(opening.look()) << "text before the look: " << c.pieces.front();
            }
            shown += out;
        }
        // The end of the reply settles what is still open: the held "[lo" comes out as text, and a
        // reply that never had a tag still gets the default look.
        shown += opening.end();
        ASSERT_TRUE(opening.look());
        EXPECT_EQ(opening.look()->mode, c.mode) << c.pieces.front();
        EXPECT_EQ(opening.look()->expression, c.expression) << c.pieces.front();
        // A null shown stands for both pieces unchanged, so only a case with at least two pieces
        // may use it.
        std::string expected = c.shown ? c.shown : c.pieces[0] + c.pieces[1];
        EXPECT_EQ(shown, expected) << c.pieces.front();
    }
}

// The arguments are turned back into text because a ToolCall carries them as the model wrote them,
// which takes the test through the parsing step too. The day is pinned to TODAY, so the checks on
// dates do not depend on when the tests run.
ToolReading read(const std::string& name, const json& arguments,
                 Remembering remember = Remembering::Offered) {
    return read_tool_call(ToolCall{"call_1", name, arguments.dump()}, ToolContext{TODAY, remember});
}

TEST(Tools, CheckedArgumentsBecomeTheLocalWritersIntents) {
    // std::get throws when the reading is a ToolProblem or another kind of intent, so a wrong
    // result ends the test at once.
    auto entry = std::get<LedgerIntent>(std::get<Intent>(
        read("record_money",
             {{"kind", "expense"}, {"amount_krw", 12300}, {"memo", "택시"}, {"day", "2026-12-14"}})));
    EXPECT_EQ(entry.amount_krw, 12300);
    EXPECT_EQ(entry.category, "교통"); // read from the memo, as the local writer would
    EXPECT_EQ(entry.occurred_on, "2026-12-14");
    auto text_amount = std::get<LedgerIntent>(std::get<Intent>(
        read("record_money", {{"kind", "income"}, {"amount_krw", "320만원"}, {"category", "월급"}})));
    // 만 is ten thousand, so 320만원 is 320 × 10,000 = 3,200,000 won. The call gave no day, and the
    // entry falls on today.
    EXPECT_EQ(text_amount.amount_krw, 3200000);
    EXPECT_EQ(text_amount.occurred_on, TODAY);

    auto trade = std::get<TradeIntent>(std::get<Intent>(
        read("record_trade", {{"instrument", "btc"}, {"side", "buy"}, {"quantity", 0.01}, {"price", 9e7}})));
    // The lower-case btc finds the instrument with id 1. The call names neither a currency nor
    // what the price means, so both are filled in: won, and the price of one unit.
    EXPECT_EQ(trade.instrument_id, 1);
    EXPECT_EQ(trade.price_meaning, PriceMeaning::PerUnit);
    EXPECT_EQ(trade.currency, "KRW");

    auto workout = std::get<WorkoutIntent>(std::get<Intent>(
        read("record_workout", {{"parts",
                                 {{{"exercise", "스쿼트"}, {"weight_kg", 60}, {"reps", 5}, {"sets", 5}},
                                  {{"exercise", "러닝"}, {"km", 5}}}}})));
    // The exercises are given by their Korean names and resolved to the log's own ids; the run is
    // known as cardio from the exercise, since the call does not say so.
    ASSERT_EQ(workout.parts.size(), 2u);
    EXPECT_EQ(workout.parts[0].exercise_id, "squat");
    EXPECT_TRUE(workout.parts[1].cardio);

    auto meal =
        std::get<MealIntent>(std::get<Intent>(read("record_meal", {{"meal", "점심"}, {"name", "김치찌개"}})));
    ASSERT_TRUE(meal.nutrition); // the local dish table's calories when the model gives none
    EXPECT_GT(meal.nutrition->kcal, 0);

    auto webtoon = std::get<WebtoonIntent>(
        std::get<Intent>(read("save_webtoon", {{"title", "화산귀환"}, {"days", {"sun", "wed", "wed"}}})));
    // The days sun, wed, wed come out as wed, sun: the repeat is dropped and the order follows a
    // week that ends on Sunday, whatever order the model used.
    EXPECT_EQ(webtoon.days, (std::vector<std::string>{"wed", "sun"}));

    // Whether a memory was asked for or only offered comes from the context the caller passes in.
    // The same arguments give either result, so the model cannot claim a request the user did not
    // make.
    EXPECT_EQ(std::get<RememberIntent>(std::get<Intent>(read("remember", {{"content", "고수 못 먹음"}}))).how,
              Remembering::Offered);
    EXPECT_EQ(std::get<RememberIntent>(
                  std::get<Intent>(read("remember", {{"content", "고수 못 먹음"}}, Remembering::Asked)))
                  .how,
              Remembering::Asked);

    auto forget = std::get<ForgetIntent>(std::get<Intent>(read("delete_record", {{"target", "latest"}})));
    EXPECT_EQ(forget.target, ForgetIntent::Target::Latest);
}

TEST(Tools, BadArgumentsBecomeNoRecord) {
    // The text in because is a part of the reason, not all of it. With today at 2026-12-15, the
    // 16th is one day ahead and 2024-01-01 is nearly three years back. February 30 has the right
    // form but is no date, so the calendar has to be checked and not only the pattern.
    const struct {
        const char* name;
        json arguments;
        const char* because;
    } cases[] = {
        {"record_money", {{"kind", "expense"}, {"amount_krw", -5000}}, "amount_krw is out of range"},
        {"record_money", {{"kind", "expense"}, {"amount_krw", 0}}, "amount_krw is out of range"},
        {"record_money", {{"kind", "expense"}, {"amount_krw", 1e12}}, "amount_krw is out of range"},
        {"record_money", {{"kind", "expense"}, {"amount_krw", "많이"}}, "amount_krw is not a number"},
        {"record_money", {{"kind", "refund"}, {"amount_krw", 5000}}, "kind is not one of its choices"},
        {"record_money", {{"amount_krw", 5000}}, "kind is missing"},
        {"record_money", {{"kind", "expense"}, {"amount_krw", 5000}, {"day", "2026-12-16"}}, "in the future"},
        {"record_money", {{"kind", "expense"}, {"amount_krw", 5000}, {"day", "2026-02-30"}}, "is not a day"},
        {"record_money",
         {{"kind", "expense"}, {"amount_krw", 5000}, {"day", "2024-01-01"}},
         "more than a year ago"},
        {"set_budget", {{"category", "외계인"}, {"monthly_krw", 100000}}, "not a ledger category"},
        {"save_webtoon", {{"title", "화산귀환"}}, "needs its days or a status"},
        {"save_webtoon", {{"title", "화산귀환"}, {"days", {"someday"}}}, "not a weekday"},
        {"record_trade",
         {{"instrument", "삼성전자"}, {"side", "buy"}, {"quantity", 1}},
         "not in the catalogue"},
        {"record_trade",
         {{"instrument", "BTC"}, {"side", "buy"}, {"quantity", -1}},
         "quantity is out of range"},
        {"record_workout",
         {{"parts", {{{"exercise", "공중제비"}, {"sets", 3}}}}},
         "not one the workout log knows"},
        {"record_weight", {{"kg", 7000}}, "kg is out of range"},
        {"remember", {{"content", std::string(300, 'a')}}, "longer than 200"},
        {"delete_record", {{"target", "everything"}}, "not one of its choices"},
        {"drop_tables", json::object(), "no tool of that name"},
    };
    for (const auto& c : cases) {
        auto reading = read(c.name, c.arguments);
        // This has to stop the test on failure, since the std::get below would throw on a reading
        // that holds an intent.
        ASSERT_TRUE(std::holds_alternative<ToolProblem>(reading)) << c.name << " " << c.arguments.dump();
        EXPECT_NE(std::get<ToolProblem>(reading).reason.find(c.because), std::string::npos)
            << std::get<ToolProblem>(reading).reason;
    }
    // The arguments break off inside a string, as when a reply is cut short. The read helper
    // cannot produce this, because dump() writes only whole JSON, so the call is built by hand.
    // The result must be a problem and not an exception.
    auto broken = read_tool_call(ToolCall{"call_1", "record_money", "{\"kind\":\"exp"},
                                 ToolContext{TODAY, Remembering::Offered});
    EXPECT_TRUE(std::holds_alternative<ToolProblem>(broken));
}

TEST(Tools, DefinitionsNameEveryTool) {
    std::vector<std::string> names;
    for (const auto& tool : tool_definitions())
        names.push_back(tool["function"]["name"]);
    // Comparing whole vectors also fixes the order and rules out extras, so adding a tool means
    // changing this list and the count of nine in the prompt test.
    EXPECT_EQ(names, (std::vector<std::string>{"record_money", "set_budget", "save_webtoon", "record_trade",
                                               "record_meal", "record_workout", "record_weight", "remember",
                                               "delete_record"}));
}

TEST(UserZone, OffsetsFromTheSystemZoneFiles) {
    // Two instants half a year apart show that the offset is looked up for the given moment and
    // not once for each zone.
    const Millis winter = *parse_instant("2026-01-15T12:00:00Z");
    const Millis summer = *parse_instant("2026-07-15T12:00:00Z");
    EXPECT_EQ(utc_offset_minutes("Asia/Seoul", winter), 540);
    // New York is five hours behind in winter, -5 × 60 = -300, and four in summer, -240. Seoul
    // keeps 9 × 60 = 540, and Kolkata's five and a half hours give 330, so whole hours would not
    // do.
    EXPECT_EQ(utc_offset_minutes("America/New_York", winter), -300);
    EXPECT_EQ(utc_offset_minutes("America/New_York", summer), -240);
    EXPECT_EQ(utc_offset_minutes("Asia/Kolkata", summer), 330);
    EXPECT_EQ(utc_offset_minutes("UTC", summer), 0);
    // A zone name leads to a file, so one that is empty, climbs out of the directory, is an
    // absolute path or ends in a newline must give no offset. The same goes for a well-formed name
    // that has no zone.
    for (const char* bad : {"", "../../etc/passwd", "/etc/localtime", "Asia/Nowhere", "Asia/Seoul\n"})
        EXPECT_FALSE(utc_offset_minutes(bad, winter)) << bad;
}

TEST(Prompt, SendsRecentMessagesWithinTheBudgetAndSaysWhoIsWho) {
    ChatTurn turn;
    turn.message = "오늘 뭐 먹지?";
    turn.nickname = "민수";
    turn.honorific = "hyung";
    turn.today = TODAY;
    // Twenty messages of about 300 letters alternate between user and assistant, each starting
    // with its number. By the estimate of four letters to a token, one costs around 75 tokens,
    // which together must exceed the history budget for the test to mean anything.
    for (int i = 0; i < 20; ++i)
        turn.history.push_back(
            PastMessage{i % 2 ? "assistant" : "user", std::to_string(i) + std::string(300, 'a')});
    // The newest message gets a text of its own, so the test can tell that it was the one kept.
    turn.history.back().content = std::string(30, 'z');
    PromptInput input{turn, "2026년 12월 15일 화요일", {"고수 못 먹음"}, {"이번 달 지출은 9,000원이야."}};
    json body = request_body("qwen3", input);
    EXPECT_EQ(body["stream"], true);
    EXPECT_EQ(body["stream_options"]["include_usage"], true);
    EXPECT_EQ(body["tools"].size(), 9u);
    const json& messages = body["messages"];
    std::string system = messages.front()["content"];
    // The system text must carry the name the assistant goes by for this honorific, the nickname
    // with its calling ending, the date, the remembered fact, the looked-up figure and the rule
    // for the look tag.
    for (const char* said :
         {"느긋이형", "민수야", "2026-12-15", "고수 못 먹음", "이번 달 지출은 9,000원이야.", "[look:"})
        EXPECT_NE(system.find(said), std::string::npos) << said;
    EXPECT_EQ(messages.back(), (json{{"role", "user"}, {"content", "오늘 뭐 먹지?"}}));
    // The newest history comes whole, oldest first, and the budget leaves the oldest out.
    std::int64_t used = 0;
    // The first message is the system text and the last is the new question; neither counts
    // against the history budget, so the sum skips both.
    for (std::size_t i = 1; i + 1 < messages.size(); ++i)
        used += estimate_tokens(messages[i]["content"].get<std::string>());
    EXPECT_LE(used, HISTORY_TOKENS);
    // With nothing left out there would be 1 + 20 + 1 = 22 messages, so fewer proves that the
    // budget cut some.
    EXPECT_LT(messages.size(), 22u);
    EXPECT_EQ(messages[messages.size() - 2]["content"], std::string(30, 'z'));
    // The estimate counts a Hangul syllable as one token and four ASCII letters as one, so three
    // syllables give 3 and eight letters give 2.
    EXPECT_EQ(estimate_tokens("가나다"), 3);
    EXPECT_EQ(estimate_tokens("abcdefgh"), 2);
}

class LlmOptionsTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Environment variables belong to the whole process, so one left set would change what the
        // next test parses.
        for (const char* name :
             {"NEUGEUT_LLM_KEY", "NEUGEUT_LLM_URL", "NEUGEUT_LLM_MODEL", "NEUGEUT_LLM_PRICES"})
            unsetenv(name);
        std::filesystem::remove_all(m_dir);
    }
    // The mode is set by chmod after writing, because the mode of a newly created file depends on
    // the umask. The counter gives every file its own name, so the table of refusals can hold
    // several at once.
    std::string key_file(const std::string& text, mode_t mode) {
        std::filesystem::create_directories(m_dir);
        std::string path = m_dir + "/key" + std::to_string(++m_files);
        std::ofstream(path) << text;
        chmod(path.c_str(), mode);
        return path;
    }
    neugeut::Result<Options> parse(std::vector<std::string> args) { return parse_options(args); }
    std::string m_dir = (std::filesystem::temp_directory_path() / "neugeut-llm-options-test").string();
    int m_files = 0;
};

TEST_F(LlmOptionsTest, ReadsTheProviderAndItsKeyButNeverFromTheCommandLine) {
    setenv("NEUGEUT_LLM_KEY", "sk-from-env", 1);
    auto hosted = parse({"--llm-url", "https://api.upstage.ai/v1/", "--llm-model", "solar-pro2",
                         "--llm-price", "solar-pro2=0.25:1.5", "--llm-price", "solar-mini=0.15:0.15"});
    ASSERT_TRUE(hosted) << hosted.error().message;
    // The slash at the end is removed, so a path can be added to the URL without doubling it.
    EXPECT_EQ(hosted->llm.url, "https://api.upstage.ai/v1");
    // No option names the provider; it is worked out from the URL, which gives solar for this host
    // and local-llm for the loopback address below.
    EXPECT_EQ(hosted->llm.provider, "solar");
    EXPECT_EQ(hosted->llm.key, "sk-from-env");
    EXPECT_FALSE(hosted->llm.on_this_machine);
    ASSERT_EQ(hosted->llm.prices.size(), 2u);
    // A price reads model=input:output, so solar-pro2=0.25:1.5 has 1.5 for the output.
    EXPECT_DOUBLE_EQ(hosted->llm.prices[0].output_per_million, 1.5);

    auto local = parse({"--llm-url", "http://127.0.0.1:11434/v1", "--llm-model", "qwen3:8b", "--llm-key-file",
                        key_file("sk-from-file\n", 0600)});
    ASSERT_TRUE(local) << local.error().message;
    // The variable from the start of the test is still set, so this also shows that a key file
    // wins over the environment. The newline that ends the file is not part of the key.
    EXPECT_EQ(local->llm.key, "sk-from-file");
    EXPECT_EQ(local->llm.provider, "local-llm");
    EXPECT_TRUE(local->llm.on_this_machine);
    // The key alone, still in the environment here, does not switch the provider on.
    EXPECT_FALSE(parse({})->llm.enabled());

    // Plain http is accepted only for this machine, so a private network address is refused, as is
    // a host name that merely begins with 127.0.0.1. The URL and the model need each other. A
    // price must have both halves, and a key file must exist, be closed to other users and hold
    // more than a line end.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {
        {{"--llm-url", "http://192.168.0.10:8080/v1", "--llm-model", "m"}, "https"},
        {{"--llm-url", "http://127.0.0.1.evil.example/v1", "--llm-model", "m"}, "https"},
        {{"--llm-url", "ftp://127.0.0.1/v1", "--llm-model", "m"}, "http:// 또는 https://"},
        {{"--llm-url", "https://user:pw@api.openai.com/v1", "--llm-model", "m"}, "http:// 또는 https://"},
        {{"--llm-url", "https://api.openai.com/v1"}, "--llm-model"},
        {{"--llm-model", "m"}, "--llm-url"},
        {{"--llm-url", "https://api.openai.com/v1", "--llm-model", "m", "--llm-price", "m=0.1"},
         "--llm-price"},
        {{"--llm-url", "https://api.openai.com/v1", "--llm-model", "m", "--llm-price", "m=-1:2"}, "0 이상"},
        {{"--llm-url", "https://api.openai.com/v1", "--llm-model", "m", "--llm-timeout-s", "0"}, "1부터 600"},
        {{"--llm-url", "https://api.openai.com/v1", "--llm-model", "m", "--llm-key-file", "/nonexistent/key"},
         "찾지 못했어요"},
        {{"--llm-url", "https://api.openai.com/v1", "--llm-model", "m", "--llm-key-file",
          key_file("sk", 0644)},
         "chmod 600"},
        {{"--llm-url", "https://api.openai.com/v1", "--llm-model", "m", "--llm-key-file",
          key_file("\n", 0600)},
         "비어 있어요"},
        {{"--llm-key", "sk-secret-value"}, "명령줄로 받지 않아요"},
    };
    for (const auto& r : refused) {
        auto options = parse(r.args);
        ASSERT_FALSE(options) << r.args.front();
        EXPECT_NE(options.error().message.find(r.says), std::string::npos) << options.error().message;
        // The refusal of a key on the command line must not repeat it, since error messages tend
        // to end up in logs.
        EXPECT_EQ(options.error().message.find("sk-secret-value"), std::string::npos);
    }
}

TEST_F(LlmOptionsTest, TheEnvironmentServesAServiceStartedWithFixedOptions) {
    setenv("NEUGEUT_LLM_URL", "http://localhost:8080/v1", 1);
    setenv("NEUGEUT_LLM_MODEL", "qwen3", 1);
    setenv("NEUGEUT_LLM_PRICES", "qwen3=0.1:0.2,gemma3=0:0", 1);
    auto options = parse({"--port", "0"});
    ASSERT_TRUE(options) << options.error().message;
    EXPECT_TRUE(options->llm.enabled());
    EXPECT_EQ(options->llm.model, "qwen3");
    EXPECT_EQ(options->llm.prices.size(), 2u);
    // The command line goes before the environment: the model changes, while the URL, not given
    // here, still comes from its variable. Prices are replaced as a list and not merged, so one
    // remains where the environment named two.
    auto given = parse({"--llm-model", "gemma3", "--llm-price", "gemma3=1:1"});
    ASSERT_TRUE(given) << given.error().message;
    EXPECT_EQ(given->llm.model, "gemma3");
    ASSERT_EQ(given->llm.prices.size(), 1u);
    EXPECT_EQ(given->llm.prices[0].model, "gemma3");
    // A malformed price list in the environment fails the whole parse, even with no options given,
    // so the mistake is not passed over in silence.
    setenv("NEUGEUT_LLM_PRICES", "qwen3", 1);
    EXPECT_FALSE(parse({}));
}

TEST(Loopback, OnlyThisMachinesAddresses) {
    for (const char* host : {"localhost", "127.0.0.1", "127.1.2.3", "::1"})
        EXPECT_TRUE(is_loopback_host(host)) << host;
    for (const char* host :
         {"127.0.0.1.nip.io", "128.0.0.1", "127.0.0", "127.0.0.256", "0.0.0.0", "example.com", ""})
        EXPECT_FALSE(is_loopback_host(host)) << host;
}

} // namespace
