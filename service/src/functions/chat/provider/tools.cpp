/*
 * Describes the chat's tools to the model as JSON and turns each call it makes into an Intent or a
 * ToolProblem. read_tool_call parses the arguments, wraps them in Args and hands them to the
 * reader for that tool's name. A reader pulls its fields through Args, which notes the first thing
 * wrong instead of throwing, then checks ok() before it dereferences any required value. Names are
 * resolved against the catalogue, the category lists, the food table and the exercise table along
 * the way. Nothing is stored here: the result is a proposal for the caller.
 */
#include "functions/chat/provider/tools.hpp"

#include "clock.hpp"
#include "functions/chat/records/lexicon.hpp"
#include "functions/chat/records/numbers.hpp"
#include "functions/korean.hpp"
#include "functions/market/instrument_catalog.hpp"

#include <algorithm>
#include <cmath>

namespace neugeut::service::functions::provider {

namespace {

using json = nlohmann::json;

constexpr Millis DAY_MS = 86400000;
// Records reach back a year at most; anything older is more likely a misread than a memory.
constexpr Millis OLDEST_DAYS = 366;
// Upper bound for each amount read through won(); it is far inside what a double holds exactly, so
// rounding to a whole number loses nothing.
constexpr double MAX_WON = 1e9;

// The tool names, keys and enum values here are matched as plain strings by the readers below, so
// a change on one side needs the same change on the other. The schema only guides the model: the
// readers check types, choices and ranges again, and some are more lenient, such as meal(), which
// accepts a call without its "meal".
const char* const DEFINITIONS = R"json([
  {"type": "function", "function": {
    "name": "record_money",
    "description": "사용자가 쓴 돈(지출)이나 들어온 돈(수입)을 가계부 기록으로 제안한다. 이미 일어난 일만. 계획, 부정, 질문은 부르지 않는다. 금액이 여럿이면 금액마다 한 번씩 부른다.",
    "parameters": {"type": "object", "properties": {
      "kind": {"type": "string", "enum": ["expense", "income"]},
      "amount_krw": {"type": "integer", "description": "원 단위 정수, 1 이상"},
      "category": {"type": "string", "description": "지출: 식비, 카페·간식, 교통, 쇼핑, 생활, 주거·통신, 의료, 문화·여가, 경조사, 기타. 수입: 월급, 부수입, 용돈, 기타"},
      "memo": {"type": "string", "description": "무엇에 쓴 돈인지 짧게 (예: 점심, 택시)"},
      "day": {"type": "string", "description": "YYYY-MM-DD, 모르면 오늘"}
    }, "required": ["kind", "amount_krw"]}}},
  {"type": "function", "function": {
    "name": "set_budget",
    "description": "한 달 예산을 정하자고 제안한다. category를 비우면 전체 예산.",
    "parameters": {"type": "object", "properties": {
      "category": {"type": ["string", "null"], "description": "지출 분류 하나, 전체 예산이면 null"},
      "monthly_krw": {"type": "integer", "description": "한 달 예산, 원 단위 정수"}
    }, "required": ["monthly_krw"]}}},
  {"type": "function", "function": {
    "name": "save_webtoon",
    "description": "웹툰 목록에 새 웹툰을 넣거나, 이미 있는 웹툰의 요일이나 상태를 바꾸자고 제안한다. 새 웹툰은 요일이 있어야 한다.",
    "parameters": {"type": "object", "properties": {
      "title": {"type": "string"},
      "days": {"type": "array", "items": {"type": "string", "enum": ["mon", "tue", "wed", "thu", "fri", "sat", "sun"]}},
      "platform": {"type": "string", "enum": ["naver", "kakao", "kakaopage", "other"]},
      "status": {"type": "string", "enum": ["reading", "paused", "done"], "description": "보는 중, 쉬는 중, 완결·하차"}
    }, "required": ["title"]}}},
  {"type": "function", "function": {
    "name": "record_trade",
    "description": "코인이나 미국 주식을 사고판 기록(또는 원래 갖고 있던 것)을 매매 기록으로 제안한다.",
    "parameters": {"type": "object", "properties": {
      "instrument": {"type": "string", "description": "종목 이름이나 기호 (예: 비트코인, BTC, 테슬라, TSLA)"},
      "side": {"type": "string", "enum": ["buy", "sell", "initial"], "description": "initial은 원래 갖고 있던 것"},
      "quantity": {"type": "number", "description": "수량"},
      "price": {"type": "number", "description": "1개(1주) 가격"},
      "total": {"type": "number", "description": "가격 대신 말한 총액 (예: 10만원어치)"},
      "currency": {"type": "string", "enum": ["KRW", "USD"]},
      "day": {"type": "string", "description": "YYYY-MM-DD, 모르면 오늘"},
      "reason": {"type": "string", "description": "사용자가 말한 매매 이유"}
    }, "required": ["instrument", "side"]}}},
  {"type": "function", "function": {
    "name": "record_meal",
    "description": "먹은 식사를 식단 기록으로 제안한다. 이미 먹은 것만.",
    "parameters": {"type": "object", "properties": {
      "meal": {"type": "string", "enum": ["아침", "점심", "저녁", "야식", "간식", "식사"]},
      "name": {"type": "string", "description": "음식 이름"},
      "kcal": {"type": "number", "description": "대략의 열량, 모르면 비운다"},
      "protein_g": {"type": "number"}, "carbs_g": {"type": "number"}, "fat_g": {"type": "number"},
      "day": {"type": "string", "description": "YYYY-MM-DD, 모르면 오늘"}
    }, "required": ["meal", "name"]}}},
  {"type": "function", "function": {
    "name": "record_workout",
    "description": "한 운동을 운동 기록으로 제안한다.",
    "parameters": {"type": "object", "properties": {
      "parts": {"type": "array", "items": {"type": "object", "properties": {
        "exercise": {"type": "string", "description": "운동 이름 (예: 스쿼트, 벤치프레스, 러닝)"},
        "weight_kg": {"type": "number"}, "reps": {"type": "integer"}, "sets": {"type": "integer"},
        "minutes": {"type": "integer"}, "km": {"type": "number"}
      }, "required": ["exercise"]}},
      "day": {"type": "string", "description": "YYYY-MM-DD, 모르면 오늘"}
    }, "required": ["parts"]}}},
  {"type": "function", "function": {
    "name": "record_weight",
    "description": "잰 몸무게를 체중 기록으로 제안한다.",
    "parameters": {"type": "object", "properties": {
      "kg": {"type": "number"},
      "day": {"type": "string", "description": "YYYY-MM-DD, 모르면 오늘"}
    }, "required": ["kg"]}}},
  {"type": "function", "function": {
    "name": "remember",
    "description": "사용자에 대해 기억해 둘 사실(못 먹는 음식, 생일, 취향 등)을 남긴다.",
    "parameters": {"type": "object", "properties": {
      "content": {"type": "string", "description": "기억할 내용 한 문장"}
    }, "required": ["content"]}}},
  {"type": "function", "function": {
    "name": "delete_record",
    "description": "사용자가 지워 달라고 한 기록을 찾아 지우자고 제안한다. 방금 남긴 기록이면 target을 latest로.",
    "parameters": {"type": "object", "properties": {
      "target": {"type": "string", "enum": ["latest", "ledger", "webtoon", "memory", "trade", "budget", "meal", "workout", "weight"]},
      "words": {"type": "array", "items": {"type": "string"}, "description": "기록을 찾을 낱말 (예: 택시, 고수)"},
      "amount_krw": {"type": "integer"},
      "instrument": {"type": "string"},
      "category": {"type": ["string", "null"], "description": "예산을 지울 때 분류, 전체 예산이면 null"}
    }, "required": ["target"]}}}
])json";

