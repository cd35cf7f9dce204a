/*
 * Builds Korean chat replies from the user's own records and fixed sentence patterns.
 * answer_question picks a helper by topic; the helper loads rows through the context's database,
 * totals or filters them, and returns a ReplyPart with a line and a mood. answer_talk starts from
 * a ready-made line and replaces it where recent workouts or today's meals say something more
 * specific. budget_remark stands apart: it weighs spending that is just being added against the
 * budgets and may return nothing. A failed load ends the reply early and reaches the caller as an
 * error.
 */
#include "functions/chat/local/answers.hpp"

#include "clock.hpp"
#include "functions/chat/records/lexicon.hpp"
#include "functions/chat/records/numbers.hpp"
#include "functions/chat/records/summaries.hpp"
#include "functions/korean.hpp"
#include "functions/market/instrument_catalog.hpp"
#include "functions/market/market.hpp"
#include "functions/market/market_samples.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace neugeut::service::functions {

namespace {

constexpr int SEOUL_OFFSET_MINUTES = 9 * 60;

// Rounds half up to a whole percent: 1 of 8 is 12.5, plus 0.5 and floored gives 13. A budget of
// zero or less gives 0, which avoids the division. The result can exceed 100.
long long used_percent(long long spent, long long budget) {
    if (budget <= 0)
        return 0;
    return static_cast<long long>(
        std::floor(static_cast<double>(spent) * 100.0 / static_cast<double>(budget) + 0.5));
}

std::string period_label(const UserContext& context, Period period, std::string_view day) {
    if (period == Period::Day)
        return day_phrase(day, context.today);
    if (period == Period::Week)
        return "이번 주";
    return "이번 달";
}

// Day keys with both ends included, which is why a single day can serve as its own from and to.
struct Range {
    std::string from, to;
};

// The day argument matters for Period::Day alone; week and month are worked out from
// context.today. A week runs from its Monday to today, and a month is the ledger month that begins
// on the profile's month_start, so it need not match the calendar month.
Range range_of(const UserContext& context, Period period, const std::string& day) {
    if (period == Period::Day)
        return {day, day};
    if (period == Period::Week)
        return {monday_of(context.today), context.today};
    auto month = ledger_period(context.today, context.profile.month_start);
    return {month.from, month.to};
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const auto& item : items) {
        // The separator waits until there is text before it, so the result has none in front and
        // an empty list gives an empty string.
        if (!out.empty())
            out += separator;
        out += item;
    }
    return out;
}

