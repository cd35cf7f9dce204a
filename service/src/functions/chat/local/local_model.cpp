#include "functions/chat/local/local_model.hpp"

#include "functions/chat/local/answers.hpp"
#include "functions/chat/local/numbers.hpp"
#include "functions/chat/local/records.hpp"
#include "functions/hashing.hpp"
#include "functions/korean.hpp"
#include "functions/market/instrument_catalog.hpp"
#include "functions/market/market.hpp"

#include <algorithm>
#include <cmath>

namespace neugeut::service::functions {

namespace {

using json = nlohmann::json;

constexpr Millis SEOUL_OFFSET = 9LL * 3600 * 1000;

// Records of a past day are placed at noon, Korean time, of that day.
std::string instant_on(const std::string& day, const std::string& today, Millis now) {
    if (day == today)
        return format_instant(now);
    return format_instant(parse_instant(day).value_or(0) + 12 * 3600 * 1000 - SEOUL_OFFSET);
}

// A question already ends its sentence; a statement gets a full stop before the next one.
void add_sentence(std::string& line, std::string_view next) {
    line += line.ends_with("?") ? " " : ". ";
    line += next;
}

class Resolver {
  public:
    Resolver(const ChatTurn& turn, UserContext context, Millis now)
        : m_turn(turn), m_context(context), m_now(now) {}

    ApiResult<std::optional<ReplyPart>> resolve(const Intent& intent) {
        return std::visit([this](const auto& value) { return this->part(value); }, intent);
    }

    long long new_expense() const { return m_new_expense; }
    const std::optional<std::string>& expense_category() const { return m_expense_category; }

  private:
    bool applies_now(const RecordProposal& record) const {
        return m_turn.autosave && record.autosave_allowed;
    }

    // "적어 둘까?" while the user decides, "적어 놨어" when autosave stores it at once.
    std::string offer(const RecordProposal& record, std::string_view asking, std::string_view done) const {
        return std::string(applies_now(record) ? done : asking);
    }

    static std::optional<ReplyPart> with(ReplyPart part) { return std::optional<ReplyPart>(std::move(part)); }

    ApiResult<std::optional<ReplyPart>> part(const LedgerIntent& entry) {
        RecordProposal record{"ledger_entry", ledger_summary(entry),
                              json{{"kind", entry.kind},
                                   {"amount_krw", entry.amount_krw},
                                   {"category", entry.category},
                                   {"memo", entry.memo ? json(*entry.memo) : json(nullptr)},
                                   {"occurred_on", entry.occurred_on}},
                              true};
        std::string what =
            entry.memo ? *entry.memo + " " + won_text(entry.amount_krw) : won_text(entry.amount_krw);
        if (entry.occurred_on != m_context.today)
            what = day_phrase(entry.occurred_on, m_context.today) + " " + what;
        std::string category = entry.kind == "income" ? entry.category + " 수입" : entry.category;
        std::string line = what + ", " + with_particle(category, Particle::Toward) +
                           offer(record, " 가계부에 적어 둘까?", " 적어 놨어");
        if (entry.kind == "expense") {
            auto period = ledger_period(m_context.today, m_context.profile.month_start);
            if (entry.occurred_on >= period.from && entry.occurred_on <= period.to) {
                m_new_expense += entry.amount_krw;
                m_expense_category = m_expense_count++ == 0 || m_expense_category == entry.category
                                         ? std::optional<std::string>(entry.category)
                                         : std::nullopt;
            }
        }
        return with(ReplyPart{line, entry.kind == "income" ? Mood::Praise : Mood::Plain, record, std::nullopt,
                              false});
    }

    ApiResult<std::optional<ReplyPart>> part(const BudgetIntent& budget) {
        RecordProposal record{"ledger_budget", budget_summary(budget),
                              json{{"category", budget.category ? json(*budget.category) : json(nullptr)},
                                   {"monthly_krw", budget.monthly_krw}},
                              false};
        std::string name = budget.category ? *budget.category + " 예산" : "한 달 예산";
        std::string line = name + " " + with_particle(won_text(budget.monthly_krw), Particle::Toward) +
                           " 잡아 둘까? 저장 누르면 가계부에 바로 반영돼";
        return with(ReplyPart{line, Mood::Serious, record, std::nullopt, false});
    }

