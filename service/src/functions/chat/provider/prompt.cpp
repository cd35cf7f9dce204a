/*
 * Builds the JSON body of a streamed chat completion for one turn. request_body puts the system
 * message first, then the recent history that fits its budget, then the user's new message, and
 * adds the tool definitions. system_prompt joins the persona, date, look and record rules with
 * memories and facts. Both budgets are measured with estimate_tokens, so changing that estimate
 * changes how much context is sent.
 */
#include "functions/chat/provider/prompt.hpp"

#include "functions/chat/profile.hpp"
#include "functions/chat/provider/tools.hpp"
#include "functions/korean.hpp"

namespace neugeut::service::functions::provider {

namespace {

using json = nlohmann::json;

std::string title_of(const std::string& honorific) {
    if (honorific == "hyung")
        return "느긋이형";
    if (honorific == "oppa")
        return "느긋이오빠";
    return "느긋이";
}

std::string persona(const ChatTurn& turn) {
    std::string text =
        "너는 '느긋살이' 앱의 비서 캐릭터 느긋이야. 느긋하고 다정하지만 돈과 건강 얘기에는 진지해져. "
        "항상 반말로, 짧게(보통 한두 문장, 길어도 네 문장) 말해. 이모지와 마크다운은 쓰지 마.\n";
    std::string title = title_of(turn.honorific);
    // The branches differ in the particle as well as the relationship: 형 ends in a consonant and
    // takes 이라고, 오빠 ends in a vowel and takes 라고.
    if (turn.honorific == "hyung")
        text += "사용자는 너를 '" + title + "'이라고 불러. 너는 사용자에게 편한 형 같은 사이야.\n";
    else if (turn.honorific == "oppa")
        text += "사용자는 너를 '" + title + "'라고 불러. 너는 사용자에게 편한 오빠 같은 사이야.\n";
    else
        text += "사용자는 너를 '느긋이'라고 불러. 너는 사용자와 편한 친구 같은 사이야.\n";
    // The nickname is dereferenced only when vocative gave a form of address, so a missing
    // nickname must yield an empty one.
    std::string call = vocative(turn.nickname);
    if (!call.empty())
        text += "사용자의 닉네임은 " + tidy(*turn.nickname) + "이고, 부를 때는 '" + call + "'라고 불러.\n";
    return text;
}

std::string look_rule() {
    return "답의 맨 앞에는 표정 태그를 꼭 하나 붙여: [look:모드/표정]. 모드는 평소에는 casual, 돈·건강·"
           "걱정거리처럼 진지한 얘기에는 serious야. casual 표정은 default, suspicious, refuse, doomed, "
           "praise, nagging, sleeping 중 하나, serious 표정은 default, praise, worried 중 하나야. "
           "예: [look:casual/praise] 잘했네!\n";
}

std::string record_rules(const ChatTurn& turn) {
    std::string text =
        "사용자가 이미 한 일(쓴 돈, 들어온 돈, 먹은 것, 한 운동, 잰 몸무게, 사고판 것), 예산, 웹툰, "
        "기억할 사실, 지울 기록을 말하면 알맞은 도구를 불러. 계획('내일 쓸 거야'), 부정('안 탔어'), "
        "질문에는 도구를 부르지 마. 금액은 원 단위 정수, 날짜는 YYYY-MM-DD로 넘겨.\n";
    // This only tells the model what to say about saving; nothing is saved here. The wording has
    // to match what really happens to a record in each mode.
    if (turn.autosave)
        text += "자동 저장이 켜져 있어: 식사, 가계부, 운동, 체중, 웹툰 기록은 도구를 부르면 바로 저장되고 "
                "10분 안에 되돌릴 수 있어. 예산, 매매, 기억, 삭제는 사용자가 답 아래 카드에서 눌러야 "
                "저장돼.\n";
    else
        text += "도구는 저장을 제안만 해: 사용자가 답 아래 카드에서 저장을 눌러야 기록돼. 그러니 "
                "'적어 둘까?'처럼 물어봐.\n";
    return text;
}

// Newest first up to the budget, then oldest first as the conversation went.
std::vector<const PastMessage*> recent_within_budget(const std::vector<PastMessage>& history) {
    std::vector<const PastMessage*> kept;
    std::int64_t used = 0;
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        used += estimate_tokens(it->content) + 4;
        // Stops at the first message that does not fit, so the kept history has no gaps. Estimates
        // of 600, 500 and 400 add up to 604, 1108 and 1512, so only the newest two stay under
        // 1500.
        if (used > HISTORY_TOKENS)
            break;
        kept.push_back(&*it);
    }
    return std::vector<const PastMessage*>(kept.rbegin(), kept.rend());
}

} // namespace

std::int64_t estimate_tokens(std::string_view text) {
    std::int64_t ascii = 0, other = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
            ++ascii;
        else if ((c & 0xC0) != 0x80)
            ++other; // the first byte of a multi-byte character
    }
    // ASCII is rounded up: "안녕 hi!" has two Hangul syllables and four ASCII characters, giving 2 +
    // 7 / 4 = 3. Empty text gives 0.
    return other + (ascii + 3) / 4;
}

std::string system_prompt(const PromptInput& input) {
    const ChatTurn& turn = input.turn;
    std::string text = persona(turn);
    text += "오늘은 " + input.today_text + "(" + turn.today + ")이야. 사용자의 시간대는 " + turn.timezone +
            "야.\n";
    text += look_rule();
    text += record_rules(turn);
    if (!input.memories.empty()) {
        text += "\n네가 사용자에 대해 기억하는 것:\n";
        std::int64_t used = 0;
        for (const auto& memory : input.memories) {
            used += estimate_tokens(memory) + 2;
            // Two memories of 300 tokens count as 302 and 604, so the second is left out. With the
            // newest first, the oldest are the ones dropped.
            if (used > MEMORY_TOKENS)
                break;
            text += "- " + memory + "\n";
        }
    }
    // Facts have no budget of their own. Without them the model is told it cannot see the records,
    // so that it does not invent numbers.
    if (!input.facts.empty()) {
        text += "\n사용자의 기록에서 찾은 답이야. 질문에는 이 숫자만 써서 네 말투로 답해:\n";
        for (const auto& fact : input.facts)
            text += "- " + fact + "\n";
    } else {
        text +=
            "\n너는 사용자의 가계부, 식단, 운동, 매매 기록을 직접 볼 수 없어. 기록에 대한 숫자는 지어내지 "
            "말고, 모르면 모른다고 해.\n";
    }
    return text;
}

json request_body(const std::string& model, const PromptInput& input) {
    json messages = json::array();
    messages.push_back(json{{"role", "system"}, {"content", system_prompt(input)}});
    for (const PastMessage* past : recent_within_budget(input.turn.history))
        messages.push_back(
            json{{"role", past->role == "assistant" ? "assistant" : "user"}, {"content", past->content}});
    messages.push_back(json{{"role", "user"}, {"content", input.turn.message}});
    // include_usage asks for the token counts in the stream, which ProviderModel::Reply prefers to
    // its own estimate when it works out the cost.
    return json{{"model", model},
                {"messages", std::move(messages)},
                {"tools", tool_definitions()},
                {"tool_choice", "auto"},
                {"stream", true},
                {"stream_options", {{"include_usage", true}}},
                {"max_tokens", MAX_REPLY_TOKENS}};
}

} // namespace neugeut::service::functions::provider