// Reads one call's arguments; the first failed check is the call's problem.
class Args {
  public:
    // Keeps a reference to the object, which must outlive this reader; the day key is copied in.
    Args(const json& object, std::string today) : m_object(object), m_today(std::move(today)) {}

    const std::string& problem() const { return m_problem; }
    bool ok() const { return m_problem.empty(); }

    // Null and blank text count as absent, because models often fill an optional field with one of
    // them instead of leaving it out.
    bool has(const char* key) const {
        auto value = m_object.find(key);
        return value != m_object.end() && !value->is_null() &&
               !(value->is_string() && tidy(value->get<std::string>()).empty());
    }

    // An empty answer means either absent or refused; ok() tells the two apart. Length is measured
    // after tidying, so padding does not count against the limit.
    std::optional<std::string> text(const char* key, std::size_t max_length) {
        if (!has(key))
            return std::nullopt;
        // Indexing a const object with a key it lacks is undefined, so has() must come first.
        const json& value = m_object[key];
        if (!value.is_string())
            return refuse(key, "is not text");
        std::string text = tidy(value.get<std::string>());
        if (text_length(text) > max_length)
            return refuse(key, "is longer than " + std::to_string(max_length) + " characters");
        return text;
    }

    // Once ok() holds after this call, the value is present and may be dereferenced. Text of the
    // wrong type keeps its own reason instead of being called missing.
    std::optional<std::string> required_text(const char* key, std::size_t max_length) {
        auto value = text(key, max_length);
        if (!value && ok())
            refuse(key, "is missing");
        return value;
    }