    ApiResult<std::vector<Webtoon>*> webtoons() {
        if (!m_webtoons)
            m_webtoons = NEUGEUT_TRY(load_webtoons(m_context.db, m_context.user));
        return &*m_webtoons;
    }

    ApiResult<std::optional<ReplyPart>> part(const WebtoonIntent& webtoon) {
        auto* list = NEUGEUT_TRY(webtoons());
        const Webtoon* existing = find_webtoon(*list, webtoon.title);
        if (webtoon.days.empty()) {
            if (!existing) {
                if (!webtoon.said_webtoon)
                    return std::optional<ReplyPart>();
                return with(ReplyPart{"웹툰 목록에 " + with_particle(webtoon.title, Particle::Subject) +
                                          " 없어. 요일이랑 같이 말해 주면 새로 넣어 둘게",
                                      Mood::Suspicious, std::nullopt, std::nullopt, false});
            }
            RecordProposal record{"webtoon_save", webtoon_summary(existing->title, {}, webtoon.status, true),
                                  json{{"id", existing->id}, {"status", *webtoon.status}}, true};
            std::string line = with_particle(existing->title, Particle::Object) + " " +
                               with_particle(status_label(*webtoon.status), Particle::Toward) +
                               offer(record, " 바꿔 둘까?", " 바꿔 놨어");
            return with(ReplyPart{line, Mood::Plain, record, std::nullopt, false});
        }
        std::string days = days_text(webtoon.days);
        if (existing) {
            json payload{{"id", existing->id}, {"days", webtoon.days}};
            if (webtoon.platform)
                payload["platform"] = *webtoon.platform;
            RecordProposal record{"webtoon_save",
                                  webtoon_summary(existing->title, webtoon.days, std::nullopt, true), payload,
                                  true};
            std::string line = existing->title + " 요일을 " + with_particle(days, Particle::Toward) +
                               offer(record, " 바꿔 둘까?", " 바꿔 놨어");
            return with(ReplyPart{line, Mood::Plain, record, std::nullopt, false});
        }
        RecordProposal record{"webtoon_save",
                              webtoon_summary(webtoon.title, webtoon.days, std::nullopt, false),
                              json{{"title", webtoon.title},
                                   {"days", webtoon.days},
                                   {"platform", webtoon.platform.value_or("other")},
                                   {"status", "reading"}},
                              true};
        std::string line =
            webtoon.title + " (" + days + ")" +
            offer(record, " 웹툰 목록에 넣어 둘까?", " 웹툰 목록에 넣어 놨어. 올라오는 날 알려 줄게");
        return with(ReplyPart{line, Mood::Plain, record, std::nullopt, false});
    }

