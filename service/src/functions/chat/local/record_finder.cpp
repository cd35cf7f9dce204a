/*
 * Finds the one stored record that a delete request means and describes it for the user; deleting
 * it is left to others. The target of the request picks the way: some kinds are matched by words,
 * amount, category or instrument, others simply give their newest row. Webtoons and trades are
 * loaded on first use and kept for the life of the finder, and Resolver reads the same lists,
 * while ledger rows, memories and budgets are loaded on each call. An empty optional means that
 * nothing fits; a failed load travels separately as an error through ApiResult.
 */
#include "functions/chat/local/record_finder.hpp"

#include "clock.hpp"
#include "functions/chat/records/numbers.hpp"
#include "functions/chat/records/summaries.hpp"
#include "functions/korean.hpp"
#include "functions/market/instrument_catalog.hpp"

#include <algorithm>

namespace neugeut::service::functions {

// The pointer refers to the finder's own copy, so it must not outlive the finder. The list is not
// refreshed: a webtoon stored after the first call does not show up.
ApiResult<const std::vector<Webtoon>*> RecordFinder::webtoons() {
    if (!m_webtoons)
        m_webtoons = NEUGEUT_TRY(load_webtoons(m_db, m_user));
    return &*m_webtoons;
}

// Kept like the webtoons, so the holdings check for a sale and the search for a trade to delete
// work on the same snapshot.
ApiResult<const std::vector<Trade>*> RecordFinder::trades() {
    if (!m_trades)
        m_trades = NEUGEUT_TRY(load_trades(m_db, m_user));
    return &*m_trades;
}

// Returns the first row that fits, so "newest" rests on the order recent_ledger gives, and rows
// beyond the 300 requested are out of reach. A stated amount must match exactly and every word
// must be found. Without words the amount alone decides, and without either the first row is
// taken.
ApiResult<std::optional<RecordRef>> RecordFinder::find_ledger(const ForgetIntent& forget) {
    auto rows = NEUGEUT_TRY(recent_ledger(m_db, m_user, 300));
    for (const auto& row : rows) {
        if (forget.amount_krw && row.amount != *forget.amount_krw)
            continue;
        // Memo and category are searched as one text, so one word may match the memo and another
        // the category.
        std::string haystack = squeezed(row.memo.value_or("") + row.category);
        bool all = std::all_of(forget.words.begin(), forget.words.end(), [&](const std::string& w) {
            return haystack.find(squeezed(w)) != std::string::npos;
        });
        if (!all)
            continue;
        std::string what = row.memo ? *row.memo : row.category;
        return std::optional<RecordRef>(
            RecordRef{"ledger_entries", row.id,
                      "가계부 " + what + " " + won_text(row.amount) + " (" + month_day(row.occurred_on) + ")",
                      row.created_at});
    }
    return std::optional<RecordRef>();
}

// Unlike the ledger search, the words are joined into one piece, so they must stand side by side
// in the title and in the order spoken: 외모 and 지상주의 find 외모지상주의. The first match in the list wins.
ApiResult<std::optional<RecordRef>> RecordFinder::find_webtoon(const ForgetIntent& forget) {
    const auto* list = NEUGEUT_TRY(webtoons());
    std::string wanted;
    for (const auto& w : forget.words)
        wanted += w;
    wanted = squeezed(wanted);
    // An empty text is found in every title, so without this the first webtoon would be offered
    // for deletion.
    if (wanted.empty())
        return std::optional<RecordRef>();
    for (const auto& w : *list)
        if (squeezed(w.title).find(wanted) != std::string::npos)
            return std::optional<RecordRef>(RecordRef{"webtoons", w.id, "웹툰 " + w.title, {}});
    return std::optional<RecordRef>();
}

// Not every word has to match; each one found adds its length, so longer words weigh more. With
// words of three and two characters, a memory holding both scores 5 and beats one holding only the
// longer, at 3.
ApiResult<std::optional<RecordRef>> RecordFinder::find_memory(const ForgetIntent& forget) {
    auto memories = NEUGEUT_TRY(load_memories(m_db, m_user));
    const Memory* best = nullptr;
    std::size_t best_score = 0;
    for (const auto& m : memories) {
        std::string content = squeezed(m.content);
        std::size_t score = 0;
        for (const auto& w : forget.words)
            if (content.find(squeezed(w)) != std::string::npos)
                score += text_length(w);
        // Starting from zero with a strict comparison means a memory without any match is never
        // chosen, and on a tie the one loaded first stays.
        if (score > best_score) {
            best = &m;
            best_score = score;
        }
    }
    if (!best)
        return std::optional<RecordRef>();
    return std::optional<RecordRef>(RecordRef{"memories", best->id, "기억 " + best->content, {}});
}

// Walks the list from its end, so the newest trade is found only if load_trades returns the oldest
// first. A request without an instrument finds nothing rather than guessing.
ApiResult<std::optional<RecordRef>> RecordFinder::find_trade(const ForgetIntent& forget) {
    const auto* list = NEUGEUT_TRY(trades());
    for (auto it = list->rbegin(); it != list->rend(); ++it)
        if (forget.instrument_id && it->instrument_id == *forget.instrument_id) {
            const auto* instrument = market::catalog_instrument(it->instrument_id);
            std::string name = instrument ? instrument->name_ko : "종목";
            auto day = day_key_of(parse_instant(it->traded_at).value_or(0), 9 * 60);
            return std::optional<RecordRef>(RecordRef{"trades",
                                                      it->id,
                                                      "매매 " + name + " " + number_text(it->quantity) +
                                                          unit_word(instrument ? instrument->kind : "") +
                                                          " " + side_label(it->side) + " (" + month_day(day) +
                                                          ")",
                                                      {}});
        }
    return std::optional<RecordRef>();
}

// A budget without a category covers the whole month and is shown as 전체; it matches only a request
// that names no category either.
ApiResult<std::optional<RecordRef>> RecordFinder::find_budget(const ForgetIntent& forget) {
    auto budgets = NEUGEUT_TRY(load_budgets(m_db, m_user));
    for (const auto& b : budgets)
        if (b.category == forget.category)
            return std::optional<RecordRef>(
                RecordRef{"ledger_budgets",
                          b.id,
                          "예산 " + b.category.value_or("전체") + " " + won_text(b.monthly_krw),
                          {}});
    return std::optional<RecordRef>();
}

// Compares the newest row of each table by creation time, so those times must be comparable across
// tables. On a tie the table earlier in the list wins. Budgets are not in the list and are found
// only when asked for as such.
ApiResult<std::optional<RecordRef>> RecordFinder::newest_of_all() {
    std::optional<RecordRef> newest;
    for (std::string_view table : {"ledger_entries", "meal_logs", "workout_sessions", "weight_logs",
                                   "webtoons", "trades", "memories"}) {
        auto found = NEUGEUT_TRY(newest_record(m_db, m_user, table));
        if (found && (!newest || found->created_at > newest->created_at))
            newest = found;
    }
    return newest;
}

ApiResult<std::optional<RecordRef>> RecordFinder::find(const ForgetIntent& forget) {
    using T = ForgetIntent::Target;
    switch (forget.target) {
    case T::Latest:
        return newest_of_all();
    case T::LastAction: // undone, not deleted: the resolver takes it back through its action
        return std::optional<RecordRef>();
    case T::Ledger:
        return find_ledger(forget);
    case T::Webtoon:
        return find_webtoon(forget);
    case T::Memory:
        return find_memory(forget);
    case T::Trade:
        return find_trade(forget);
    case T::Budget:
        return find_budget(forget);
    // For meals, workouts and weights the words and amount of the request are ignored.
    case T::Meal:
        return newest_record(m_db, m_user, "meal_logs");
    case T::Workout:
        return newest_record(m_db, m_user, "workout_sessions");
    case T::Weight:
        return newest_record(m_db, m_user, "weight_logs");
    // The order is a priority: a ledger match hides a webtoon or memory that would fit as well.
    // Trades and budgets are not tried here, so they need a request that names them as the target.
    case T::Any:
        for (auto finder :
             {&RecordFinder::find_ledger, &RecordFinder::find_webtoon, &RecordFinder::find_memory})
            if (auto found = NEUGEUT_TRY((this->*finder)(forget)))
                return found;
        return std::optional<RecordRef>();
    }
    return std::optional<RecordRef>();
}

} // namespace neugeut::service::functions