// Narrow questions are settled first: income, then one category, then a period without expenses,
// and last the full summary. Each of these branches returns by itself, so a budget sentence added
// to one does not show up in the others.
ApiResult<ReplyPart> spending_answer(const UserContext& context, const QuestionIntent& q, bool income) {
    Range range = range_of(context, q.period, q.day);
    Spending spending = NEUGEUT_TRY(spending_between(context.db, context.user, range.from, range.to));
    std::string label = period_label(context, q.period, q.day);
    ReplyPart part;
    part.mood = Mood::Serious;
    if (income) {
        part.line = spending.income > 0 ? label + " 수입은 " + won_text(spending.income) + "이야"
                                        : with_particle(label, Particle::Topic) + " 아직 수입 기록이 없어";
        return part;
    }
    if (q.category) {
        // by_category need not contain the asked category; the amount then stays 0 and the reply
        // says nothing was spent.
        long long spent = 0;
        for (const auto& c : spending.by_category)
            if (c.category == *q.category)
                spent = c.amount;
        part.line = spent > 0 ? label + " " + *q.category + " 지출은 " + won_text(spent) + "이야"
                              : label + " " + *q.category + " 지출은 아직 없어";
        // Budgets are monthly amounts, so a day's or week's spending is not held against them.
        // q.category is set on this path, which means the overall budget, having no category,
        // cannot match. With 400,000 budgeted and 430,000 spent, the line says 30,000 over.
        if (q.period == Period::Month)
            for (const auto& budget : NEUGEUT_TRY(load_budgets(context.db, context.user)))
                if (budget.category == q.category)
                    part.line +=
                        ". 예산 " + won_text(budget.monthly_krw) + " 중 " +
                        (budget.monthly_krw >= spent ? won_text(budget.monthly_krw - spent) + " 남았어"
                                                     : won_text(spent - budget.monthly_krw) + " 넘었어");
        return part;
    }
    if (spending.expense == 0) {
        part.line = with_particle(label, Particle::Topic) + " 아직 지출 기록이 없어. 잘 참았네";
        part.mood = Mood::Praise;
        return part;
    }
    part.line = label + " 지출은 " + won_text(spending.expense) + "이야.";
    std::vector<std::string> top;
    // Takes up to three entries in the order spending_between returned them. The sentence presents
    // two or more as a ranking, so it relies on that order being largest first.
    for (std::size_t i = 0; i < spending.by_category.size() && i < 3; ++i)
        top.push_back(spending.by_category[i].category + " " + won_text(spending.by_category[i].amount));
    part.line += " " + joined(top, " · ") + (top.size() > 1 ? " 순이야." : "이야.");
    if (q.period == Period::Month) {
        auto budgets = NEUGEUT_TRY(load_budgets(context.db, context.user));
        // A budget without a category is the overall one. Spending exactly the budget takes the
        // else branch and reads as 100% used with 0 left; one won more switches to the overspent
        // wording and the nagging mood.
        for (const auto& budget : budgets)
            if (!budget.category) {
                long long pct = used_percent(spending.expense, budget.monthly_krw);
                if (spending.expense > budget.monthly_krw) {
                    part.line += "\n예산 " + won_text(budget.monthly_krw) + "보다 " +
                                 won_text(spending.expense - budget.monthly_krw) + " 더 썼어 (" +
                                 std::to_string(pct) + "%). 남은 날은 진짜 아껴 보자";
                    part.mood = Mood::Nagging;
                } else {
                    part.line += "\n예산 " + won_text(budget.monthly_krw) + " 중 " + std::to_string(pct) +
                                 "% 썼고 " + won_text(budget.monthly_krw - spending.expense) + " 남았어";
                }
            }
    }
    return part;
}

// Lists every loaded budget with its use in the current ledger month. The spending is loaded once
// and shared by all lines, and without budgets the function returns before that query.
ApiResult<ReplyPart> budget_answer(const UserContext& context) {
    auto budgets = NEUGEUT_TRY(load_budgets(context.db, context.user));
    ReplyPart part;
    part.mood = Mood::Serious;
    if (budgets.empty()) {
        part.line = "아직 예산이 없어. '한 달 예산 150만원'이나 '식비 예산 40만원'처럼 말해 주면 잡아 둘게";
        return part;
    }
    auto month = ledger_period(context.today, context.profile.month_start);
    Spending spending = NEUGEUT_TRY(spending_between(context.db, context.user, month.from, month.to));
    // The overall budget first, then the categories in the ledger's order.
    auto rank = [](const Budget& b) {
        if (!b.category)
            return -1;
        const auto& order = expense_categories();
        auto found = std::find(order.begin(), order.end(), *b.category);
        return found == order.end() ? -1 : static_cast<int>(found - order.begin());
    };
    // The stable sort keeps budgets of equal rank in the order they were loaded.
    std::stable_sort(budgets.begin(), budgets.end(),
                     [&](const Budget& a, const Budget& b) { return rank(a) < rank(b); });
    std::vector<std::string> lines;
    for (const auto& budget : budgets) {
        long long spent = 0;
        if (!budget.category)
            spent = spending.expense;
        else
            for (const auto& c : spending.by_category)
                if (c.category == *budget.category)
                    spent = c.amount;
        // Negative when overspent, so the sign picks the wording and is flipped for display. A
        // budget of 400,000 with 430,000 spent leaves -30,000, shown as 30,000 over and 108%
        // (107.5 rounded up).
        long long left = budget.monthly_krw - spent;
        std::string name = budget.category ? *budget.category : "전체";
        std::string line =
            "· " + name + ": " + won_text(budget.monthly_krw) + " 중 " + won_text(spent) + " 썼어 · ";
        line += left >= 0 ? won_text(left) + " 남음" : won_text(-left) + " 넘음";
        line += " (" + std::to_string(used_percent(spent, budget.monthly_krw)) + "%)";
        // A single overspent budget sets the mood for the whole reply, and later budgets within
        // their limit do not reset it.
        if (left < 0)
            part.mood = Mood::Nagging;
        lines.push_back(line);
    }
    part.line = "이번 달 예산은 이래.\n" + joined(lines, "\n");
    return part;
}

