/*
 * Strips the lead-in of a streamed reply and turns it into a look, working as a small state
 * machine over the text held so far. Start waits until the text is clearly a thinking block, a
 * look tag or plain words; Thinking discards up to the closing marker and returns to Start; Tag
 * waits for the bracket. Each way out settles the look first and then moves to Open, where later
 * pieces pass straight through. The caller feeds take() in arrival order and calls end() once,
 * since short text may still be held.
 */
#include "functions/chat/provider/reply_opening.hpp"

#include "functions/korean.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace neugeut::service::functions::provider {

namespace {

constexpr std::string_view THINK_OPEN = "<think>";
constexpr std::string_view THINK_CLOSE = "</think>";
constexpr std::string_view TAG_OPEN = "[look:";
// A tag longer than this is not a tag: it is shown as text.
constexpr std::size_t TAG_LIMIT = 48;

constexpr std::array<std::string_view, 7> CASUAL = {"default", "suspicious", "refuse",  "doomed",
                                                    "praise",  "nagging",    "sleeping"};
constexpr std::array<std::string_view, 3> SERIOUS = {"default", "praise", "worried"};

// Compares plain bytes, so no byte of a multi-byte UTF-8 character can match and Korean text is
// never cut.
bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

void trim_front(std::string& text) {
    auto first = std::find_if(text.begin(), text.end(), [](char c) { return !is_space(c); });
    text.erase(text.begin(), first);
}

// True while the text could still become the marker once more of it arrives.
bool could_become(std::string_view text, std::string_view marker) {
    // A complete marker gives false here and is left to starts_with_marker. "<t" keeps waiting,
    // while "<ta" can be released at once.
    return text.size() < marker.size() && marker.starts_with(lower_ascii(text));
}

bool starts_with_marker(std::string_view text, std::string_view marker) {
    return text.size() >= marker.size() && lower_ascii(text.substr(0, marker.size())) == marker;
}

// Lower-cases and splits the tag's inside, so "Casual / Praise" reads like "casual/praise". A lone
// "praise", which both modes have, becomes casual; a lone "worried" or three words give nothing.
std::optional<Look> parse_tag(std::string_view inner) {
    std::vector<std::string> words;
    std::string word;
    for (char c : lower_ascii(inner)) {
        if (c == '/' || c == ':' || c == ',' || is_space(c)) {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    if (words.size() == 2 && is_known_look(words[0], words[1]))
        return Look{words[0], words[1]};
    if (words.size() == 1) {
        // A mode alone, or an expression only the casual mode has.
        if (words[0] == "casual" || words[0] == "serious")
            return Look{words[0], "default"};
        if (is_known_look("casual", words[0]))
            return Look{"casual", words[0]};
    }
    return std::nullopt;
}

} // namespace

// The match is exact and in lower case, so callers lower the words first, as parse_tag does.
bool is_known_look(std::string_view mode, std::string_view expression) {
    if (mode == "casual")
        return std::find(CASUAL.begin(), CASUAL.end(), expression) != CASUAL.end();
    if (mode == "serious")
        return std::find(SERIOUS.begin(), SERIOUS.end(), expression) != SERIOUS.end();
    return false;
}

std::string ReplyOpening::decide_without_tag() {
    m_look = Look{};
    m_state = State::Open;
    std::string out = std::move(m_held);
    // A moved-from string has no promised content, so it is emptied explicitly.
    m_held.clear();
    return out;
}

std::string ReplyOpening::take(std::string_view piece) {
    if (m_state == State::Open) {
        if (!m_skip_space)
            return std::string(piece);
        std::string out(piece);
        trim_front(out);
        m_skip_space = out.empty();
        return out;
    }
    m_held.append(piece);
    // One piece can pass through several states: "<think>a</think>[look:serious]hi" runs from
    // Start to Open in a single call and answers "hi".
    for (;;) {
        switch (m_state) {
        case State::Start:
            trim_front(m_held);
            if (m_held.empty() || could_become(m_held, THINK_OPEN) || could_become(m_held, TAG_OPEN))
                return {};
            if (starts_with_marker(m_held, THINK_OPEN)) {
                m_held.erase(0, THINK_OPEN.size());
                m_state = State::Thinking;
                continue;
            }
            if (starts_with_marker(m_held, TAG_OPEN)) {
                m_state = State::Tag;
                continue;
            }
            return decide_without_tag();
        case State::Thinking: {
            // Thinking is never shown; only the tail that may hold a split closing tag is kept.
            auto close = m_held.find(THINK_CLOSE);
            if (close == std::string::npos) {
                // The search came first, so the eight bytes kept hold no whole marker, yet "</thi"
                // still meets its "nk>" in the next piece.
                if (m_held.size() > THINK_CLOSE.size())
                    m_held.erase(0, m_held.size() - THINK_CLOSE.size());
                return {};
            }
            m_held.erase(0, close + THINK_CLOSE.size());
            m_state = State::Start;
            continue;
        }
        case State::Tag: {
            auto close = m_held.find(']');
            if (close == std::string::npos || close > TAG_LIMIT) {
                if (close == std::string::npos && m_held.size() <= TAG_LIMIT)
                    return {};
                return decide_without_tag();
            }
            // For "[look:casual/praise]" the bracket is at 19 and the opening takes 6, so the
            // inside is the 13 characters from 6.
            std::string_view inner =
                std::string_view(m_held).substr(TAG_OPEN.size(), close - TAG_OPEN.size());
            auto look = parse_tag(inner);
            if (!look)
                m_rejected = std::string(inner);
            m_look = look.value_or(Look{});
            std::string rest = m_held.substr(close + 1);
            m_held.clear();
            m_state = State::Open;
            // The space after a tag may arrive in later pieces, so trimming stays on until
            // something visible comes.
            m_skip_space = true;
            return take(rest);
        }
        case State::Open:
            return {};
        }
    }
}

std::string ReplyOpening::end() {
    switch (m_state) {
    case State::Open:
        return {};
    // Thinking that was cut off is dropped, whereas an unfinished tag below is shown as text.
    case State::Thinking:
        m_held.clear();
        return decide_without_tag();
    case State::Start:
    case State::Tag:
        return decide_without_tag();
    }
    return {};
}

} // namespace neugeut::service::functions::provider
