/*
 * Holds the fixed Korean lines for small talk and the step from mood to look. talk_line() chooses
 * a text by topic and pairs it with a Mood; strongest() reduces the moods of two parts to one, and
 * look_for() turns a mood into the Look of the reply. No state is kept here, so variety comes only
 * from the variant the caller passes.
 */
#include "functions/chat/local/wording.hpp"

#include "clock.hpp"
#include "functions/chat/profile.hpp"
#include "functions/chat/records/lexicon.hpp"
#include "functions/chat/records/numbers.hpp"
#include "functions/chat/records/summaries.hpp"
#include "functions/korean.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace neugeut::service::functions {

// Each Mood has its own case, so the return after the switch is reached only by a value outside
// the enum. Praise and SeriousPraise share the second value and differ only in the first.
Look look_for(Mood mood) {
    switch (mood) {
    case Mood::Plain:
        return {"casual", "default"};
    case Mood::Sleepy:
        return {"casual", "sleeping"};
    case Mood::Suspicious:
        return {"casual", "suspicious"};
    case Mood::Refuse:
        return {"casual", "refuse"};
    case Mood::Praise:
        return {"casual", "praise"};
    case Mood::Serious:
        return {"serious", "default"};
    case Mood::SeriousPraise:
        return {"serious", "praise"};
    case Mood::Doomed:
        return {"casual", "doomed"};
    case Mood::Nagging:
        return {"casual", "nagging"};
    case Mood::Worried:
        return {"serious", "worried"};
    }
    return {};
}

// Strength is the order in which Mood declares its values, so reordering that enum changes which
// look wins. Praise (4) with Nagging (8) gives Nagging, and Plain (0) gives way to everything
// else.
Mood strongest(Mood a, Mood b) {
    return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

// Days are compared as key strings, so both arguments need the format add_days() produces.
// Anything but today and the two days before it, tomorrow included, is said as month and day.
std::string day_phrase(std::string_view day_key, std::string_view today) {
    if (day_key == today)
        return "오늘";
    if (day_key == add_days(today, -1))
        return "어제";
    if (day_key == add_days(today, -2))
        return "그제";
    return month_day(day_key);
}

TalkLine talk_line(const TalkIntent& talk, std::size_t variant, const std::optional<std::string>& nickname) {
    using T = TalkIntent::Topic;
    std::string call = vocative(nickname);
    // The space belongs to the lead, so without a nickname the line starts directly with its text.
    std::string lead = call.empty() ? "" : call + " ";
    // The remainder makes any variant valid: 5 with two lines gives 5 % 2 = 1, the second. An
    // empty list would divide by zero, so each topic needs at least one line.
    auto pick = [&](std::initializer_list<const char*> lines) {
        return std::string(*(lines.begin() + variant % lines.size()));
    };
    switch (talk.topic) {
    case T::Greeting:
        return {lead + pick({"왔어? 오늘은 뭐부터 적어 줄까. '점심 9천원'처럼 말하면 바로 가계부야",
                             "왔구나. 나는 방금까지 누워 있었어. 뭐 도와줄까?"}),
                Mood::Plain};
    case T::Idle:
        return {pick({"나? 이불 속에서 천장 무늬 세는 중… 너는 뭐 해?",
                      "누워서 광합성 중. 햇빛은 없지만 마음만은 식물이야"}),
                Mood::Sleepy};
    case T::Tired:
        return {lead +
                    pick({"요즘 많이 지쳤구나. 오늘은 꼭 해야 하는 일 하나만 하고 일찍 눕자. 물 한 잔 마시고 "
                          "10분만 눈 감고 있어 봐",
                          "피곤할 땐 버티는 게 답이 아니야. 오늘 저녁은 화면 끄고 30분 일찍 자 보자. 내가 "
                          "내일 아침에 다시 챙길게"}),
                Mood::Worried};
    case T::WorkoutIdea:
        return {
            pick({"오늘은 가볍게 스쿼트 3세트랑 푸시업 3세트만 하자. 끝나면 '스쿼트 3세트 했어'라고 말해 줘",
                  "걷기 30분부터 시작하자. 몸 풀리면 플랭크 1분 세 번. 기록은 내가 적어 줄게"}),
            Mood::Serious};
    case T::LateSnack:
        return {pick({"지금? …정 배고프면 바나나나 그릭요거트 하나만. 치킨은 내일 점심에 먹자",
                      "야식은 내일의 나한테 빚지는 거야. 따뜻한 우유 한 잔으로 타협하자"}),
                Mood::Nagging};
    case T::Thanks:
        return {pick({"헤헤 뭘 이런 걸로. 또 불러", "고맙긴. 나 칭찬받으면 더 누워 있고 싶어져"}),
                Mood::Praise};
    case T::GoodNight:
        return {lead +
                    pick({"잘 자. 나도 누울래… 아 난 원래 누워 있었지", "굿밤. 내일 아침에 리포트로 만나"}),
                Mood::Sleepy};
    case T::Bored:
        return {pick({"심심하면 웹툰 하나 보자. '오늘 뭐 봐?'라고 물어봐 줘",
                      "심심할 땐 가계부 정리가 최고… 농담이야. 산책 10분 어때?"}),
                Mood::Plain};
    case T::Broke:
        return {pick({"통장이 텅장이야? 이번 달 지출부터 같이 보자. '이번 달 얼마 썼어?'라고 물어봐",
                      "괜찮아, 월급날은 와. 그때까지 카페는 잠깐 쉬자"}),
                Mood::Doomed};
    // Also the answer read_clause() chooses for a blocked clause that names money.
    case T::Plan:
        return {"아직 안 쓴 돈은 안 적을게. 쓰고 나서 말해 주면 바로 적어 줄게", Mood::Plain};
    // A generic word stands in when no subject was read. The particle is attached after that
    // choice, so it fits whichever word is used.
    case T::UnkeptShare:
        return {
            "매매 기록은 코인이랑 미국 주식만 받아서, " +
                with_particle(talk.subject.empty() ? std::string("그 종목") : talk.subject, Particle::Topic) +
                " 못 넣어. 국내 주식은 매매 기록에 안 둬. 가계부 지출도 아니라서 아무것도 안 적었어",
            Mood::Serious};
    case T::AboutMe:
        return {pick({"나? 느긋이야. 네 하루를 느긋하게 같이 챙기는 비서. 가계부, 식단, 운동, 웹툰, 투자 "
                      "기록을 말로 "
                      "적어 줘",
                      "나는 느긋이. 누워 있는 걸 좋아하지만 기록은 꼼꼼하게 해"}),
                Mood::Plain};
    case T::Abilities:
        return {"말로 적어 주면 가계부(지출·수입·예산), 식단, 운동, 체중, 웹툰 목록, 코인·미국 주식 매매 "
                "기록에 넣어 "
                "줘. '이번 달 식비 얼마 썼어?', '비트코인 지금 얼마야?', '내일 뭐 있지?'처럼 물어봐도 돼",
                Mood::Plain};
    // Leaves the switch for the shared fallback below, which understand() relies on when no clause
    // gave an intent or a topic.
    case T::Unknown:
        break;
    }
    return {
        pick({"음… 그건 내가 잘 모르겠어. 대신 '점심 9천원', '식비 예산 40만원', '오늘 뭐 봐?' 같은 건 바로 "
              "해 줄 수 있어",
              "그 말은 내 머리로는 좀 어려워. 지출이나 웹툰, 운동 기록 같은 걸 말해 주면 적어 둘게"}),
        Mood::Suspicious};
}

} // namespace neugeut::service::functions