    // The comparison is exact, so "Buy" is refused where "buy" is allowed. The refused word goes
    // into the reason, which shows what was sent.
    std::optional<std::string> choice(const char* key, std::initializer_list<std::string_view> allowed) {
        auto value = text(key, 40);
        if (value && std::find(allowed.begin(), allowed.end(), *value) == allowed.end())
            return refuse(key, "is not one of its choices: " + *value);
        return value;
    }

    // A number within bounds; money may also come as text such as "9천원" or "12,300".
    std::optional<double> number(const char* key, double low, double high) {
        if (!has(key))
            return std::nullopt;
        const json& value = m_object[key];
        double number = 0;
        if (value.is_number()) {
            number = value.get<double>();
        } else if (value.is_string()) {
            auto won = parse_won(value.get<std::string>());
            if (!won)
                return refuse(key, "is not a number");
            number = static_cast<double>(*won);
        } else {
            return refuse(key, "is not a number");
        }
        // Both bounds are inclusive. NaN would slip past the two comparisons, since each is false
        // for it, so finiteness is tested on its own.
        if (!std::isfinite(number) || number < low || number > high)
            return refuse(key, "is out of range");
        return number;
    }

    // The range is checked before rounding: 0.6 is refused for being under 1 rather than rounded
    // up to it, and 12300.6 becomes 12301.
    std::optional<long long> won(const char* key) {
        auto value = number(key, 1, MAX_WON);
        if (!value)
            return std::nullopt;
        return std::llround(*value);
    }

    // A day key no later than today and at most a year back; today when none is given.
    std::string day(const char* key = "day") {
        // A refused day still answers today, so callers always get a usable key and must look at
        // ok() to learn that it was refused.
        auto value = text(key, 20);
        if (!value)
            return m_today;
        Millis today = parse_instant(m_today).value_or(0);
        static const std::pair<std::string_view, int> WORDS[] = {
            {"오늘", 0}, {"today", 0}, {"어제", 1}, {"yesterday", 1}, {"그제", 2}, {"그저께", 2}};
        for (const auto& [word, back] : WORDS)
            if (*value == word)
                return day_key_of(today - back * DAY_MS);
        auto at = parse_instant(*value);
        // The length check keeps out instants that carry a time. Turning the instant back into a
        // key catches days that do not exist: a 30th of February either fails to parse or comes
        // back as another day, and both are refused.
        if (value->size() != 10 || !at || day_key_of(*at) != *value) {
            refuse(key, "is not a day (YYYY-MM-DD): " + *value);
            return m_today;
        }
        // Fixed-width year-month-day keys sort as text in the order of their days, so a string
        // comparison is enough. It relies on m_today having the same form.
        if (*value > m_today) {
            refuse(key, "is in the future: a plan records nothing");
            return m_today;
        }
        // Exactly 366 days back is still accepted and 367 is not. The product is 31,622,400,000
        // milliseconds, beyond 32 bits, so both factors are Millis.
        if (today - *at > OLDEST_DAYS * DAY_MS) {
            refuse(key, "is more than a year ago");
            return m_today;
        }
        return *value;
    }