// Separates two kinds of nothing: an empty list asks the user to add webtoons, while a list
// without a match for that weekday gets the sleepy reply. Entries whose status is not "reading"
// are left out even if the day fits.
ApiResult<ReplyPart> webtoon_answer(const UserContext& context, const QuestionIntent& q) {
    auto list = NEUGEUT_TRY(load_webtoons(context.db, context.user));
    ReplyPart part;
    if (list.empty()) {
        part.line = "아직 웹툰 목록이 비어 있어. '화산귀환 수요일 일요일에 올라와'처럼 말해 주면 넣어 둘게";
        return part;
    }
    std::string key = weekday_key_of(q.day);
    std::vector<std::string> titles;
    for (const auto& w : list)
        if (w.status == "reading" && std::find(w.days.begin(), w.days.end(), key) != w.days.end())
            titles.push_back(w.title);
    std::sort(titles.begin(), titles.end());
    std::string label = q.day == context.today                ? "오늘(" + weekday_label(key) + ")"
                        : q.day == add_days(context.today, 1) ? "내일(" + weekday_label(key) + ")"
                                                              : weekday_label(key) + "요일에";
    if (titles.empty()) {
        part.line =
            with_particle(label, Particle::Topic) + " 올라오는 웹툰이 없네. 밀린 거 정주행하는 날이다";
        part.mood = Mood::Sleepy;
        return part;
    }
    // A Korean particle changes form with the sound before it, so it is attached to the title that
    // ends the sentence. This has to follow the sort, or the ending could land in the middle of
    // the list. The empty case has already returned, so back() is valid.
    titles.back() = with_particle(titles.back(), Particle::Copula);
    part.line = label + " 올라오는 건 " + joined(titles, ", ");
    return part;
}

// Sums the calories of one day's meals and compares them with the target if the user has one;
// without a target the reply ends after the total.
ApiResult<ReplyPart> meal_answer(const UserContext& context, const QuestionIntent& q) {
    auto meals = NEUGEUT_TRY(meals_on(context.db, context.user, q.day));
    std::string label = day_phrase(q.day, context.today);
    ReplyPart part;
    if (meals.empty()) {
        part.line =
            with_particle(label, Particle::Topic) + " 아직 식단 기록이 없어. 먹은 거 말해 주면 적어 둘게";
        return part;
    }
    double kcal = 0;
    std::vector<std::string> names;
    for (const auto& meal : meals) {
        kcal += meal.kcal;
        names.push_back(meal.name);
    }
    // The object particle belongs on the last name, just before the verb, so it is added after the
    // loop and before the names are joined.
    names.back() = with_particle(names.back(), Particle::Object);
    part.line = with_particle(label, Particle::Topic) + " " + joined(names, ", ") + " 먹었고, 합치면 약 " +
                number_text(kcal, 0) + "kcal야";
    if (auto target = NEUGEUT_TRY(calorie_target(context.db, context.user))) {
        // Eating exactly the target is not over it and reads as 0 kcal left. At 2,100 kcal against
        // a target of 2,000, the reply reports 100 over and turns nagging.
        if (kcal > *target) {
            part.line += ". 목표 " + number_text(*target, 0) + "kcal보다 " + number_text(kcal - *target, 0) +
                         "kcal 넘었어";
            part.mood = Mood::Nagging;
        } else {
            part.line += ". 목표 " + number_text(*target, 0) + "kcal까지 " + number_text(*target - kcal, 0) +
                         "kcal 남았어";
        }
    }
    return part;
}

