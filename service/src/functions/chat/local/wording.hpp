#pragma once

// How the local 느긋이 says things: the day as said in a reply, the small-talk lines, and the look that
// goes with a reply. How records read (summaries, money, dates) is the record language's: summaries.hpp.

#include "functions/chat/records/intents.hpp"
#include "functions/chat/reply_model.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::functions {

// What a part of a reply feels like; the strongest mood of all parts gives the reply's look.
enum class Mood {
    Plain,
    Sleepy,
    Suspicious,
    Refuse,
    Praise,
    Serious,
    SeriousPraise,
    Doomed,
    Nagging,
    Worried
};
Look look_for(Mood mood);
Mood strongest(Mood a, Mood b);

// "오늘", "어제", "그제", else "12월 12일"
std::string day_phrase(std::string_view day_key, std::string_view today);

struct TalkLine {
    std::string text;
    Mood mood;
};
// One of a few lines for the topic; variant picks which, so replies do not always repeat.
TalkLine talk_line(const TalkIntent& talk, std::size_t variant, const std::optional<std::string>& nickname);

} // namespace neugeut::service::functions