    // Keeps the first reason and ignores later ones, so readers can go on reading fields after a
    // failure. Returning nullopt lets a function with any optional result refuse and leave in one
    // statement.
    std::nullopt_t refuse(const char* key, const std::string& why) {
        if (m_problem.empty())
            m_problem = std::string(key) + " " + why;
        return std::nullopt;
    }

    // For values that are lists, which the typed readers do not cover. An absent key gives a
    // shared null, so callers can test the type without checking for the key first; the content is
    // unchecked.
    const json& raw(const char* key) const {
        static const json NONE;
        auto value = m_object.find(key);
        return value == m_object.end() ? NONE : *value;
    }

  private:
    const json& m_object;
    std::string m_today;
    std::string m_problem;
};

const market::CatalogInstrument* instrument_named(std::string_view name) {
    std::string wanted = squeezed(name);
    // Without this, a blank name would match an entry whose name or alias is itself blank.
    if (wanted.empty())
        return nullptr;
    for (const auto& instrument : market::instrument_catalog()) {
        std::vector<std::string> names = {instrument.name_ko, instrument.symbol, instrument.name};
        names.insert(names.end(), instrument.aliases.begin(), instrument.aliases.end());
        // The whole name must match after both sides are squeezed; a part of a name is not enough.
        // When two entries share a name, the earlier one in the catalogue wins.
        for (const auto& n : names)
            if (squeezed(n) == wanted)
                return &instrument;
    }
    return nullptr;
}

// Never refuses: a category nobody can place ends as 기타, so a doubtful word does not cost the user
// the record. An exact name counts only if it belongs to the list for this kind.
std::string category_for(const std::string& kind, const std::optional<std::string>& said,
                         const std::optional<std::string>& memo) {
    const auto& list = kind == "income" ? income_categories() : expense_categories();
    if (said && std::find(list.begin(), list.end(), *said) != list.end())
        return *said;
    if (kind == "expense") {
        // The model's own word for it ("밥값", "커피"), else what the memo says, as the local writer reads
        // it: a dish counts as 식비.
        for (const auto& text : {said, memo}) {
            // All three lookups are tried on the model's category before the memo is looked at, so
            // the memo decides only when the category led nowhere.
            if (!text)
                continue;
            if (auto named = category_named(decode_utf8(*text)))
                return *named;
            if (auto hit = expense_category_in(decode_utf8(*text)))
                return hit->category;
            if (food_in(decode_utf8(*text)))
                return "식비";
        }
    } else {
        for (const auto& text : {said, memo})
            if (text)
                if (auto hit = income_category_in(decode_utf8(*text)))
                    return hit->category;
    }
    return "기타";
}

// Reads all its fields first and asks about missing ones last, so a malformed field is reported
// ahead of an absent one. With only "kind" given, the model is told that amount_krw is missing.
ToolReading money(Args& args) {
    auto kind = args.choice("kind", {"expense", "income"});
    auto amount = args.won("amount_krw");
    auto memo = args.text("memo", 40);
    auto category = args.text("category", 20);
    std::string day = args.day();
    if (!kind && args.ok())
        args.refuse("kind", "is missing");
    if (!amount && args.ok())
        args.refuse("amount_krw", "is missing");
    if (!args.ok())
        return ToolProblem{args.problem()};
    return Intent{LedgerIntent{*kind, *amount, category_for(*kind, category, memo), memo, day}};
}