// Counts the sessions found and adds up their volume. The start of the range is turned into an
// instant first, because the query compares times and not day keys.
ApiResult<ReplyPart> workout_answer(const UserContext& context, const QuestionIntent& q) {
    Range range = range_of(context, q.period, q.day);
    // Sessions are stored as instants; the range's days are Korean days.
    std::string since =
        format_instant(parse_instant(range.from).value_or(0) - SEOUL_OFFSET_MINUTES * 60000LL);
    auto sessions = NEUGEUT_TRY(workouts_since(context.db, context.user, since));
    std::string label = period_label(context, q.period, q.day);
    ReplyPart part;
    if (sessions.empty()) {
        part.line = with_particle(label, Particle::Topic) + " 아직 운동 기록이 없어. 오늘 스쿼트 3세트 어때?";
        part.mood = Mood::Nagging;
        return part;
    }
    double volume = 0;
    for (const auto& s : sessions)
        volume += s.volume_kg;
    part.line = with_particle(label, Particle::Topic) + " " + std::to_string(sessions.size()) + "번 운동했어";
    // A total of zero is left out instead of being shown as 0kg, as when no session has any volume
    // recorded.
    if (volume > 0)
        part.line += ". 볼륨 합계 " + number_text(std::round(volume), 0) + "kg";
    // Three or more sessions earn the stronger praise, whatever the length of the period asked
    // about.
    part.mood = sessions.size() >= 3 ? Mood::SeriousPraise : Mood::Praise;
    return part;
}

// Groups this month's trades by the reason written for them. The month here is the calendar month,
// taken from the first seven characters of the day key, unlike the ledger month used for budgets.
ApiResult<ReplyPart> trade_answer(const UserContext& context) {
    auto trades = NEUGEUT_TRY(load_trades(context.db, context.user));
    std::string month = context.today.substr(0, 7);
    int buys = 0, sells = 0, no_reason = 0;
    std::vector<std::string> reasons;
    std::map<std::string, std::vector<std::string>> by_reason;
    for (const auto& t : trades) {
        // Initial entries state holdings the user already had, so they count neither as a purchase
        // nor as a trade without a reason.
        if (t.side == "initial")
            continue;
        // The trade time is moved to Seoul before its month is read. A trade at 16:00 UTC on the
        // last day of a month happens at 01:00 on the 1st in Seoul and belongs to the new month. A
        // time that cannot be parsed is skipped.
        auto at = parse_instant(t.traded_at);
        if (!at || day_key_of(*at, SEOUL_OFFSET_MINUTES).substr(0, 7) != month)
            continue;
        (t.side == "sell" ? sells : buys)++;
        // An instrument missing from the catalog still counts, under a generic word in place of
        // its name.
        const auto* instrument = market::catalog_instrument(t.instrument_id);
        std::string what = std::string(instrument ? instrument->name_ko : "종목") + " " + side_label(t.side);
        // Tidying comes before grouping, so reasons equal after tidy share a group and one that
        // tidies to nothing counts as not given.
        std::string reason = t.reason ? tidy(*t.reason) : "";
        if (reason.empty()) {
            ++no_reason;
            continue;
        }
        // The map sorts its keys, so this list remembers the order in which reasons first
        // appeared, and the output loop follows it.
        if (!by_reason.count(reason))
            reasons.push_back(reason);
        by_reason[reason].push_back(what);
    }
    ReplyPart part;
    part.mood = Mood::Serious;
    if (buys + sells == 0) {
        part.line = "이번 달은 매매 기록이 없어. 안 사고 안 파는 것도 전략이야";
        return part;
    }
    part.line = "이번 달 매매는 " + std::to_string(buys + sells) + "건이야 (매수 " + std::to_string(buys) +
                " · 매도 " + std::to_string(sells) + "). 이유별로 묶으면:";
    // At most five reasons are printed, while the counts in the line above cover all trades of the
    // month.
    for (std::size_t i = 0; i < reasons.size() && i < 5; ++i)
        part.line += "\n· " + reasons[i] + ": " + joined(by_reason[reasons[i]], ", ");
    if (no_reason > 0)
        part.line += "\n· 이유 안 적음: " + std::to_string(no_reason) + "건. 다음엔 한 줄이라도 적어 두자";
    return part;
}