    ApiResult<std::optional<ReplyPart>> part(const TradeIntent& trade) {
        const auto* instrument = rpc::catalog_instrument(trade.instrument_id);
        if (!instrument)
            return std::optional<ReplyPart>();
        std::string name = instrument->name_ko;
        std::string currency = instrument->currency;
        bool coin = std::string_view(instrument->kind) == "crypto";
        std::string unit = unit_word(instrument->kind);
        std::string verb = trade.side == "sell" ? "팔았는지" : "샀는지";
        auto ask = [&](std::string line) {
            return with(ReplyPart{std::move(line), Mood::Suspicious, std::nullopt, std::nullopt, false});
        };
        if (!trade.currency.empty() && trade.currency != currency)
            return ask(with_particle(name, Particle::Topic) + (currency == "USD" ? " 달러" : " 원화") +
                       "로 거래하니까 가격도 " + (currency == "USD" ? "달러로" : "원으로") + " 말해 줘");
        double price_now = NEUGEUT_TRY(current_price(m_context.db, *instrument, m_context.today));
        std::optional<double> quantity = trade.quantity;
        std::optional<double> price;
        bool priced_now = false;
        if (trade.money) {
            double money = *trade.money;
            PriceMeaning meaning = trade.price_meaning;
            if (meaning == PriceMeaning::Unsure)
                // "0.01개 90만원": whichever reading lands nearer today's price.
                meaning = !quantity ? PriceMeaning::Total
                          : std::fabs(std::log(money / price_now)) <=
                                  std::fabs(std::log(money / *quantity / price_now))
                              ? PriceMeaning::PerUnit
                              : PriceMeaning::Total;
            if (meaning == PriceMeaning::PerUnit) {
                price = money;
            } else if (quantity) {
                price = money / *quantity;
            } else {
                price = price_now;
                quantity = std::round(money / price_now * 1e8) / 1e8;
                priced_now = true;
            }
        } else if (quantity) {
            price = price_now;
            priced_now = true;
        }
        if (!quantity || !price || *quantity <= 0)
            return ask(name + " 몇 " + unit + "를 얼마에 " + verb + " 같이 말해 줘. 예: '" + name + " " +
                       (coin ? "0.01개 9천만원에" : "3주 $250에") +
                       (trade.side == "sell" ? " 팔았어'" : " 샀어'"));
        if (trade.side == "sell") {
            if (!m_trades)
                m_trades = NEUGEUT_TRY(load_trades(m_context.db, m_context.user));
            double held = held_quantity(*m_trades, trade.instrument_id);
            if (*quantity > held + 1e-9)
                return ask("기록상 " + with_particle(name, Particle::Topic) + " " + number_text(held) + unit +
                           "밖에 없어서 " + number_text(*quantity) + unit +
                           " 매도는 못 적어. 원래 들고 있던 게 있으면 '원래 " + name + " " +
                           number_text(*quantity) + unit + " 들고 있어'라고 먼저 말해 줘");
        }
        double rounded =
            currency == "USD" ? std::round(*price * 100) / 100 : std::round(*price * 10000) / 10000;
        RecordProposal record{
            "trade",
            trade_summary(name, unit, trade.side, *quantity, rounded, currency, trade.day, trade.reason),
            json{{"instrument_id", trade.instrument_id},
                 {"side", trade.side},
                 {"quantity", *quantity},
                 {"price", rounded},
                 {"fee", 0},
                 {"traded_at", instant_on(trade.day, m_context.today, m_now)},
                 {"reason", trade.reason ? json(*trade.reason) : json(nullptr)}},
            false};
        std::string did = trade.side == "sell" ? "판" : trade.side == "initial" ? "원래 들고 있던" : "산";
        std::string line = name + " " + number_text(*quantity) + unit + " " + price_text(rounded, currency) +
                           "에 " + did + " 거 매매 기록에 넣을까?";
        if (priced_now)
            line += " 가격은 최근 종가로 적었어";
        if (m_turn.autosave)
            line += "\n매매 기록은 되돌리기가 안 돼서 저장은 직접 눌러 줘";
        return with(ReplyPart{line, Mood::Serious, record, std::nullopt, false});
    }

    ApiResult<std::optional<ReplyPart>> part(const MealIntent& meal) {
        Nutrition n = meal.nutrition.value_or(Nutrition{});
        RecordProposal record{"meal_log", meal_summary(meal),
                              json{{"eaten_on", meal.day},
                                   {"eaten_at", instant_on(meal.day, m_context.today, m_now)},
                                   {"name", meal.meal == "식사" ? meal.name : meal.meal + " " + meal.name},
                                   {"kcal", n.kcal},
                                   {"protein_g", n.protein_g},
                                   {"carbs_g", n.carbs_g},
                                   {"fat_g", n.fat_g}},
                              true};
        std::string what = (meal.day != m_context.today ? day_phrase(meal.day, m_context.today) + " " : "") +
                           (meal.meal == "식사" ? "" : meal.meal + " ") + meal.name;
        std::string line = meal.nutrition ? what + " 약 " + number_text(n.kcal, 0) + "kcal" +
                                                offer(record, ", 식단에 적어 둘까?", " 식단에 적어 놨어")
                                          : what + offer(record, " 식단에 적어 둘까?", " 식단에 적어 놨어") +
                                                " 칼로리는 모르는 음식이라 0으로 둘게";
        Mood mood = Mood::Plain;
        if (meal.meal == "야식") {
            add_sentence(line, "야식은 오늘만이다");
            mood = Mood::Nagging;
        }
        return with(ReplyPart{line, mood, record, std::nullopt, false});
    }