ToolReading budget(Args& args) {
    auto amount = args.won("monthly_krw");
    auto category = args.text("category", 20);
    if (!amount && args.ok())
        args.refuse("monthly_krw", "is missing");
    // An unset category stands for the overall budget, so the words for "overall" are turned into
    // that before the list is searched.
    if (category && (*category == "전체" || *category == "overall"))
        category.reset();
    if (category) {
        const auto& list = expense_categories();
        if (std::find(list.begin(), list.end(), *category) == list.end()) {
            auto named = category_named(decode_utf8(*category));
            // Unlike money(), an unknown category is refused here: falling back to 기타 would put a
            // limit on a category the user did not name.
            if (!named)
                args.refuse("category", "is not a ledger category: " + *category);
            else
                category = *named;
        }
    }
    if (!args.ok())
        return ToolProblem{args.problem()};
    return Intent{BudgetIntent{category, *amount}};
}

ToolReading webtoon(Args& args) {
    WebtoonIntent webtoon;
    auto title = args.required_text("title", 60);
    webtoon.platform = args.choice("platform", {"naver", "kakao", "kakaopage", "other"});
    webtoon.status = args.choice("status", {"reading", "paused", "done"});
    const json& days = args.raw("days");
    if (!days.is_null()) {
        if (!days.is_array())
            return ToolProblem{"days is not a list"};
        // Walking the weekday keys instead of the model's list puts the days in a fixed order and
        // drops repeats: "fri, mon, fri" yields two days.
        for (const auto& key : weekday_keys())
            if (std::find(days.begin(), days.end(), json(key)) != days.end())
                webtoon.days.push_back(key);
        // The loop above passes over unknown entries silently, so this one refuses the call when
        // there are any; otherwise a misspelt day would just vanish from the proposal.
        for (const json& day : days)
            if (!day.is_string() || std::find(weekday_keys().begin(), weekday_keys().end(),
                                              day.get<std::string>()) == weekday_keys().end())
                return ToolProblem{"days holds something that is not a weekday"};
    }
    if (!args.ok())
        return ToolProblem{args.problem()};
    if (webtoon.days.empty() && !webtoon.status)
        return ToolProblem{"a webtoon needs its days or a status"};
    webtoon.title = *title;
    webtoon.said_webtoon = true;
    return Intent{webtoon};
}

ToolReading trade(Args& args, const std::string& today) {
    TradeIntent trade;
    auto name = args.required_text("instrument", 40);
    auto side = args.choice("side", {"buy", "sell", "initial"});
    // The tiny lower bound shuts out zero and negative amounts. Quantity, price and total may each
    // be absent, and the trade is then proposed without them.
    trade.quantity = args.number("quantity", 1e-8, 1e12);
    auto price = args.number("price", 1e-8, 1e12);
    auto total = args.number("total", 1e-8, 1e13);
    auto currency = args.choice("currency", {"KRW", "USD"});
    trade.reason = args.text("reason", 100);
    trade.day = args.day();
    if (!side && args.ok())
        args.refuse("side", "is missing");
    if (!args.ok())
        return ToolProblem{args.problem()};
    const auto* instrument = instrument_named(*name);
    if (!instrument)
        return ToolProblem{"instrument is not in the catalogue: " + *name};
    trade.instrument_id = instrument->id;
    trade.side = *side;
    // A unit price wins when both are given. A total of 100000 alone is kept as money 100000
    // marked Total; no unit price is worked out from it here.
    if (price) {
        trade.money = price;
        trade.price_meaning = PriceMeaning::PerUnit;
    } else if (total) {
        trade.money = total;
        trade.price_meaning = PriceMeaning::Total;
    }
    // A currency means something only beside an amount, so it stays unset without one. The model's
    // choice comes before the instrument's own currency.
    if (trade.money)
        trade.currency = currency.value_or(instrument->currency);
    // A day given explicitly as today looks the same as no day at all, because day() answers today
    // for both.
    trade.day_said = trade.day != today;
    return Intent{trade};
}