// Plans are kept with their date written out ("12월 16일(수) 병원 가야 돼"), so a day's plans are the
// memories that name that date.
ApiResult<ReplyPart> plans_answer(const UserContext& context, const QuestionIntent& q) {
    auto memories = NEUGEUT_TRY(load_memories(context.db, context.user));
    std::string date = month_day(q.day);
    std::vector<std::string> plans;
    // The date must open the memory and be followed by "(" or a space. A memory that mentions the
    // date later in its text, or has a particle attached directly to the date, is not listed.
    for (const auto& memory : memories)
        if (memory.content.starts_with(date + "(") || memory.content.starts_with(date + " "))
            plans.push_back(memory.content);
    // Tomorrow and the day after get their everyday words here; other days are left to day_phrase.
    std::string label = q.day == add_days(context.today, 1)   ? "내일"
                        : q.day == add_days(context.today, 2) ? "모레"
                                                              : day_phrase(q.day, context.today);
    ReplyPart part;
    if (plans.empty()) {
        part.line =
            with_particle(label, Particle::Topic) + " 적어 둔 일정이 없어. 생기면 말해 줘, 기억해 둘게";
        part.mood = Mood::Sleepy;
        return part;
    }
    part.line = label + " 적어 둔 건 이거야:";
    for (const auto& plan : plans)
        part.line += "\n· " + plan;
    return part;
}

// Prices either the one instrument asked about or the user's current holdings, optionally narrowed
// to one kind. Holdings come from the trade records, so an instrument counts while its held
// quantity is above zero.
ApiResult<ReplyPart> price_answer(const UserContext& context, const QuestionIntent& q) {
    std::vector<const market::CatalogInstrument*> asked;
    if (q.instrument_id) {
        asked.push_back(market::catalog_instrument(*q.instrument_id));
    } else {
        auto trades = NEUGEUT_TRY(load_trades(context.db, context.user));
        std::vector<std::int64_t> seen;
        // An instrument traded many times appears in many rows; seen lets a held one through once,
        // so its price is not repeated.
        for (const auto& t : trades)
            if (std::find(seen.begin(), seen.end(), t.instrument_id) == seen.end() &&
                held_quantity(trades, t.instrument_id) > 0) {
                seen.push_back(t.instrument_id);
                const auto* instrument = market::catalog_instrument(t.instrument_id);
                if (instrument && (q.holdings_kind.empty() || instrument->kind == q.holdings_kind))
                    asked.push_back(instrument);
            }
    }
    ReplyPart part;
    part.mood = Mood::Serious;
    // The null check is for an asked instrument that the catalog does not know. The holdings path
    // adds no null pointers, so looking at the front is enough, and it must come after the empty
    // test.
    if (asked.empty() || !asked.front()) {
        part.line = "매매 기록에 들고 있는 게 없어. '원래 테슬라 10주 들고 있어'처럼 말해 주면 넣어 둘게";
        return part;
    }
    bool sample = false;
    std::vector<std::string> lines;
    for (const auto* instrument : asked) {
        auto quote = NEUGEUT_TRY(stored_quote(context.db, instrument->id));
        auto origins = NEUGEUT_TRY(origins_of(context.db, instrument->id));
        // A stored quote wins, and current_price is asked just when there is none. The change in
        // percent comes with the quote alone, so the fallback price is shown without it.
        double price =
            quote ? quote->price : NEUGEUT_TRY(current_price(context.db, *instrument, context.today));
        // Once one instrument lacks a quote or has candles that are not real, the flag stays set
        // and the sample notice covers the whole reply.
        sample = sample || !quote || origins.candles != Origin::Real;
        std::string line = instrument->name_ko + " " + price_text(price, instrument->currency);
        if (quote && quote->change_pct) {
            char change[32];
            // The plus flag prints the sign for gains too: 1.5 becomes +1.50%. The doubled percent
            // sign yields a literal one, and snprintf cuts the text to the buffer if it is longer.
            std::snprintf(change, sizeof change, "%+.2f%%", *quote->change_pct);
            line += std::string(" (") + change + ")";
        }
        lines.push_back(line);
    }
    part.line =
        lines.size() == 1 ? "지금 " + lines.front() + "이야" : "지금 시세는 " + joined(lines, ", ") + "이야";
    // The same prices the investment page shows; without a market source they are generated samples.
    if (sample)
        part.line += ". 샘플 시세라 실제 시세는 아니야";
    return part;
}