    ApiResult<std::optional<ReplyPart>> part(const WorkoutIntent& workout) {
        json sets = json::array();
        std::vector<std::string> labels, texts;
        int minutes = 0;
        double volume = 0;
        for (const auto& p : workout.parts) {
            texts.push_back(workout_part_text(p));
            labels.push_back(p.cardio && p.minutes > 0 ? p.label + " " + std::to_string(p.minutes) + "분"
                                                       : p.label);
            minutes += p.minutes;
            if (p.cardio)
                continue;
            for (int s = 0; s < p.sets; ++s)
                sets.push_back(json{{"exercise_id", p.exercise_id},
                                    {"weight_kg", p.weight_kg},
                                    {"reps", p.reps},
                                    {"is_warmup", false},
                                    {"done", true}});
            volume += p.weight_kg * p.reps * p.sets;
        }
        std::string title;
        for (const auto& l : labels)
            title += (title.empty() ? "" : "·") + l;
        // A session logged today ends now; one of an earlier day runs from noon.
        Millis end = workout.day == m_context.today ? m_now
                                                    : parse_instant(workout.day).value_or(0) +
                                                          12 * 3600 * 1000 - SEOUL_OFFSET + minutes * 60000LL;
        Millis start = end - minutes * 60000LL;
        RecordProposal record{"workout_log", workout_summary(workout),
                              json{{"title", title},
                                   {"started_at", format_instant(start)},
                                   {"finished_at", format_instant(end)},
                                   {"sets", sets}},
                              true};
        std::string joined;
        for (const auto& t : texts)
            joined += (joined.empty() ? "" : ", ") + t;
        std::string line = joined + offer(record, " 운동 기록에 넣어 둘까?", " 운동 기록에 넣어 놨어");
        if (volume > 0)
            add_sentence(line, "볼륨 " + number_text(std::round(volume), 0) + "kg, 잘했어");
        return with(ReplyPart{line, Mood::Praise, record, std::nullopt, false});
    }

    ApiResult<std::optional<ReplyPart>> part(const WeightIntent& weight) {
        auto previous = NEUGEUT_TRY(latest_weight(m_context.db, m_context.user));
        RecordProposal record{"weight_log", weight_summary(weight),
                              json{{"measured_on", weight.day}, {"weight_kg", weight.kg}}, true};
        std::string line = "체중 " + kg_text(weight.kg) + offer(record, " 적어 둘까?", " 적어 놨어");
        Mood mood = Mood::Serious;
        if (previous) {
            double change = std::round((weight.kg - *previous) * 10) / 10;
            if (change < 0) {
                add_sentence(line, "지난 기록보다 " + kg_text(-change) + " 빠졌네");
                mood = Mood::SeriousPraise;
            } else if (change > 0) {
                add_sentence(line, "지난 기록보다 " + kg_text(change) + " 늘었어");
            }
        }
        return with(ReplyPart{line, mood, record, std::nullopt, false});
    }

    ApiResult<std::optional<ReplyPart>> part(const RememberIntent& remember) {
        if (remember.asked)
            return with(ReplyPart{"알았어, 기억해 둘게: " + remember.content, Mood::Plain, std::nullopt,
                                  remember.content, false});
        RecordProposal record{"memory", memory_summary(remember.content), json{{"content", remember.content}},
                              false};
        return with(
            ReplyPart{"이거 기억해 둘까? 아래에서 저장 눌러 줘", Mood::Plain, record, std::nullopt, false});
    }

    ApiResult<std::optional<RecordRef>> find_ledger(const ForgetIntent& forget) {
        auto rows = NEUGEUT_TRY(recent_ledger(m_context.db, m_context.user, 300));
        for (const auto& row : rows) {
            if (forget.amount_krw && row.amount != *forget.amount_krw)
                continue;
            std::string haystack = squeezed(row.memo.value_or("") + row.category);
            bool all = std::all_of(forget.words.begin(), forget.words.end(), [&](const std::string& w) {
                return haystack.find(squeezed(w)) != std::string::npos;
            });
            if (!all)
                continue;
            std::string what = row.memo ? *row.memo : row.category;
            return std::optional<RecordRef>(RecordRef{"ledger_entries", row.id,
                                                      "가계부 " + what + " " + won_text(row.amount) + " (" +
                                                          month_day(row.occurred_on) + ")",
                                                      row.created_at});
        }
        return std::optional<RecordRef>();
    }

    ApiResult<std::optional<RecordRef>> find_webtoon_ref(const ForgetIntent& forget) {
        auto* list = NEUGEUT_TRY(webtoons());
        std::string wanted;
        for (const auto& w : forget.words)
            wanted += w;
        wanted = squeezed(wanted);
        if (wanted.empty())
            return std::optional<RecordRef>();
        for (const auto& w : *list)
            if (squeezed(w.title).find(wanted) != std::string::npos)
                return std::optional<RecordRef>(RecordRef{"webtoons", w.id, "웹툰 " + w.title, {}});
        return std::optional<RecordRef>();
    }