ToolReading meal(Args& args) {
    MealIntent meal;
    auto which = args.choice("meal", {"아침", "점심", "저녁", "야식", "간식", "식사"});
    auto name = args.required_text("name", 40);
    auto kcal = args.number("kcal", 0, 5000);
    // Braced values are evaluated from left to right, so when several are out of range the first
    // one listed is the one reported.
    Nutrition said{kcal.value_or(0), args.number("protein_g", 0, 500).value_or(0),
                   args.number("carbs_g", 0, 1000).value_or(0), args.number("fat_g", 0, 500).value_or(0)};
    meal.day = args.day();
    if (!args.ok())
        return ToolProblem{args.problem()};
    meal.meal = which.value_or("식사");
    meal.name = *name;
    // The model's figures count only together with kcal: 500 kcal and 20 g of protein give 500,
    // 20, 0, 0. Without kcal its other figures are dropped and the food table is asked by name; if
    // that finds nothing, the nutrition stays unset.
    if (kcal) {
        meal.nutrition = said;
    } else if (const Food* food = food_in(decode_utf8(*name))) {
        meal.nutrition = Nutrition{food->kcal, food->protein_g, food->carbs_g, food->fat_g};
    }
    return Intent{meal};
}

ToolReading workout(Args& args) {
    WorkoutIntent workout;
    workout.day = args.day();
    const json& parts = args.raw("parts");
    if (!parts.is_array() || parts.empty())
        return ToolProblem{"parts is not a list of exercises"};
    if (parts.size() > 20)
        return ToolProblem{"parts has more than 20 exercises"};
    for (const json& item : parts) {
        if (!item.is_object())
            return ToolProblem{"a part is not an object"};
        // A part has no day of its own, so this reader gets an empty today; day() must not be
        // called on it.
        Args part(item, {});
        auto name = part.required_text("exercise", 40);
        WorkoutPart p;
        // Zero stands for "not said" in these fields. The casts cut fractions off, so 10.9 reps
        // become 10.
        p.weight_kg = part.number("weight_kg", 0, 1000).value_or(0);
        p.reps = static_cast<int>(part.number("reps", 0, 10000).value_or(0));
        p.sets = static_cast<int>(part.number("sets", 0, 20).value_or(0));
        p.minutes = static_cast<int>(part.number("minutes", 0, 24 * 60).value_or(0));
        p.km = part.number("km", 0, 1000).value_or(0);
        if (!part.ok())
            return ToolProblem{"part " + part.problem()};
        auto hits = exercises_in(decode_utf8(*name));
        if (hits.empty())
            return ToolProblem{"exercise is not one the workout log knows: " + *name};
        // The first exercise found in the name is taken, and its id and label come from the table,
        // so the log does not depend on the model's wording.
        const Exercise& exercise = *hits.front().exercise;
        p.exercise_id = std::string(exercise.id);
        p.label = std::string(exercise.label);
        p.cardio = exercise.cardio;
        // Repetitions without a set count mean one set: ten squats become 1 set of 10. This has to
        // come before the next check, which does not look at repetitions and would refuse them.
        if (!p.cardio && p.reps > 0 && p.sets == 0)
            p.sets = 1;
        if (p.sets == 0 && p.minutes == 0 && p.km == 0 && p.weight_kg == 0)
            return ToolProblem{"part " + *name + " says nothing about how much was done"};
        workout.parts.push_back(std::move(p));
    }
    // A bad day is reported only when the parts were fine, because their problems return at once.
    // One bad part refuses the whole workout.
    if (!args.ok())
        return ToolProblem{args.problem()};
    return Intent{workout};
}

ToolReading weight(Args& args) {
    auto kg = args.number("kg", 20, 300);
    std::string day = args.day();
    if (!kg && args.ok())
        args.refuse("kg", "is missing");
    if (!args.ok())
        return ToolProblem{args.problem()};
    // Rounds to a tenth of a kilogram: 70.26 becomes 702.6, then 703, then 70.3.
    return Intent{WeightIntent{std::round(*kg * 10) / 10, day}};
}

// The remember value comes from the caller's context and not from the arguments, so the model has
// no say in it.
ToolReading remember(Args& args, const ToolContext& context) {
    auto content = args.required_text("content", 200);
    if (!args.ok())
        return ToolProblem{args.problem()};
    return Intent{RememberIntent{*content, context.remember}};
}