ApiResult<ReplyPart> memory_answer(const UserContext& context) {
    auto memories = NEUGEUT_TRY(load_memories(context.db, context.user));
    ReplyPart part;
    if (memories.empty()) {
        part.line = "아직 기억하는 게 없어. '기억해 …'라고 말해 주면 적어 둘게";
        return part;
    }
    part.line = "내가 기억하는 건 이거야:";
    // Shows up to eight memories and counts the rest: with 11 stored, the closing line says 3
    // more.
    for (std::size_t i = 0; i < memories.size() && i < 8; ++i)
        part.line += "\n· " + memories[i].content;
    if (memories.size() > 8)
        part.line += "\n그 밖에 " + std::to_string(memories.size() - 8) + "개 더 있어";
    return part;
}

// Compares the whole exercise key, so a variant with a longer name does not count as lower body
// unless it is listed here.
bool is_lower_body(const std::string& exercise) {
    static const char* LOWER[] = {"squat",         "deadlift", "leg_press", "leg_curl",
                                  "leg_extension", "lunge",    "hip_thrust"};
    return std::any_of(std::begin(LOWER), std::end(LOWER), [&](const char* e) { return exercise == e; });
}

} // namespace

// With Sunday as 0, adding 6 modulo 7 gives the days since Monday: Monday 1 gives 0, Wednesday 3
// gives 2, and Sunday 0 gives 6. Sunday therefore closes its week instead of opening the next.
std::string monday_of(std::string_view day_key) {
    int weekday = weekday_index(day_key);
    return add_days(day_key, -((weekday + 6) % 7));
}

ApiResult<ReplyPart> answer_question(const UserContext& context, const QuestionIntent& question) {
    using T = QuestionIntent::Topic;
    switch (question.topic) {
    case T::Spending:
        return spending_answer(context, question, false);
    case T::Income:
        return spending_answer(context, question, true);
    case T::Budget:
        return budget_answer(context);
    case T::Webtoons:
        return webtoon_answer(context, question);
    case T::Meals:
        return meal_answer(context, question);
    case T::Workouts:
        return workout_answer(context, question);
    case T::Trades:
        return trade_answer(context);
    case T::Memories:
        // A memory question about one day asks for its plans; with any other period it lists what
        // is remembered in general.
        if (question.period == Period::Day)
            return plans_answer(context, question);
        return memory_answer(context);
    case T::Prices:
        return price_answer(context, question);
    case T::Payday:
        return ReplyPart{"가계부 한 달은 매달 " + std::to_string(context.profile.month_start) +
                             "일에 시작해. 월급날이 다르면 '나 월급날 25일이야'라고 말해 줘",
                         Mood::Plain};
    }
    // Keeps a topic value outside the enum from running off the end; it yields a default reply.
    return ReplyPart{};
}