    ApiResult<std::optional<RecordRef>> find_memory(const ForgetIntent& forget) {
        auto memories = NEUGEUT_TRY(load_memories(m_context.db, m_context.user));
        const Memory* best = nullptr;
        std::size_t best_score = 0;
        for (const auto& m : memories) {
            std::string content = squeezed(m.content);
            std::size_t score = 0;
            for (const auto& w : forget.words)
                if (content.find(squeezed(w)) != std::string::npos)
                    score += text_length(w);
            if (score > best_score) {
                best = &m;
                best_score = score;
            }
        }
        if (!best)
            return std::optional<RecordRef>();
        return std::optional<RecordRef>(RecordRef{"memories", best->id, "기억 " + best->content, {}});
    }

    ApiResult<std::optional<RecordRef>> find_record(const ForgetIntent& forget) {
        using T = ForgetIntent::Target;
        switch (forget.target) {
        case T::Latest: {
            std::optional<RecordRef> newest;
            for (std::string_view table : {"ledger_entries", "meal_logs", "workout_sessions", "weight_logs",
                                           "webtoons", "trades", "memories"}) {
                auto found = NEUGEUT_TRY(newest_record(m_context.db, m_context.user, table));
                if (found && (!newest || found->created_at > newest->created_at))
                    newest = found;
            }
            return newest;
        }
        case T::Ledger:
            return find_ledger(forget);
        case T::Webtoon:
            return find_webtoon_ref(forget);
        case T::Memory:
            return find_memory(forget);
        case T::Trade: {
            if (!m_trades)
                m_trades = NEUGEUT_TRY(load_trades(m_context.db, m_context.user));
            for (auto it = m_trades->rbegin(); it != m_trades->rend(); ++it)
                if (forget.instrument_id && it->instrument_id == *forget.instrument_id) {
                    const auto* instrument = rpc::catalog_instrument(it->instrument_id);
                    std::string name = instrument ? instrument->name_ko : "종목";
                    auto day = day_key_of(parse_instant(it->traded_at).value_or(0), 9 * 60);
                    return std::optional<RecordRef>(
                        RecordRef{"trades",
                                  it->id,
                                  "매매 " + name + " " + number_text(it->quantity) +
                                      unit_word(instrument ? instrument->kind : "") + " " +
                                      side_label(it->side) + " (" + month_day(day) + ")",
                                  {}});
                }
            return std::optional<RecordRef>();
        }
        case T::Budget: {
            auto budgets = NEUGEUT_TRY(load_budgets(m_context.db, m_context.user));
            for (const auto& b : budgets)
                if (b.category == forget.category)
                    return std::optional<RecordRef>(
                        RecordRef{"ledger_budgets",
                                  b.id,
                                  "예산 " + b.category.value_or("전체") + " " + won_text(b.monthly_krw),
                                  {}});
            return std::optional<RecordRef>();
        }
        case T::Meal:
            return newest_record(m_context.db, m_context.user, "meal_logs");
        case T::Workout:
            return newest_record(m_context.db, m_context.user, "workout_sessions");
        case T::Weight:
            return newest_record(m_context.db, m_context.user, "weight_logs");
        case T::Any: {
            for (auto finder : {&Resolver::find_ledger, &Resolver::find_webtoon_ref, &Resolver::find_memory})
                if (auto found = NEUGEUT_TRY((this->*finder)(forget)))
                    return found;
            return std::optional<RecordRef>();
        }
        }
        return std::optional<RecordRef>();
    }

    ApiResult<std::optional<ReplyPart>> part(const ForgetIntent& forget) {
        auto found = NEUGEUT_TRY(find_record(forget));
        if (!found)
            return with(
                ReplyPart{"지울 걸 못 찾았어. '어제 택시 12,300원 지워줘'처럼 조금만 더 자세히 말해 줘",
                          Mood::Suspicious, std::nullopt, std::nullopt, false});
        RecordProposal record{"record_delete", delete_summary(found->description),
                              json{{"table", found->table}, {"id", found->id}}, false};
        return with(ReplyPart{with_particle(found->description, Particle::Object) +
                                  " 지울까? 아래 '지우기'를 누르면 지울게",
                              Mood::Plain, record, std::nullopt, false});
    }