ToolReading forget(Args& args) {
    using T = ForgetIntent::Target;
    static const std::pair<std::string_view, T> TARGETS[] = {
        {"latest", T::Latest}, {"ledger", T::Ledger},   {"webtoon", T::Webtoon},
        {"memory", T::Memory}, {"trade", T::Trade},     {"budget", T::Budget},
        {"meal", T::Meal},     {"workout", T::Workout}, {"weight", T::Weight}};
    ForgetIntent forget;
    auto target = args.text("target", 20);
    // A missing target is not refused yet: the words or the amount may be enough to find the
    // record, which the last check decides.
    forget.target = T::Any;
    if (target) {
        auto found = std::find_if(std::begin(TARGETS), std::end(TARGETS),
                                  [&](const auto& t) { return t.first == *target; });
        if (found == std::end(TARGETS))
            return ToolProblem{"target is not one of its choices: " + *target};
        forget.target = found->second;
    }
    const json& words = args.raw("words");
    // Search words are only hints, so entries that are not text are skipped, those after the
    // eighth are ignored and long ones are shortened, all without a problem.
    if (words.is_array())
        for (const json& word : words)
            if (word.is_string() && !tidy(word.get<std::string>()).empty() && forget.words.size() < 8)
                forget.words.push_back(shorten(tidy(word.get<std::string>()), 30));
    if (args.has("amount_krw"))
        forget.amount_krw = args.won("amount_krw");
    if (auto name = args.text("instrument", 40)) {
        const auto* instrument = instrument_named(*name);
        if (!instrument)
            return ToolProblem{"instrument is not in the catalogue: " + *name};
        forget.instrument_id = instrument->id;
    }
    if (auto category = args.text("category", 20); category && *category != "전체")
        forget.category = category;
    if (!args.ok())
        return ToolProblem{args.problem()};
    // Without a target, an instrument or a category alone is not enough to go on. With a target
    // such as "latest", nothing more is required here.
    if (forget.target == T::Any && forget.words.empty() && !forget.amount_krw)
        return ToolProblem{"nothing says which record to delete"};
    return Intent{forget};
}

} // namespace

// Parsed once, on first use, and shared by reference afterwards. A syntax error in the text above
// would throw from here, not at build time.
const json& tool_definitions() {
    static const json definitions = json::parse(DEFINITIONS);
    return definitions;
}

// The third argument to parse turns exceptions off, so broken JSON comes back as a discarded value
// and becomes a problem like the others.
ToolReading read_tool_call(const ToolCall& call, const ToolContext& context) {
    // Some runtimes send no arguments at all for a call whose arguments are all optional.
    json arguments = call.arguments.empty() ? json::object() : json::parse(call.arguments, nullptr, false);
    if (arguments.is_discarded() || !arguments.is_object())
        return ToolProblem{call.name + ": the arguments are not a JSON object"};
    Args args(arguments, context.today);
    // Wrapping the dispatch in a lambda gives the readers' many returns one exit, where the tool's
    // name is added to a problem.
    ToolReading reading = [&]() -> ToolReading {
        if (call.name == "record_money")
            return money(args);
        if (call.name == "set_budget")
            return budget(args);
        if (call.name == "save_webtoon")
            return webtoon(args);
        if (call.name == "record_trade")
            return trade(args, context.today);
        if (call.name == "record_meal")
            return meal(args);
        if (call.name == "record_workout")
            return workout(args);
        if (call.name == "record_weight")
            return weight(args);
        if (call.name == "remember")
            return remember(args, context);
        if (call.name == "delete_record")
            return forget(args);
        return ToolProblem{"there is no tool of that name"};
    }();
    // A weight of 10 thus reads "record_weight: kg is out of range". The name is the model's own
    // text, so it is shortened, and an empty one gets a placeholder.
    if (auto* problem = std::get_if<ToolProblem>(&reading))
        problem->reason =
            (call.name.empty() ? std::string("(no name)") : shorten(call.name, 40)) + ": " + problem->reason;
    return reading;
}

} // namespace neugeut::service::functions::provider
