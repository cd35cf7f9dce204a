// Spending, income and budgets: "택시 12,300원", "월급 들어옴 300만원", "식비 예산 40만원".

#include "functions/chat/local/readers.hpp"

#include "functions/chat/records/lexicon.hpp"
#include "functions/korean.hpp"

#include <algorithm>
#include <cmath>

namespace neugeut::service::functions::reading {

// Returns one entry per amount, so "택시 12300원 커피 4500원" gives two, each described by its own
// stretch of words. The numbers must come in text order, because the stretches are cut from the
// end of one amount to the start of the next.
std::vector<Intent> read_ledger(const Clause& clause, std::string_view today) {
    std::vector<Intent> out;
    // "냈" is in both this list and the spent list: it marks a bare number as money and also rules
    // out income.
    bool giving = clause.has_any({U"줬", U"드렸", U"보냈", U"냈"});
    bool receiving = clause.has_any({U"들어왔", U"받았", U"벌었", U"입금", U"들어옴", U"받음"});
    bool spent = clause.has_any({U"썼", U"씀", U"나갔", U"나감", U"결제", U"샀", U"냈"});
    std::vector<const NumberMention*> money;
    // The end of the last accepted amount. A rejected number doesn't move it, so the words before
    // that number still count for the next one.
    std::size_t since = 0;
    for (const auto& n : clause.numbers) {
        bool amount = is_ledger_money(n) && n.value >= 1 && n.value <= 1e9;
        // A plain number is money when the words before it name something bought ("아아 4500") or the
        // clause says it was spent or received ("12000 씀").
        if (!amount && is_bare_amount(n)) {
            std::u32string_view before = std::u32string_view(clause.lower).substr(since, n.begin - since);
            amount = expense_category_in(before) || income_category_in(before) || food_in(before) || spent ||
                     receiving;
        }
        if (amount) {
            money.push_back(&n);
            since = n.end;
        }
    }
    if (money.empty())
        return out;
    // One day holds for the whole clause; without a day word it is today.
    std::string day = day_said(clause, today).value_or(std::string(today));
    std::size_t previous_end = 0;
    for (std::size_t k = 0; k < money.size(); ++k) {
        const NumberMention& amount = *money[k];
        // The words since the previous amount describe this one; the last amount also takes the words
        // after it when nothing came before ("12,300원 택시").
        std::vector<std::u32string> memo_words;
        for (const auto& w : clause.words) {
            bool before = w.begin >= previous_end && w.end <= amount.begin;
            if (before && !is_filler(w.text) && !is_date_word(clause, w))
                memo_words.push_back(strip_particle(w.text));
        }
        // Only the last amount may look ahead, because words after an earlier one belong to the
        // next amount.
        if (memo_words.empty() && k + 1 == money.size())
            for (const auto& w : clause.words)
                if (w.begin >= amount.end && !is_filler(w.text) && !is_date_word(clause, w))
                    memo_words.push_back(strip_particle(w.text));
        // Unlike memo_words, this keeps fillers and date words, as it serves only to find an
        // income category.
        std::u32string segment = clause.lower.substr(previous_end, amount.begin - previous_end);
        previous_end = amount.end;

        LedgerIntent entry;
        entry.amount_krw = std::llround(amount.value);
        entry.occurred_on = day;
        auto income = income_category_in(segment);
        // With a single amount the category may stand anywhere in the clause. With several, a
        // search of the whole clause would give one entry's income word to all of them.
        if (!income && money.size() == 1)
            income = income_category_in(clause.lower);
        // A giving verb rules out income whatever else is said: "용돈 10만원 드렸어" becomes an expense
        // even if 용돈 names an income category.
        bool is_income = (income && !giving) || (receiving && !giving);
        if (is_income) {
            entry.kind = "income";
            entry.category = income ? income->category : "기타";
        } else {
            entry.kind = "expense";
            std::u32string memo_text = decode_utf8(join_words(memo_words));
            // The memo is tried before the whole clause, so that with several amounts each gets
            // the category of its own words first.
            auto hit = expense_category_in(memo_text);
            if (!hit)
                hit = expense_category_in(clause.lower);
            // A dish without a category word ("떡볶이") is still food.
            entry.category = hit ? hit->category : food_in(memo_text) ? "식비" : "기타";
            // Unsure only when neither a category word nor a dish was found and the entry fell
            // back to "기타".
            if (!hit && entry.category == "기타")
                entry.certainty = Certainty::Unsure;
            // Gift money given away overrides whatever category the words suggested, and is
            // certain.
            if (clause.has_any({U"용돈", U"세뱃돈"}) && giving) {
                entry.category = "경조사";
                entry.certainty = Certainty::Sure;
            }
        }
        std::string memo = join_words(memo_words);
        if (!memo.empty())
            entry.memo = shorten(memo, 100);
        out.push_back(std::move(entry));
    }
    return out;
}

// The first usable won amount decides: "식비 예산 40만원" sets 400,000 for 식비. Plain numbers are passed
// over, so "예산 40" alone sets nothing.
std::optional<Intent> read_budget(const Clause& clause) {
    if (!clause.has(U"예산"))
        return std::nullopt;
    for (const auto& n : clause.numbers) {
        if (!n.is_money_in_won())
            continue;
        std::u32string before = clause.lower.substr(0, n.begin);
        std::optional<std::string> category;
        // Words for the whole month leave the category unset, even if a category is also named.
        if (!clause.has_any({U"전체", U"한 달", U"한달", U"총예산", U"총 예산"}))
            category = category_named(before);
        if (n.value > 1e10)
            continue;
        long long amount = std::llround(n.value);
        // A budget of 0 is a request to remove it, so it goes out as a ForgetIntent for the same
        // category.
        if (amount == 0) {
            ForgetIntent forget;
            forget.target = ForgetIntent::Target::Budget;
            forget.category = category;
            return forget;
        }
        return BudgetIntent{category, amount};
    }
    return std::nullopt;
}

} // namespace neugeut::service::functions::reading