    ApiResult<std::optional<ReplyPart>> part(const QuestionIntent& question) {
        return std::optional<ReplyPart>(NEUGEUT_TRY(answer_question(m_context, question)));
    }

    ApiResult<std::optional<ReplyPart>> part(const TalkIntent& talk) {
        return std::optional<ReplyPart>(NEUGEUT_TRY(answer_talk(m_context, talk, text_hash(m_turn.message))));
    }

    const ChatTurn& m_turn;
    UserContext m_context;
    Millis m_now;
    std::optional<std::vector<Webtoon>> m_webtoons;
    std::optional<std::vector<Trade>> m_trades;
    long long m_new_expense = 0;
    int m_expense_count = 0;
    std::optional<std::string> m_expense_category;
};

} // namespace

ApiResult<LocalModel::Reply> LocalModel::reply(const ChatTurn& turn) {
    Profile profile = NEUGEUT_TRY(load_profile(m_db, turn.caller.user_id));
    profile.nickname = turn.nickname;
    UserContext context{m_db, turn.caller.user_id, profile, turn.today};
    Resolver resolver(turn, context, m_clock.now());
    std::vector<ReplyPart> parts;
    for (const auto& intent : understand(turn.message, turn.today))
        if (auto part = NEUGEUT_TRY(resolver.resolve(intent)))
            parts.push_back(std::move(*part));
    if (parts.empty())
        parts.push_back(NEUGEUT_TRY(answer_talk(context, TalkIntent{}, text_hash(turn.message))));
    if (auto remark =
            NEUGEUT_TRY(budget_remark(context, resolver.new_expense(), resolver.expense_category())))
        parts.push_back(std::move(*remark));
    std::stable_partition(parts.begin(), parts.end(), [](const ReplyPart& p) { return p.leads; });

    Reply reply;
    Mood mood = Mood::Plain;
    for (auto& part : parts) {
        reply.text += (reply.text.empty() ? "" : "\n") + part.line;
        mood = strongest(mood, part.mood);
        if (part.record)
            reply.outcome.records.push_back(std::move(*part.record));
        if (part.memory)
            reply.outcome.memories.push_back(std::move(*part.memory));
    }
    reply.look = look_for(mood);
    // Token counts are estimated as a provider would report them, so the cost page sees the calls.
    reply.outcome.usage = Usage{PROVIDER, MODEL, static_cast<std::int64_t>(text_length(turn.message)),
                                static_cast<std::int64_t>(text_length(reply.text)), 0};
    return reply;
}

ApiResult<std::vector<LocalModel::Part>> LocalModel::resolve(const ChatTurn& turn,
                                                             const std::vector<Intent>& intents) {
    Profile profile = NEUGEUT_TRY(load_profile(m_db, turn.caller.user_id));
    profile.nickname = turn.nickname;
    UserContext context{m_db, turn.caller.user_id, profile, turn.today};
    Resolver resolver(turn, context, m_clock.now());
    std::vector<Part> parts;
    for (const auto& intent : intents) {
        if (!is_record(intent))
            continue;
        if (auto part = NEUGEUT_TRY(resolver.resolve(intent)))
            parts.push_back(Part{std::move(part->line), std::move(part->record), std::move(part->memory)});
    }
    return parts;
}

ApiResult<std::vector<std::string>> LocalModel::facts(const ChatTurn& turn) {
    Profile profile = NEUGEUT_TRY(load_profile(m_db, turn.caller.user_id));
    profile.nickname = turn.nickname;
    UserContext context{m_db, turn.caller.user_id, profile, turn.today};
    std::vector<std::string> lines;
    for (const auto& intent : understand(turn.message, turn.today))
        if (const auto* question = std::get_if<QuestionIntent>(&intent))
            lines.push_back(NEUGEUT_TRY(answer_question(context, *question)).line);
    return lines;
}

void LocalModel::write(const ChatTurn& turn, std::shared_ptr<ReplySink> sink) {
    auto result = reply(turn);
    if (!result) {
        sink->fail(result.error().message + " " + result.error().details, Usage{PROVIDER, MODEL, 0, 0, 0});
        return;
    }
    sink->look(result->look);
    sink->text(std::move(result->text));
    sink->finish(std::move(result->outcome));
}

} // namespace neugeut::service::functions