// The line from talk_line is the fallback throughout: when there are no suitable records it goes
// out unchanged. Where the text is replaced, the mood and placement chosen at the start stay. A
// greeting is marked to go first, and other talk keeps its turn.
ApiResult<ReplyPart> answer_talk(const UserContext& context, const TalkIntent& talk, std::size_t variant) {
    TalkLine line = talk_line(talk, variant, context.profile.nickname);
    ReplyPart part{line.text, line.mood, std::nullopt, std::nullopt,
                   talk.topic == TalkIntent::Topic::Greeting ? Placement::First : Placement::InTurn};
    if (talk.topic == TalkIntent::Topic::WorkoutIdea) {
        // Looks back to Korean midnight three days ago, with the same nine-hour shift as
        // workout_answer.
        std::string since = format_instant(parse_instant(add_days(context.today, -3)).value_or(0) -
                                           SEOUL_OFFSET_MINUTES * 60000LL);
        auto recent = NEUGEUT_TRY(workouts_since(context.db, context.user, since));
        if (!recent.empty() && !recent.front().exercises.empty()) {
            // One lower-body exercise in the first session returned is enough to suggest the upper
            // body today; otherwise legs are proposed.
            bool lower =
                std::any_of(recent.front().exercises.begin(), recent.front().exercises.end(), is_lower_body);
            part.line =
                lower ? "최근에 하체 했으니까 오늘은 상체 차례야. 벤치프레스 3세트, 랫풀다운 3세트 어때?"
                      : "최근엔 상체 위주였네. 오늘은 스쿼트 5세트랑 런지 3세트로 하체 가자";
        }
    } else if (talk.topic == TalkIntent::Topic::LateSnack) {
        auto meals = NEUGEUT_TRY(meals_on(context.db, context.user, context.today));
        double kcal = 0;
        for (const auto& m : meals)
            kcal += m.kcal;
        auto target = NEUGEUT_TRY(calorie_target(context.db, context.user));
        // The warning needs a target that today's meals have already passed. Meeting it exactly,
        // or having none, leaves the ordinary snack line.
        if (target && kcal > *target)
            part.line = "오늘 벌써 " + number_text(kcal, 0) +
                        "kcal 먹었어. 목표 넘었으니까 야식은 참자. 물 한 잔 "
                        "마시고 양치하면 생각 사라져";
    }
    return part;
}

// Warns when spending being added brings a budget to 80% or more. The new amount is put on top of
// what the ledger returns, so this must run before that spending is stored, or it would count
// twice. The first budget to reach the threshold, in loaded order, supplies the one remark.
ApiResult<std::optional<ReplyPart>> budget_remark(const UserContext& context, const NewSpending& added) {
    long long new_expense = added.amount();
    const std::optional<std::string>& category = added.category();
    if (new_expense <= 0)
        return std::optional<ReplyPart>();
    auto budgets = NEUGEUT_TRY(load_budgets(context.db, context.user));
    if (budgets.empty())
        return std::optional<ReplyPart>();
    auto month = ledger_period(context.today, context.profile.month_start);
    Spending spending = NEUGEUT_TRY(spending_between(context.db, context.user, month.from, month.to));
    for (const auto& budget : budgets) {
        // The overall budget is always weighed, while a category budget is weighed just when the
        // new spending has that category.
        if (budget.category && budget.category != category)
            continue;
        // With 300,000 already spent on food, 30,000 new and a budget of 400,000, spent is
        // 330,000. That is 82.5%, rounded to 83, which gives the milder remark below.
        long long spent = new_expense;
        if (!budget.category)
            spent += spending.expense;
        else
            for (const auto& c : spending.by_category)
                if (c.category == *budget.category)
                    spent += c.amount;
        long long pct = used_percent(spent, budget.monthly_krw);
        std::string name = budget.category ? *budget.category + " 예산" : "이번 달 예산";
        // The higher threshold is tested first, since a value of 100 or more would also satisfy
        // the test for 80.
        if (pct >= 100)
            return std::optional<ReplyPart>(ReplyPart{"이거까지 하면 " + name + " " +
                                                          won_text(budget.monthly_krw) + " 넘어 (" +
                                                          std::to_string(pct) +
                                                          "%). 이번 달 남은 날은 "
                                                          "진짜 아껴 보자",
                                                      Mood::Nagging});
        if (pct >= 80)
            return std::optional<ReplyPart>(
                ReplyPart{name + "의 " + std::to_string(pct) + "% 썼어. 살살 가자", Mood::Nagging});
    }
    return std::optional<ReplyPart>();
}

} // namespace neugeut::service::functions
