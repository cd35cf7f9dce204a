#pragma once

// What the model is sent for one turn: 느긋이's persona and tone for this user (nickname, the title the
// user gives 느긋이), today's date in the user's zone, what 느긋이 remembers about the user, the answers
// the user's own records give to the questions asked, the conversation's recent messages within a token
// budget, the message, and the tools.

#include "functions/chat/reply_model.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::functions::provider {

// Roughly what a tokenizer makes of the text: about one token per Hangul syllable or other non-ASCII
// character, about four ASCII characters per token. It errs on the high side for Korean, so a budget
// holds on the models people run.
std::int64_t estimate_tokens(std::string_view text);

// Earlier messages are sent newest first until this many (estimated) tokens; the rest are left out.
constexpr std::int64_t HISTORY_TOKENS = 1500;
// What 느긋이 remembers is sent up to this many tokens, the newest first.
constexpr std::int64_t MEMORY_TOKENS = 600;
// The reply's length: chat replies are short, and a runaway model must still end.
constexpr int MAX_REPLY_TOKENS = 1024;

struct PromptInput {
    const ChatTurn& turn;
    std::string today_text;            // "2026년 12월 15일 화요일"
    std::vector<std::string> memories; // newest first
    std::vector<std::string> facts;    // lines answering the message's questions from the user's records
};

// The system message.
std::string system_prompt(const PromptInput& input);
// The whole request body of a streamed chat completion.
nlohmann::json request_body(const std::string& model, const PromptInput& input);

} // namespace neugeut::service::functions::provider
