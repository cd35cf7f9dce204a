/*
 * Turns each understood intent into a reply line with a mood and, where something is to be stored,
 * changed or deleted, the record that goes with it. resolve picks the part overload for the
 * intent's type; an empty result means the intent gives no reply. Several overloads build the
 * record first, because offer reads its autosave setting to choose between asking and reporting as
 * done. The record, memory text or undo id leaves in the ReplyPart, and the line has to agree with
 * what is then done with it. The finder's lists and the new spending are shared by all intents
 * resolved through one object.
 */
#include "functions/chat/local/resolver.hpp"

#include "functions/chat/records/numbers.hpp"
#include "functions/chat/records/payloads.hpp"
#include "functions/chat/records/summaries.hpp"
#include "functions/hashing.hpp"
#include "functions/korean.hpp"
#include "functions/market/instrument_catalog.hpp"
#include "functions/market/market.hpp"
#include "rpc/procedures.hpp"

#include <algorithm>

#include <cmath>

namespace neugeut::service::functions {

namespace {

// A question already ends its sentence; a statement gets a full stop before the next one.
void add_sentence(std::string& line, std::string_view next) {
    line += line.ends_with("?") ? " " : ". ";
    line += next;
}

// Makes the step to optional explicit, so a return statement has only the wrapping into ApiResult
// left to do.
std::optional<ReplyPart> with(ReplyPart part) {
    return std::optional<ReplyPart>(std::move(part));
}

} // namespace

// The new spending is counted over the ledger period that contains today, and that period follows
// the month_start of the profile rather than the calendar month.
Resolver::Resolver(const ChatTurn& turn, UserContext context, Millis now)
    : m_turn(turn), m_context(context), m_now(now), m_finder(context.db, context.user),
      m_new_spending(ledger_period(context.today, context.profile.month_start)) {}

// The overload is chosen at compile time, so a new kind of intent does not build until some part
// overload accepts it.
ApiResult<std::optional<ReplyPart>> Resolver::resolve(const Intent& intent) {
    return std::visit([this](const auto& value) { return this->part(value); }, intent);
}

// The wording for "done" is used only when the turn has autosave on and this record allows it;
// either one missing gives the question. The caller must apply the same two conditions, or the
// line would claim a save that did not happen.
std::string Resolver::offer(const RecordProposal& record, std::string_view asking,
                            std::string_view done) const {
    bool applies_now = m_turn.autosave && record.autosave == Autosave::Allowed;
    return std::string(applies_now ? done : asking);
}

ApiResult<std::optional<ReplyPart>> Resolver::part(const LedgerIntent& entry) {
    RecordProposal record = ledger_record(entry);
    std::string what =
        entry.memo ? *entry.memo + " " + won_text(entry.amount_krw) : won_text(entry.amount_krw);
    // The day is named only when it is not today, so a date understood wrongly shows up in the
    // line.
    if (entry.occurred_on != m_context.today)
        what = day_phrase(entry.occurred_on, m_context.today) + " " + what;
    std::string category = entry.kind == "income" ? entry.category + " 수입" : entry.category;
    std::string line = what + ", " + with_particle(category, Particle::Toward) +
                       offer(record, " 가계부에 적어 둘까?", " 적어 놨어");
    // Added whatever the kind of entry, and whether it is saved at once or only offered.
    m_new_spending.add(entry);
    return with(ReplyPart{line, entry.kind == "income" ? Mood::Praise : Mood::Plain, record, std::nullopt});
}

// The line does not go through offer, so a budget is put as a question even when the turn has
// autosave.
ApiResult<std::optional<ReplyPart>> Resolver::part(const BudgetIntent& budget) {
    std::string name = budget.category ? *budget.category + " 예산" : "한 달 예산";
    std::string line = name + " " + with_particle(won_text(budget.monthly_krw), Particle::Toward) +
                       " 잡아 둘까? 저장 누르면 가계부에 바로 반영돼";
    return with(ReplyPart{line, Mood::Serious, budget_record(budget), std::nullopt});
}

// Without days this is a status change and needs a listed title; with days it changes the days of
// a listed title or adds a new one. Each path builds its own record, and offer words the line to
// fit.
ApiResult<std::optional<ReplyPart>> Resolver::part(const WebtoonIntent& webtoon) {
    const auto* list = NEUGEUT_TRY(m_finder.webtoons());
    const Webtoon* existing = find_webtoon(*list, webtoon.title);
    if (webtoon.days.empty()) {
        if (!existing) {
            // A status word alone is weak evidence. "운동 끊었어" arrives here with the title 운동, and
            // since no such webtoon is listed and none was mentioned, the intent is dropped
            // instead of answered with a puzzling reply.
            if (!webtoon.said_webtoon)
                return std::optional<ReplyPart>();
            return with(ReplyPart{"웹툰 목록에 " + with_particle(webtoon.title, Particle::Subject) +
                                      " 없어. 요일이랑 같이 말해 주면 새로 넣어 둘게",
                                  Mood::Suspicious});
        }
        // The status is read unchecked: read_webtoon gives no intent that lacks both days and a
        // status, and days are empty here. An intent built elsewhere has to keep the same rule.
        RecordProposal record = webtoon_status_record(existing->id, existing->title, *webtoon.status);
        std::string line = with_particle(existing->title, Particle::Object) + " " +
                           with_particle(status_label(*webtoon.status), Particle::Toward) +
                           offer(record, " 바꿔 둘까?", " 바꿔 놨어");
        return with(ReplyPart{line, Mood::Plain, record, std::nullopt});
    }
    std::string days = days_text(webtoon.days);
    if (existing) {
        RecordProposal record = webtoon_days_record(existing->id, existing->title, webtoon);
        std::string line = existing->title + " 요일을 " + with_particle(days, Particle::Toward) +
                           offer(record, " 바꿔 둘까?", " 바꿔 놨어");
        return with(ReplyPart{line, Mood::Plain, record, std::nullopt});
    }
    RecordProposal record = webtoon_new_record(webtoon);
    std::string line =
        webtoon.title + " (" + days + ")" +
        offer(record, " 웹툰 목록에 넣어 둘까?", " 웹툰 목록에 넣어 놨어. 올라오는 날 알려 줄게");
    return with(ReplyPart{line, Mood::Plain, record, std::nullopt});
}

// Settles quantity and unit price from what was said and today's price, asks back when either
// stays open, checks a sale against the holdings, and only then proposes the record. The order
// matters: the holdings check needs a quantity, which may first have to be worked out from the
// money.
ApiResult<std::optional<ReplyPart>> Resolver::part(const TradeIntent& trade) {
    const auto* instrument = market::catalog_instrument(trade.instrument_id);
    if (!instrument)
        return std::optional<ReplyPart>();
    std::string name = instrument->name_ko;
    std::string currency = instrument->currency;
    bool coin = std::string_view(instrument->kind) == "crypto";
    std::string unit = unit_word(instrument->kind);
    std::string verb = trade.side == "sell" ? "팔았는지" : "샀는지";
    auto ask = [&](std::string line) { return with(ReplyPart{std::move(line), Mood::Suspicious}); };
    // Amounts are used below without conversion, so won for an instrument priced in dollars would
    // give a wrong unit price. The currency is empty when no money was said, and then there is
    // nothing to compare.
    if (!trade.currency.empty() && trade.currency != currency)
        return ask(with_particle(name, Particle::Topic) + (currency == "USD" ? " 달러" : " 원화") +
                   "로 거래하니까 가격도 " + (currency == "USD" ? "달러로" : "원으로") + " 말해 줘");
    double price_now = NEUGEUT_TRY(current_price(m_context.db, *instrument, m_context.today));
    std::optional<double> quantity = trade.quantity;
    std::optional<double> price;
    // Set when the price comes from the market instead of the user, so that the reply can say so.
    bool priced_now = false;
    if (trade.money) {
        double money = *trade.money;
        PriceMeaning meaning = trade.price_meaning;
        // Distances are taken between logarithms, so half and double the price are equally far
        // away. With today's price at 90,000,000, "0.01개 90만원" as a unit price is off by a factor
        // of 100, while as a total it gives 900,000 / 0.01 = 90,000,000, an exact hit, so Total
        // wins. A tie goes to PerUnit, and without a quantity the money can only be a total.
        if (meaning == PriceMeaning::Unsure)
            // "0.01개 90만원": whichever reading lands nearer today's price.
            meaning =
                !quantity ? PriceMeaning::Total
                : std::fabs(std::log(money / price_now)) <= std::fabs(std::log(money / *quantity / price_now))
                    ? PriceMeaning::PerUnit
                    : PriceMeaning::Total;
        if (meaning == PriceMeaning::PerUnit) {
            // The quantity may still be missing here; the check below then asks for it.
            price = money;
        } else if (quantity) {
            price = money / *quantity;
        } else {
            price = price_now;
            // Money alone buys at today's price: 900,000 at 90,000,000 gives 0.01. The quantity is
            // kept to eight decimals.
            quantity = std::round(money / price_now * 1e8) / 1e8;
            priced_now = true;
        }
    } else if (quantity) {
        price = price_now;
        priced_now = true;
    }
    // The test for zero is needed even though read_trade takes only positive numbers, because a
    // tiny amount of money can round down to a quantity of 0 above.
    if (!quantity || !price || *quantity <= 0)
        return ask(name + " 몇 " + unit + "를 얼마에 " + verb + " 같이 말해 줘. 예: '" + name + " " +
                   (coin ? "0.01개 9천만원에" : "3주 $250에") +
                   (trade.side == "sell" ? " 팔았어'" : " 샀어'"));
    // Holdings come from stored trades alone, so a purchase merely proposed earlier in the same
    // message does not count yet. The holdings someone had before using the journal must be
    // entered first, which is what the refusal explains.
    if (trade.side == "sell") {
        const auto* trades = NEUGEUT_TRY(m_finder.trades());
        double held = held_quantity(*trades, trade.instrument_id);
        // The margin absorbs floating-point residue: 0.3 - 0.1 comes out slightly below 0.2, and
        // selling the remaining 0.2 must still pass.
        if (*quantity > held + 1e-9)
            return ask("기록상 " + with_particle(name, Particle::Topic) + " " + number_text(held) + unit +
                       "밖에 없어서 " + number_text(*quantity) + unit +
                       " 매도는 못 적어. 원래 들고 있던 게 있으면 '원래 " + name + " " +
                       number_text(*quantity) + unit + " 들고 있어'라고 먼저 말해 줘");
    }
    // The rounded price goes into both the record and the line, so the user confirms the very
    // number that is stored.
    double rounded = rounded_price(*price, currency);
    // Passes the quantity settled here, as the one inside the intent may be missing.
    RecordProposal record = trade_record(trade, TradeRecord{name, unit, currency, *quantity, rounded},
                                         instant_on(trade.day, m_context.today, m_now));
    std::string did = trade.side == "sell" ? "판" : trade.side == "initial" ? "원래 들고 있던" : "산";
    std::string line = name + " " + number_text(*quantity) + unit + " " + price_text(rounded, currency) +
                       "에 " + did + " 거 매매 기록에 넣을까?";
    if (priced_now)
        line += " 가격은 최근 종가로 적었어";
    // A trade is always put as a question, so with autosave on the reply explains why this one
    // still needs a press.
    if (m_turn.autosave)
        line += "\n매매 기록은 되돌리기가 안 돼서 저장은 직접 눌러 줘";
    return with(ReplyPart{line, Mood::Serious, record, std::nullopt});
}

// The general word 식사 is left out of the line because it adds nothing to the dish. Without
// nutrition data the line says that calories are kept at 0, so the user does not take that for a
// measured value.
ApiResult<std::optional<ReplyPart>> Resolver::part(const MealIntent& meal) {
    RecordProposal record = meal_record(meal, instant_on(meal.day, m_context.today, m_now));
    std::string what = (meal.day != m_context.today ? day_phrase(meal.day, m_context.today) + " " : "") +
                       (meal.meal == "식사" ? "" : meal.meal + " ") + meal.name;
    std::string line = meal.nutrition ? what + " 약 " + number_text(meal.nutrition->kcal, 0) + "kcal" +
                                            offer(record, ", 식단에 적어 둘까?", " 식단에 적어 놨어")
                                      : what + offer(record, " 식단에 적어 둘까?", " 식단에 적어 놨어") +
                                            " 칼로리는 모르는 음식이라 0으로 둘게";
    Mood mood = Mood::Plain;
    if (meal.meal == "야식") {
        add_sentence(line, "야식은 오늘만이다");
        mood = Mood::Nagging;
    }
    return with(ReplyPart{line, mood, record, std::nullopt});
}

ApiResult<std::optional<ReplyPart>> Resolver::part(const WorkoutIntent& workout) {
    RecordProposal record = workout_record(workout, m_context.today, m_now);
    std::string joined;
    for (const auto& p : workout.parts)
        joined += (joined.empty() ? "" : ", ") + workout_part_text(p);
    std::string line = joined + offer(record, " 운동 기록에 넣어 둘까?", " 운동 기록에 넣어 놨어");
    double volume = workout_volume_kg(workout);
    // Left out when there is no volume to name, so the praise never rests on 0kg.
    if (volume > 0)
        add_sentence(line, "볼륨 " + number_text(std::round(volume), 0) + "kg, 잘했어");
    return with(ReplyPart{line, Mood::Praise, record, std::nullopt});
}

ApiResult<std::optional<ReplyPart>> Resolver::part(const WeightIntent& weight) {
    // The comparison is with the latest stored weight; the first one ever recorded gets no remark.
    auto previous = NEUGEUT_TRY(latest_weight(m_context.db, m_context.user));
    RecordProposal record = weight_record(weight);
    std::string line = "체중 " + kg_text(weight.kg) + offer(record, " 적어 둘까?", " 적어 놨어");
    Mood mood = Mood::Serious;
    if (previous) {
        // Rounded to a tenth to remove floating-point residue: 72.5 against 73.1 gives -0.6. A
        // difference that rounds to zero gets no remark either.
        double change = std::round((weight.kg - *previous) * 10) / 10;
        if (change < 0) {
            add_sentence(line, "지난 기록보다 " + kg_text(-change) + " 빠졌네");
            mood = Mood::SeriousPraise;
        } else if (change > 0) {
            add_sentence(line, "지난 기록보다 " + kg_text(change) + " 늘었어");
        }
    }
    return with(ReplyPart{line, mood, record, std::nullopt});
}

// A direct request to remember sends the text along as the last field, with no record to confirm.
// Anything else becomes a memory record that waits for the save button.
ApiResult<std::optional<ReplyPart>> Resolver::part(const RememberIntent& remember) {
    if (remember.how == Remembering::Asked)
        return with(ReplyPart{"알았어, 기억해 둘게: " + remember.content, Mood::Plain, std::nullopt,
                              remember.content});
    // Saying what would be kept shows a plan's day as it will be stored ("12월 16일(수) 병원 가야 돼").
    return with(ReplyPart{"'" + remember.content + "' 기억해 둘까? 아래에서 저장 눌러 줘", Mood::Plain,
                          memory_record(remember), std::nullopt});
}

ApiResult<std::optional<ReplyPart>> Resolver::part(const ForgetIntent& forget) {
    // Handled before the finder is asked, because the finder returns nothing for this target and
    // the user would be told that no record was found.
    if (forget.target == ForgetIntent::Target::LastAction) {
        // Only actions inside the undo window count. The reply below speaks of ten minutes, so its
        // text has to change together with UNDO_WINDOW.
        auto last = NEUGEUT_TRY(
            last_undoable_action(m_context.db, m_context.user, format_instant(m_now - rpc::UNDO_WINDOW)));
        if (!last)
            return with(
                ReplyPart{"10분 안에 바로 넣은 기록이 없어서 되돌릴 게 없어. 지울 게 있으면 '어제 택시 "
                          "지워줘'처럼 말해 줘",
                          Mood::Suspicious});
        std::string what = last->summary;
        // A summary can run over several lines, and here it is placed inside brackets in one
        // sentence.
        std::replace(what.begin(), what.end(), '\n', ' ');
        ReplyPart part{"방금 넣은 거(" + what + ") 되돌렸어", Mood::Plain};
        // The line already says the action was taken back, so whoever receives this id must carry
        // out the undo.
        part.undo = last->id;
        return with(std::move(part));
    }
    auto found = NEUGEUT_TRY(m_finder.find(forget));
    if (!found)
        return with(ReplyPart{"지울 걸 못 찾았어. '어제 택시 12,300원 지워줘'처럼 조금만 더 자세히 말해 줘",
                              Mood::Suspicious});
    // A deletion does not go through offer and so asks for a press even with autosave on. The same
    // description appears in the line and in the record, so both name the same thing.
    return with(ReplyPart{
        with_particle(found->description, Particle::Object) + " 지울까? 아래 '지우기'를 누르면 지울게",
        Mood::Plain, delete_record(found->table, found->id, found->description), std::nullopt});
}

ApiResult<std::optional<ReplyPart>> Resolver::part(const QuestionIntent& question) {
    return std::optional<ReplyPart>(NEUGEUT_TRY(answer_question(m_context, question)));
}

ApiResult<std::optional<ReplyPart>> Resolver::part(const PaydayIntent& payday) {
    std::string day = std::to_string(payday.day) + "일";
    // Proposing the day already in use would ask for a confirmation that changes nothing.
    if (payday.day == m_context.profile.month_start)
        return with(ReplyPart{"이미 가계부 한 달을 매달 " + day + "에 시작하고 있어", Mood::Plain});
    return with(ReplyPart{"월급날이 " + day + "이면 가계부 한 달도 매달 " + day + "에 시작하게 바꿀까?",
                          Mood::Serious, payday_record(payday), std::nullopt});
}

ApiResult<std::optional<ReplyPart>> Resolver::part(const TalkIntent& talk) {
    // The hash depends on the message text alone, so the same message passes the same value each
    // time.
    return std::optional<ReplyPart>(NEUGEUT_TRY(answer_talk(m_context, talk, text_hash(m_turn.message))));
}

} // namespace neugeut::service::functions
