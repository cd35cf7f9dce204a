#include "functions/chat/local/understanding.hpp"

#include "clock.hpp"
#include "functions/chat/local/lexicon.hpp"
#include "functions/chat/local/numbers.hpp"
#include "functions/korean.hpp"
#include "functions/market/instrument_catalog.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace neugeut::service::functions {

namespace {

using Words = std::initializer_list<std::u32string_view>;

struct Word {
    std::u32string text;
    std::size_t begin = 0, end = 0;
};

struct Clause {
    std::u32string text;  // as typed
    std::u32string lower; // ASCII letters lowered
    std::vector<Word> words;
    std::vector<NumberMention> numbers;
    bool question = false;

    bool has(std::u32string_view needle) const { return lower.find(needle) != std::u32string::npos; }
    bool has_any(Words needles) const {
        return std::any_of(needles.begin(), needles.end(), [this](auto n) { return has(n); });
    }
    bool has_word(Words keywords) const {
        for (const auto& w : words)
            for (auto k : keywords)
                if (word_is(w.text, k))
                    return true;
        return false;
    }
};

bool is_punctuation(char32_t c) {
    return c == '.' || c == ',' || c == '!' || c == '?' || c == '~' || c == U'…' || c == '"' || c == '\'' ||
           c == '(' || c == ')' || c == '[' || c == ']' || c == U'“' || c == U'”' || c == U'‘' || c == U'’' ||
           c == U'「' || c == U'」' || c == U'『' || c == U'』' || c == ':' || c == ';' || c == '^';
}

bool is_digit(char32_t c) {
    return c >= '0' && c <= '9';
}

bool is_weekday_syllable(char32_t c) {
    return std::u32string_view(U"월화수목금토일").find(c) != std::u32string_view::npos;
}

Clause make_clause(std::u32string text) {
    Clause clause;
    while (!text.empty() && is_space(text.back()))
        text.pop_back();
    clause.text = std::move(text);
    clause.lower = clause.text;
    for (auto& c : clause.lower)
        if (c >= 'A' && c <= 'Z')
            c += 32;
    std::size_t i = 0;
    while (i < clause.lower.size()) {
        while (i < clause.lower.size() && (is_space(clause.lower[i]) || is_punctuation(clause.lower[i])))
            ++i;
        std::size_t start = i;
        while (i < clause.lower.size() && !is_space(clause.lower[i]))
            ++i;
        std::size_t end = i;
        while (end > start && is_punctuation(clause.lower[end - 1]) && clause.lower[end - 1] != ',')
            --end;
        while (end > start && clause.lower[end - 1] == ',')
            --end;
        if (end > start)
            clause.words.push_back(Word{clause.lower.substr(start, end - start), start, end});
    }
    clause.numbers = find_numbers(clause.lower);
    static const Words QUESTION_PHRASES = {
        U"얼마나", U"얼마야", U"얼마 썼",   U"얼마썼",  U"얼마 남", U"얼마남",  U"얼마 벌",   U"얼마벌",
        U"뭐 봐",  U"뭐봐",   U"뭐 보지",   U"뭐보지",  U"뭐 먹었", U"뭐먹었",  U"몇 칼로리", U"어땠어",
        U"어땠지", U"어때",   U"할까",      U"될까",    U"먹을까",  U"뭐 하지", U"뭐하지",    U"뭐해",
        U"뭐 해",  U"뭐함",   U"뭐 기억",   U"뭘 기억", U"알려줘",  U"알려 줘", U"보여줘",    U"보여 줘",
        U"몇 번",  U"몇번",   U"먹어도 돼", U"돼?"};
    clause.question = clause.has(U"?") || clause.has_any(QUESTION_PHRASES);
    return clause;
}

// Splits at line breaks, sentence ends and commas, but never inside a number ("12,300", "0.5") or a list
// of weekdays ("월,수,금"); "그리고" also separates.
std::vector<Clause> split_clauses(std::string_view message) {
    std::u32string text = decode_utf8(message);
    std::vector<std::u32string> parts;
    std::u32string current;
    auto flush = [&] {
        std::u32string trimmed = decode_utf8(tidy(encode_utf8(current)));
        if (!trimmed.empty())
            parts.push_back(trimmed);
        current.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        char32_t prev = i > 0 ? text[i - 1] : 0;
        char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
        bool between_digits = is_digit(prev) && is_digit(next);
        if (c == '\n' || c == ';' || c == U'、') {
            flush();
        } else if (c == '?' || c == '!') {
            current.push_back(c);
            flush();
        } else if ((c == '.' || c == ',') && !between_digits &&
                   !(c == ',' && is_weekday_syllable(prev) && is_weekday_syllable(next))) {
            flush();
        } else {
            current.push_back(c);
        }
        // "그리고" as a word of its own joins two statements.
        static const std::u32string_view AND = U" 그리고 ";
        if (current.size() >= AND.size() && std::u32string_view(current).ends_with(AND)) {
            current.resize(current.size() - AND.size());
            flush();
        }
    }
    flush();
    std::vector<Clause> clauses;
    for (auto& part : parts)
        clauses.push_back(make_clause(std::move(part)));
    return clauses;
}

std::string day_offset(std::string_view today, int days) {
    return add_days(today, days);
}

// The most recent day (today included) that falls on the weekday.
std::string last_weekday(std::string_view today, int weekday) {
    int back = (weekday_index(today) - weekday + 7) % 7;
    return day_offset(today, -back);
}

int weekday_number(const std::string& key) {
    static const char* KEYS[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    for (int i = 0; i < 7; ++i)
        if (key == KEYS[i])
            return i;
    return 0;
}

// The day a statement is about, when it says one.
std::optional<std::string> day_said(const Clause& clause, std::string_view today) {
    if (clause.has_any({U"그끄저께", U"그끄제"}))
        return day_offset(today, -3);
    if (clause.has_any({U"그저께", U"그제", U"엊그제"}))
        return day_offset(today, -2);
    if (clause.has(U"어제"))
        return day_offset(today, -1);
    if (clause.has(U"오늘") || clause.has(U"아까") || clause.has(U"방금"))
        return std::string(today);
    for (std::size_t k = 0; k < clause.numbers.size(); ++k) {
        const auto& n = clause.numbers[k];
        // "3일 전"
        if (n.suffix == U"일" && clause.lower.substr(n.end).starts_with(U" 전") && n.value >= 1 &&
            n.value <= 60)
            return day_offset(today, -static_cast<int>(n.value));
        // "3월 5일": this year, or last year when that day is still to come.
        if (n.suffix == U"월" && k + 1 < clause.numbers.size() &&
            clause.numbers[k + 1].suffix_starts(U"일")) {
            int month = static_cast<int>(n.value), day = static_cast<int>(clause.numbers[k + 1].value);
            if (month < 1 || month > 12 || day < 1 || day > 31)
                continue;
            int year = std::atoi(std::string(today.substr(0, 4)).c_str());
            char key[32];
            std::snprintf(key, sizeof key, "%04d-%02d-%02d", year, month, day);
            if (!is_day_key(key))
                continue;
            if (std::string(key) > today)
                std::snprintf(key, sizeof key, "%04d-%02d-%02d", year - 1, month, day);
            return is_day_key(key) ? std::optional<std::string>(key) : std::nullopt;
        }
    }
    bool last_week = clause.has_any({U"지난주", U"지난 주", U"저번주", U"저번 주"});
    for (const auto& word : clause.words)
        if (auto key = weekday_word(word.text)) {
            int weekday = weekday_number(*key);
            if (last_week) {
                // Monday of this week, a week back, then forward to the weekday.
                std::string monday = last_weekday(today, 1);
                return day_offset(monday, -7 + (weekday + 6) % 7);
            }
            return last_weekday(today, weekday);
        }
    return std::nullopt;
}

bool blocks_records(const Clause& clause) {
    static const Words FUTURE = {U"내일",  U"모레",   U"다음 주", U"다음주", U"다음 달", U"다음달",
                                 U"할 거", U"할거",   U"쓸 거",   U"쓸거",   U"살 거",   U"살거",
                                 U"예정",  U"할까",   U"살까",    U"싶어",   U"싶다",    U"싶은",
                                 U"계획",  U"사려고", U"쓰려고",  U"하려고", U"갈 거",   U"갈거"};
    static const Words NEGATION = {U"안 썼",  U"안썼",  U"안 샀", U"안샀",    U"못 샀",  U"안 먹었",
                                   U"안먹었", U"안 했", U"안했",  U"안 팔았", U"못 팔았"};
    return clause.has_any(FUTURE) || clause.has_any(NEGATION);
}

std::string join_words(const std::vector<std::u32string>& words) {
    std::u32string out;
    for (const auto& w : words) {
        if (!out.empty())
            out.push_back(' ');
        out += w;
    }
    return encode_utf8(out);
}

// Words that carry no description of a record: dates, verbs of spending, fillers.
bool is_filler(std::u32string_view word) {
    static const Words EXACT = {U"오늘", U"어제",   U"그제",   U"그저께",   U"엊그제", U"아까",   U"방금",
                                U"정도", U"쯤",     U"총",     U"약",       U"그리고", U"가계부", U"기록",
                                U"좀",   U"나",     U"내가",   U"난",       U"저",     U"제가",   U"완전",
                                U"진짜", U"ㅋㅋ",   U"ㅠㅠ",   U"ㅎㅎ",     U"추가",   U"지출",   U"수입",
                                U"돈",   U"결제",   U"카드로", U"현금으로", U"카드",   U"현금",   U"전",
                                U"원",   U"지난주", U"저번주", U"이번에",   U"전에",   U"주고",   U"내고"};
    static const Words PREFIXES = {
        U"썼",   U"냈",    U"결제",   U"먹었", U"먹음", U"탔",   U"샀",   U"받았", U"들어왔", U"나갔",
        U"했",   U"적어",  U"기록해", U"넣어", U"씀",   U"쓰고", U"들었", U"나왔", U"벌었",   U"입금",
        U"사먹", U"사 먹", U"시켜",   U"시킴", U"줬",   U"드렸", U"보냈", U"ㅋㅋ", U"ㅎㅎ",   U"ㅠ"};
    for (auto w : EXACT)
        if (word == w)
            return true;
    for (auto p : PREFIXES)
        if (word.starts_with(p))
            return true;
    if (weekday_word(word))
        return true;
    // Connecting verbs ("있어서", "배고파서") explain, they do not name the thing bought.
    for (std::u32string_view ending : {U"어서", U"아서", U"해서", U"여서", U"니까"})
        if (word.size() > ending.size() && word.ends_with(ending))
            return true;
    return false;
}

bool is_day_number(const NumberMention& n) {
    return n.suffix_starts(U"일") || n.suffix_starts(U"월") || n.suffix_starts(U"시") ||
           n.suffix_starts(U"분");
}

// A word that only dates the record: "3일", "12월", "5일에".
bool is_date_word(const Clause& clause, const Word& word) {
    for (const auto& n : clause.numbers)
        if (n.begin <= word.begin && word.begin < n.end && is_day_number(n))
            return true;
    return false;
}

// Money said in won as a ledger would take it: "9천원", "12,300원에", but not "만원의 행복".
bool is_ledger_money(const NumberMention& n) {
    if (!n.is_money_in_won())
        return false;
    if (n.suffix.empty())
        return true;
    static const Words ALLOWED = {U"",     U"에",     U"어치", U"짜리",   U"씩",  U"이야", U"임", U"이었어",
                                  U"정도", U"쯤",     U"이나", U"요",     U"은",  U"이",   U"을", U"이고",
                                  U"인데", U"나왔어", U"나옴", U"들었어", U"듦",  U"썼어", U"씀", U"결제",
                                  U"이랑", U"랑",     U"하고", U"이요",   U"이네"};
    std::u32string_view rest = std::u32string_view(n.suffix).substr(1);
    return std::find(ALLOWED.begin(), ALLOWED.end(), rest) != ALLOWED.end();
}

// ---- ledger -------------------------------------------------------------------------------------------

std::vector<Intent> read_ledger(const Clause& clause, std::string_view today) {
    std::vector<Intent> out;
    std::vector<const NumberMention*> money;
    for (const auto& n : clause.numbers)
        if (is_ledger_money(n) && n.value >= 1 && n.value <= 1e9)
            money.push_back(&n);
    if (money.empty())
        return out;
    bool giving = clause.has_any({U"줬", U"드렸", U"보냈", U"냈"});
    bool receiving = clause.has_any({U"들어왔", U"받았", U"벌었", U"입금", U"들어옴", U"받음"});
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
        if (memo_words.empty() && k + 1 == money.size())
            for (const auto& w : clause.words)
                if (w.begin >= amount.end && !is_filler(w.text) && !is_date_word(clause, w))
                    memo_words.push_back(strip_particle(w.text));
        std::u32string segment = clause.lower.substr(previous_end, amount.begin - previous_end);
        previous_end = amount.end;

        LedgerIntent entry;
        entry.amount_krw = std::llround(amount.value);
        entry.occurred_on = day;
        auto income = income_category_in(segment);
        if (!income)
            income = income_category_in(clause.lower);
        bool is_income = (income && !giving) || (receiving && !giving);
        if (is_income) {
            entry.kind = "income";
            entry.category = income ? income->category : "기타";
        } else {
            entry.kind = "expense";
            std::u32string memo_text = decode_utf8(join_words(memo_words));
            auto hit = expense_category_in(memo_text);
            if (!hit)
                hit = expense_category_in(clause.lower);
            // A dish without a category word ("떡볶이") is still food.
            entry.category = hit ? hit->category : food_in(memo_text) ? "식비" : "기타";
            if (clause.has_any({U"용돈", U"세뱃돈"}) && giving)
                entry.category = "경조사";
        }
        std::string memo = join_words(memo_words);
        if (!memo.empty())
            entry.memo = shorten(memo, 100);
        out.push_back(std::move(entry));
    }
    return out;
}

// ---- budgets ------------------------------------------------------------------------------------------

std::optional<Intent> read_budget(const Clause& clause) {
    if (!clause.has(U"예산"))
        return std::nullopt;
    for (const auto& n : clause.numbers) {
        if (!n.is_money_in_won())
            continue;
        std::u32string before = clause.lower.substr(0, n.begin);
        std::optional<std::string> category;
        if (!clause.has_any({U"전체", U"한 달", U"한달", U"총예산", U"총 예산"}))
            category = category_named(before);
        if (n.value > 1e10)
            continue;
        long long amount = std::llround(n.value);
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

// ---- trades -------------------------------------------------------------------------------------------

struct InstrumentHit {
    std::int64_t id = 0;
    std::size_t at = 0, length = 0;
};

std::optional<InstrumentHit> instrument_in(const Clause& clause) {
    std::optional<InstrumentHit> best;
    for (const auto& instrument : rpc::instrument_catalog()) {
        std::vector<std::string> names = {instrument.name_ko, instrument.symbol, instrument.name};
        names.insert(names.end(), instrument.aliases.begin(), instrument.aliases.end());
        for (const auto& name : names) {
            std::u32string wanted = decode_utf8(lower_ascii(name));
            if (wanted.size() < 2)
                continue;
            for (const auto& w : clause.words) {
                // The name is the word, perhaps with a particle: 비트코인을, 테슬라. Two-word names
                // ("Shiba Inu") are matched on the text.
                bool match = word_is(w.text, wanted);
                std::size_t at = w.begin;
                if (!match && wanted.find(' ') != std::u32string::npos &&
                    clause.lower.substr(w.begin).starts_with(wanted))
                    match = true;
                if (match && (!best || wanted.size() > best->length))
                    best = InstrumentHit{instrument.id, at, wanted.size()};
            }
        }
    }
    return best;
}

std::optional<Intent> read_trade(const Clause& clause, std::string_view today) {
    auto instrument = instrument_in(clause);
    if (!instrument)
        return std::nullopt;
    TradeIntent trade;
    trade.instrument_id = instrument->id;
    bool sell = clause.has_any({U"팔았", U"매도", U"익절", U"손절", U"처분"});
    bool buy = clause.has_any({U"샀", U"매수", U"구매", U"담았", U"줍줍", U"추매", U"물탔", U"사 왔"});
    bool held = clause.has_any({U"들고 있", U"갖고 있", U"가지고 있", U"보유", U"원래"});
    if (sell)
        trade.side = "sell";
    else if (buy)
        trade.side = "buy";
    else if (held)
        trade.side = "initial";
    else
        return std::nullopt;
    const rpc::CatalogInstrument* known = rpc::catalog_instrument(instrument->id);
    std::u32string symbol = decode_utf8(lower_ascii(known ? known->symbol : ""));
    for (const auto& n : clause.numbers) {
        bool counted =
            n.suffix_starts(U"개") ||
            (n.suffix_starts(U"주") && !n.suffix_starts(U"주일") && !n.suffix_starts(U"주전") &&
             !n.suffix_starts(U"주 전")) ||
            n.suffix_starts(U"코인") ||
            (n.suffix.empty() && !n.big_unit && clause.lower.substr(n.end).starts_with(U" " + symbol));
        if (!trade.quantity && counted && !n.dollar_sign && n.value > 0) {
            trade.quantity = n.value;
            continue;
        }
        bool won = n.is_money_in_won(), dollars = n.is_dollars();
        if (!trade.money && (won || dollars) && n.value > 0) {
            trade.money = n.value;
            trade.currency = dollars ? "USD" : "KRW";
            std::u32string_view before = std::u32string_view(clause.lower).substr(0, n.begin);
            if (n.suffix.find(U"어치") != std::u32string::npos || before.ends_with(U"총 ") ||
                before.ends_with(U"총"))
                trade.price_meaning = PriceMeaning::Total;
            else if (n.suffix.ends_with(U"에") || before.ends_with(U"평단 ") || before.ends_with(U"개당 ") ||
                     before.ends_with(U"주당 ") || before.ends_with(U"@ ") || before.ends_with(U"@"))
                trade.price_meaning = PriceMeaning::PerUnit;
        }
    }
    auto day = day_said(clause, today);
    trade.day = day.value_or(std::string(today));
    trade.day_said = day.has_value() && *day != today;
    for (std::u32string_view marker : {U"이유는", U"이유:", U"이유 ", U"왜냐면", U"왜냐하면"}) {
        auto at = clause.text.find(marker);
        if (at == std::u32string::npos)
            continue;
        std::string reason = tidy(encode_utf8(std::u32string_view(clause.text).substr(at + marker.size())));
        if (!reason.empty())
            trade.reason = shorten(reason, 200);
        break;
    }
    return trade;
}

// ---- weight -------------------------------------------------------------------------------------------

bool is_kilograms(const NumberMention& n) {
    return n.suffix_starts(U"kg") || n.suffix_starts(U"키로") || n.suffix_starts(U"킬로") ||
           n.suffix_starts(U"킬로그램");
}

std::optional<Intent> read_weight(const Clause& clause, std::string_view today) {
    bool said = clause.has_any({U"몸무게", U"체중"});
    bool scale = clause.has_any({U"나왔", U"찍었", U"쟀", U"됐어", U"됐다", U"빠졌", U"쪘"});
    if (!said && !scale)
        return std::nullopt;
    for (const auto& n : clause.numbers)
        if (is_kilograms(n) && n.value >= 20 && n.value <= 300 && (said || clause.numbers.size() == 1))
            return WeightIntent{std::round(n.value * 10) / 10,
                                day_said(clause, today).value_or(std::string(today))};
    return std::nullopt;
}

// ---- workouts -----------------------------------------------------------------------------------------

std::optional<Intent> read_workout(const Clause& clause, std::string_view today) {
    auto hits = exercises_in(clause.lower);
    if (hits.empty())
        return std::nullopt;
    WorkoutIntent workout;
    workout.day = day_said(clause, today).value_or(std::string(today));
    // "러닝 30분 뛰었어" names running twice: one part.
    hits.erase(std::unique(hits.begin(), hits.end(),
                           [](const ExerciseHit& a, const ExerciseHit& b) {
                               return a.exercise->id == b.exercise->id;
                           }),
               hits.end());
    for (std::size_t h = 0; h < hits.size(); ++h) {
        const Exercise& exercise = *hits[h].exercise;
        // Numbers before the first exercise belong to it ("5km 달렸어"); the rest to the one they follow.
        std::size_t from = h == 0 ? 0 : hits[h].at + hits[h].length;
        std::size_t to = h + 1 < hits.size() ? hits[h + 1].at : clause.lower.size();
        WorkoutPart part;
        part.exercise_id = std::string(exercise.id);
        part.label = std::string(exercise.label);
        part.cardio = exercise.cardio;
        for (std::size_t k = 0; k < clause.numbers.size(); ++k) {
            const auto& n = clause.numbers[k];
            if (n.begin < from || n.begin >= to)
                continue;
            // Counts beyond any workout are typing slips; clamped so they stay numbers.
            int whole = static_cast<int>(std::lround(std::min(n.value, 10000.0)));
            // "5x5": sets times reps.
            if (n.suffix.empty() && n.end < clause.lower.size() &&
                (clause.lower[n.end] == 'x' || clause.lower[n.end] == 'X') && k + 1 < clause.numbers.size() &&
                clause.numbers[k + 1].begin == n.end + 1) {
                part.sets = whole;
                part.reps = static_cast<int>(std::lround(std::min(clause.numbers[k + 1].value, 10000.0)));
                ++k;
            } else if (n.suffix_starts(U"km") || n.suffix_starts(U"킬로미터") ||
                       (exercise.cardio && (n.suffix_starts(U"키로") || n.suffix_starts(U"킬로")))) {
                part.km = n.value;
            } else if (is_kilograms(n)) {
                part.weight_kg = n.value;
            } else if (n.suffix_starts(U"세트") || n.suffix_starts(U"set")) {
                part.sets = whole;
            } else if (n.suffix_starts(U"회") || n.suffix_starts(U"개") || n.suffix_starts(U"번") ||
                       n.suffix_starts(U"rep")) {
                part.reps = whole;
            } else if (n.suffix_starts(U"분")) {
                part.minutes += whole;
            } else if (n.suffix_starts(U"시간")) {
                part.minutes += static_cast<int>(std::lround(std::min(n.value, 24.0) * 60));
            }
        }
        if (!part.cardio && part.reps > 0 && part.sets == 0)
            part.sets = 1;
        part.sets = std::clamp(part.sets, 0, 20);
        part.minutes = std::min(part.minutes, 24 * 60);
        part.weight_kg = std::min(part.weight_kg, 1000.0);
        part.km = std::min(part.km, 1000.0);
        workout.parts.push_back(std::move(part));
    }
    bool numbers_said = std::any_of(workout.parts.begin(), workout.parts.end(), [](const WorkoutPart& p) {
        return p.sets > 0 || p.minutes > 0 || p.km > 0 || p.weight_kg > 0;
    });
    bool done_said =
        clause.has_any({U"했", U"함", U"뛰었", U"다녀왔", U"완료", U"끝", U"갔다", U"걸었", U"탔", U"달렸"});
    if (!numbers_said && !done_said)
        return std::nullopt;
    return workout;
}

// ---- webtoons -----------------------------------------------------------------------------------------

std::vector<std::string> days_in(const Clause& clause, std::vector<std::size_t>* day_words = nullptr) {
    std::vector<bool> on(7, false);
    const auto& keys = weekday_keys();
    auto set = [&](std::string_view key) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key)
                on[i] = true;
    };
    for (std::size_t wi = 0; wi < clause.words.size(); ++wi) {
        const std::u32string& w = clause.words[wi].text;
        bool used = false;
        if (auto key = weekday_word(w)) {
            set(*key);
            used = true;
        } else if (word_is(w, U"매일") || w.starts_with(U"매일")) {
            for (const auto& k : keys)
                set(k);
            used = true;
        } else if (w.starts_with(U"평일")) {
            for (int i = 0; i < 5; ++i)
                set(keys[i]);
            used = true;
        } else if (w.starts_with(U"주말")) {
            set("sat");
            set("sun");
            used = true;
        } else {
            // "월수금", "월,목", "수·일", "화/토", "토요일이랑" already handled above.
            std::u32string_view core(w);
            for (std::u32string_view tail : {U"요일", U"에", U"마다"})
                if (core.size() > tail.size() && core.ends_with(tail))
                    core.remove_suffix(tail.size());
            bool all_days = !core.empty();
            int count = 0;
            for (char32_t c : core) {
                if (is_weekday_syllable(c))
                    ++count;
                else if (c != ',' && c != U'·' && c != '/' && c != U'、')
                    all_days = false;
            }
            if (all_days && (count >= 2 || (count == 1 && w.size() > 1 && w.ends_with(U"마다")))) {
                for (char32_t c : core)
                    if (is_weekday_syllable(c)) {
                        static const std::u32string_view ORDER = U"월화수목금토일";
                        on[ORDER.find(c)] = true;
                    }
                used = true;
            }
        }
        if (used && day_words)
            day_words->push_back(wi);
    }
    std::vector<std::string> days;
    for (std::size_t i = 0; i < on.size(); ++i)
        if (on[i])
            days.push_back(keys[i]);
    return days;
}

std::optional<std::string> platform_in(const Clause& clause) {
    if (clause.has_any({U"카카오페이지", U"카카페"}))
        return "kakaopage";
    if (clause.has_any({U"카카오웹툰", U"카카오 웹툰", U"카카오"}))
        return "kakao";
    if (clause.has_any({U"네이버", U"네웹"}))
        return "naver";
    return std::nullopt;
}

std::optional<std::string> quoted_text(const std::u32string& text) {
    static const std::pair<char32_t, char32_t> QUOTES[] = {{'"', '"'},   {'\'', '\''},   {U'“', U'”'},
                                                           {U'‘', U'’'}, {U'「', U'」'}, {U'『', U'』'},
                                                           {'<', '>'},   {U'《', U'》'}};
    for (auto [open, close] : QUOTES) {
        auto a = text.find(open);
        if (a == std::u32string::npos)
            continue;
        auto b = text.find(close, a + 1);
        if (b == std::u32string::npos || b == a + 1)
            continue;
        return tidy(encode_utf8(text.substr(a + 1, b - a - 1)));
    }
    return std::nullopt;
}

std::optional<std::string> status_in(const Clause& clause) {
    if (clause.has_any({U"다시 볼", U"다시 봐", U"다시 보", U"다시봐", U"다시볼"}))
        return "reading";
    if (clause.has_any(
            {U"하차", U"완결", U"다 봤", U"다봤", U"끊었", U"그만 볼", U"그만볼", U"안 볼래", U"안볼래"}))
        return "done";
    if (clause.has_any({U"쉴래", U"쉬어", U"보류", U"잠깐 안", U"잠시 안", U"묵혀"}))
        return "paused";
    return std::nullopt;
}

bool is_webtoon_filler(std::u32string_view w) {
    static const Words EXACT = {U"웹툰",   U"연재",   U"매주",         U"요즘", U"요새",     U"새로", U"목록",
                                U"목록에", U"이거",   U"저장",         U"등록", U"챙겨줘",   U"나는", U"난",
                                U"네이버", U"카카오", U"카카오페이지", U"네웹", U"카카페",   U"보는", U"보고",
                                U"봐",     U"있어",   U"거",           U"중",   U"웹툰으로", U"다",   U"이제",
                                U"잠깐",   U"잠시",   U"안",           U"그만", U"다시",     U"볼래", U"좀"};
    static const Words PREFIXES = {U"추가", U"넣어",   U"올라",   U"나와", U"나오", U"업데이트", U"챙겨",
                                   U"하차", U"완결",   U"봤",     U"끊었", U"쉴래", U"쉬어",     U"보류",
                                   U"기록", U"저장해", U"등록해", U"웹툰", U"연재"};
    for (auto e : EXACT)
        if (w == e)
            return true;
    for (auto p : PREFIXES)
        if (w.starts_with(p))
            return true;
    return false;
}

std::optional<Intent> read_webtoon(const Clause& clause) {
    std::vector<std::size_t> day_words;
    std::vector<std::string> days = days_in(clause, &day_words);
    auto platform = platform_in(clause);
    auto status = status_in(clause);
    bool said_webtoon = clause.has(U"웹툰") || clause.has(U"연재") || platform.has_value();
    bool schedule_said =
        !days.empty() && clause.has_any({U"올라와", U"올라오", U"나와", U"나오는", U"업데이트", U"챙겨",
                                         U"보고 있", U"보는", U"연재", U"추가"});
    if (!said_webtoon && !schedule_said && !status)
        return std::nullopt;
    WebtoonIntent webtoon;
    webtoon.days = days;
    webtoon.platform = platform;
    webtoon.status = days.empty() ? status : std::nullopt;
    webtoon.said_webtoon = said_webtoon;
    if (auto quoted = quoted_text(clause.text)) {
        webtoon.title = *quoted;
    } else {
        // The title is the run of words before the first weekday or keyword; after "웹툰" when it leads.
        std::vector<std::u32string> title;
        bool started = false;
        for (std::size_t wi = 0; wi < clause.words.size(); ++wi) {
            bool is_day = std::find(day_words.begin(), day_words.end(), wi) != day_words.end();
            const std::u32string& w = clause.words[wi].text;
            if (is_day || is_webtoon_filler(w)) {
                if (started)
                    break;
                continue;
            }
            started = true;
            // Keep the typed letter case of the title.
            title.push_back(
                clause.text.substr(clause.words[wi].begin, clause.words[wi].end - clause.words[wi].begin));
        }
        if (!title.empty())
            title.back() = strip_particle(title.back());
        webtoon.title = join_words(title);
    }
    if (webtoon.title.empty() || text_length(webtoon.title) > 60)
        return std::nullopt;
    if (webtoon.days.empty() && !webtoon.status)
        return std::nullopt;
    return webtoon;
}

// ---- meals --------------------------------------------------------------------------------------------

std::optional<Intent> read_meal(const Clause& clause, std::string_view today) {
    static const std::pair<std::u32string_view, const char*> MEALS[] = {
        {U"아점", "아점"}, {U"브런치", "아점"}, {U"아침", "아침"}, {U"점심", "점심"},
        {U"저녁", "저녁"}, {U"야식", "야식"},   {U"간식", "간식"}};
    std::string meal;
    std::size_t meal_end = std::u32string::npos;
    for (auto [word, label] : MEALS)
        if (auto at = clause.lower.find(word); at != std::u32string::npos) {
            meal = label;
            meal_end = at + word.size();
            break;
        }
    std::size_t food_at = 0;
    const Food* food = food_in(clause.lower, &food_at);
    bool ate = clause.has_any(
        {U"먹었", U"먹음", U"먹어써", U"먹고 왔", U"먹은", U"먹는 중", U"먹었다", U"먹어 치웠"});
    bool has_money = std::any_of(clause.numbers.begin(), clause.numbers.end(), is_ledger_money);
    if (!ate && !(food && !meal.empty() && !has_money))
        return std::nullopt;
    MealIntent intent;
    intent.meal = meal.empty() ? "식사" : meal;
    intent.day = day_said(clause, today).value_or(std::string(today));
    if (food) {
        double servings = 1;
        for (const auto& n : clause.numbers)
            if (n.suffix_starts(U"그릇") || n.suffix_starts(U"개") || n.suffix_starts(U"조각") ||
                n.suffix_starts(U"인분") || n.suffix_starts(U"줄") || n.suffix_starts(U"마리") ||
                n.suffix_starts(U"공기") || n.suffix_starts(U"접시"))
                servings = std::clamp(n.value, 0.25, 10.0);
        if (clause.has_any({U"반마리", U"반 마리", U"반그릇", U"반 그릇", U"반 판", U"반판", U"반인분"}))
            servings = 0.5;
        // The name as said around the food: "치킨 반마리", "김밥 2줄".
        std::u32string name(food->name);
        static const Words SERVINGS = {U"그릇", U"개",   U"조각", U"인분", U"줄",
                                       U"마리", U"공기", U"접시", U"판"};
        for (const auto& w : clause.words) {
            if (w.begin != food_at + food->name.size() + 1)
                continue;
            std::u32string_view rest(w.text);
            while (!rest.empty() && (is_digit(rest.front()) || rest.front() == '.' || rest.front() == U'반'))
                rest.remove_prefix(1);
            bool count =
                rest.size() < w.text.size() &&
                std::any_of(SERVINGS.begin(), SERVINGS.end(), [&](auto u) { return rest.starts_with(u); });
            if (count)
                name += U" " + strip_particle(w.text);
        }
        intent.name = encode_utf8(name);
        intent.nutrition =
            Nutrition{std::round(food->kcal * servings), std::round(food->protein_g * servings),
                      std::round(food->carbs_g * servings), std::round(food->fat_g * servings)};
    } else {
        // An unknown dish: the words between the meal word and the verb.
        std::vector<std::u32string> words;
        for (const auto& w : clause.words) {
            if (meal_end != std::u32string::npos && w.end <= meal_end)
                continue;
            if (w.text.starts_with(U"먹") || is_filler(w.text))
                continue;
            words.push_back(strip_particle(clause.text.substr(w.begin, w.end - w.begin)));
        }
        intent.name = shorten(join_words(words), 60);
        if (intent.name.empty() || meal.empty())
            return std::nullopt;
    }
    return intent;
}

// ---- memories -----------------------------------------------------------------------------------------

// "…는" before 거 becomes the plain ending: 싫어하는 → 싫어한다, 먹는 → 먹는다, 있는 → 있다,
// 싫어한다는 → 싫어한다. Other endings stay as they are.
std::u32string plain_ending(std::u32string text) {
    std::u32string_view view(text);
    if (view.ends_with(U"다는")) {
        text.pop_back();
        return text;
    }
    if (!view.ends_with(U"는") || text.size() < 2)
        return text;
    text.pop_back();
    char32_t& last = text.back();
    if (last == U'있' || last == U'없')
        return text + U"다";
    if (!is_hangul_syllable(last))
        return text + U"는다";
    if ((last - 0xAC00) % 28 == 0) {
        last += 4; // the final ㄴ
        return text + U"다";
    }
    return text + U"는다";
}

std::string memory_content(std::u32string text) {
    auto trim = [](std::u32string& t) {
        while (!t.empty() && (is_space(t.front()) || is_punctuation(t.front())))
            t.erase(t.begin());
        while (!t.empty() && (is_space(t.back()) || is_punctuation(t.back())))
            t.pop_back();
    };
    trim(text);
    for (std::u32string_view thing : {U" 거", U" 것", U"거", U"것"})
        if (text.size() > thing.size() + 1 && std::u32string_view(text).ends_with(thing)) {
            text.resize(text.size() - thing.size());
            text = plain_ending(std::move(text));
            break;
        }
    if (std::u32string_view(text).ends_with(U"이라고"))
        text.resize(text.size() - 3);
    else if (std::u32string_view(text).ends_with(U"라고"))
        text.resize(text.size() - 2);
    else if (std::u32string_view(text).ends_with(U"다고"))
        text.pop_back();
    trim(text);
    return shorten(encode_utf8(text), 200);
}

std::optional<Intent> read_remember(const Clause& clause) {
    static const std::u32string_view MARKERS[] = {U"기억해 줘", U"기억해줘",  U"기억해 둬", U"기억해둬",
                                                  U"기억해 놔", U"기억해놔",  U"기억해",    U"잊지 마",
                                                  U"잊지마",    U"메모해 줘", U"메모해줘",  U"메모해"};
    for (auto marker : MARKERS) {
        auto at = clause.lower.find(marker);
        if (at == std::u32string::npos)
            continue;
        if (clause.question && clause.has_any({U"뭐", U"뭘", U"무엇", U"뭔"}))
            return std::nullopt;
        std::string before = memory_content(clause.text.substr(0, at));
        if (!before.empty())
            return RememberIntent{before, true};
        std::u32string after = clause.text.substr(at + marker.size());
        for (std::u32string_view lead : {U"줘", U"둬", U"놔", U"라", U"요"})
            if (std::u32string_view(after).starts_with(lead))
                after.erase(0, lead.size());
        std::string content = memory_content(after);
        if (content.empty())
            return std::nullopt;
        return RememberIntent{content, true};
    }
    return std::nullopt;
}

std::optional<Intent> read_fact(const Clause& clause) {
    if (clause.question)
        return std::nullopt;
    bool strong = clause.has_any({U"알레르기", U"알러지", U"생일은", U"생일이"});
    bool personal = clause.has_any({U"못 먹어", U"못먹어", U"안 먹어", U"안먹어", U"채식", U"비건", U"싫어해",
                                    U"좋아해", U"못 마셔", U"못마셔"}) &&
                    clause.has_word({U"나", U"내", U"난", U"저", U"제"});
    if (!strong && !personal)
        return std::nullopt;
    std::string content = memory_content(clause.text);
    if (content.empty())
        return std::nullopt;
    return RememberIntent{content, false};
}

// ---- deleting -----------------------------------------------------------------------------------------

std::optional<Intent> read_forget(const Clause& clause) {
    if (!clause.has_any({U"지워", U"삭제", U"잊어", U"빼줘", U"빼 줘", U"없애", U"취소해"}))
        return std::nullopt;
    ForgetIntent forget;
    static const Words STOP = {
        U"지워",   U"지워줘",   U"삭제",   U"삭제해", U"잊어",       U"잊어줘", U"빼줘", U"빼",   U"줘",
        U"없애줘", U"없애",     U"취소해", U"기억",   U"거",         U"것",     U"그거", U"이거", U"저거",
        U"좀",     U"방금",     U"아까",   U"마지막", U"내",         U"나",     U"다",   U"전부", U"기록",
        U"목록",   U"목록에서", U"웹툰",   U"가계부", U"가계부에서", U"예산",   U"매매", U"거래", U"식단",
        U"운동",   U"체중",     U"몸무게", U"적은",   U"넣은",       U"한",     U"해줘", U"해"};
    for (const auto& w : clause.words) {
        std::u32string stem = strip_particle(w.text);
        bool stop = false;
        for (auto s : STOP)
            if (stem == s || w.text == s || w.text.starts_with(U"지워") || w.text.starts_with(U"삭제") ||
                w.text.starts_with(U"잊어") || w.text.starts_with(U"없애") || w.text.starts_with(U"취소"))
                stop = true;
        bool number = std::any_of(clause.numbers.begin(), clause.numbers.end(), [&](const NumberMention& n) {
            return n.begin <= w.begin && w.begin < n.end;
        });
        if (!stop && !number && !stem.empty())
            forget.words.push_back(encode_utf8(stem));
    }
    for (const auto& n : clause.numbers)
        if (is_ledger_money(n))
            forget.amount_krw = std::llround(n.value);
    if (auto instrument = instrument_in(clause))
        forget.instrument_id = instrument->id;
    using T = ForgetIntent::Target;
    if (clause.has(U"기억") || clause.has(U"잊어"))
        forget.target = T::Memory;
    else if (clause.has(U"예산")) {
        forget.target = T::Budget;
        if (!clause.has_any({U"전체", U"한 달", U"한달"}))
            forget.category = category_named(clause.lower);
        forget.words.clear();
    } else if (clause.has(U"웹툰"))
        forget.target = T::Webtoon;
    else if (forget.instrument_id)
        forget.target = T::Trade;
    else if (clause.has_any({U"식단", U"먹은 거", U"끼니"}))
        forget.target = T::Meal;
    else if (clause.has(U"운동"))
        forget.target = T::Workout;
    else if (clause.has_any({U"체중", U"몸무게"}))
        forget.target = T::Weight;
    else if (forget.amount_krw || clause.has_any({U"가계부", U"지출", U"쓴 거", U"결제"}))
        forget.target = T::Ledger;
    else if (forget.words.empty())
        forget.target = T::Latest;
    else
        forget.target = T::Any;
    return forget;
}

// ---- questions and small talk -------------------------------------------------------------------------

std::optional<Intent> read_question(const Clause& clause, std::string_view today) {
    if (!clause.question)
        return std::nullopt;
    using T = QuestionIntent::Topic;
    QuestionIntent question;
    question.day = std::string(today);
    if (clause.has(U"오늘"))
        question.period = Period::Day;
    else if (clause.has(U"어제")) {
        question.period = Period::Day;
        question.day = day_offset(today, -1);
    } else if (clause.has(U"내일")) {
        question.period = Period::Day;
        question.day = day_offset(today, 1);
    } else if (clause.has_any({U"이번 주", U"이번주", U"일주일", U"요즘"})) {
        question.period = Period::Week;
    }
    if (clause.has(U"예산")) {
        question.topic = T::Budget;
    } else if (clause.has_any(
                   {U"웹툰", U"뭐 봐", U"뭐봐", U"볼 거", U"볼거", U"뭐 보지", U"뭐보지", U"뭐 올라와"})) {
        question.topic = T::Webtoons;
        question.period = Period::Day;
        for (const auto& w : clause.words)
            if (auto key = weekday_word(w.text)) {
                int ahead = (weekday_number(*key) - weekday_index(today) + 7) % 7;
                question.day = day_offset(today, ahead);
            }
    } else if (clause.has_any({U"벌었", U"수입", U"들어왔", U"번 돈"})) {
        question.topic = T::Income;
    } else if (clause.has_any({U"썼", U"쓴", U"나갔", U"지출", U"소비", U"쓰고 있"})) {
        question.topic = T::Spending;
    } else if (clause.has_any({U"뭐 먹었", U"뭐먹었", U"칼로리", U"kcal", U"식단", U"먹은 거"})) {
        question.topic = T::Meals;
        if (question.period != Period::Day)
            question.period = Period::Day;
    } else if (clause.has(U"운동") &&
               clause.has_any({U"몇 번", U"몇번", U"얼마나", U"했어", U"했나", U"기록"}) &&
               !clause.has_any({U"뭐 하지", U"뭐하지", U"할까"})) {
        question.topic = T::Workouts;
        if (question.period == Period::Month && !clause.has_any({U"이번 달", U"이번달"}))
            question.period = Period::Week;
    } else if (clause.has_any({U"매매", U"투자", U"수익", U"트레이딩"})) {
        question.topic = T::Trades;
        question.period = Period::Month;
    } else if (clause.has(U"기억")) {
        question.topic = T::Memories;
    } else {
        return std::nullopt;
    }
    return question;
}

std::optional<TalkIntent::Topic> talk_topic(const Clause& clause) {
    using T = TalkIntent::Topic;
    if (clause.has(U"야식") && clause.has_any({U"돼", U"될까", U"먹어도", U"먹을까", U"괜찮"}))
        return T::LateSnack;
    if (clause.has(U"운동") &&
        clause.has_any({U"뭐 하지", U"뭐하지", U"뭐 할까", U"뭐할까", U"추천", U"뭐 해"}))
        return T::WorkoutIdea;
    if (clause.has_any(
            {U"피곤", U"힘들", U"지쳐", U"지친", U"졸려", U"번아웃", U"우울", U"스트레스", U"기운 없"}))
        return T::Tired;
    if (clause.has_any({U"고마워", U"고맙", U"땡큐", U"ㄱㅅ", U"감사"}))
        return T::Thanks;
    if (clause.has_any({U"잘자", U"잘 자", U"잘게", U"자러", U"굿밤", U"굿나잇"}))
        return T::GoodNight;
    if (clause.has_any({U"뭐해", U"뭐 해", U"뭐하냐", U"뭐함", U"뭐하니"}))
        return T::Idle;
    if (clause.has(U"심심"))
        return T::Bored;
    if (clause.has_any({U"돈 없", U"돈없", U"거지", U"텅장", U"통장 텅"}))
        return T::Broke;
    if (clause.has_any({U"안녕", U"하이", U"ㅎㅇ", U"반가워", U"헬로", U"hello"}) ||
        clause.has_word({U"hi"}) || (clause.has_word({U"왔어", U"왔다"}) && clause.words.size() <= 2))
        return T::Greeting;
    return std::nullopt;
}

bool ends_like_reason(const Clause& clause) {
    const std::u32string& t = clause.lower;
    return !t.empty() && !clause.question &&
           (t.ends_with(U"서") || t.ends_with(U"니까") || t.ends_with(U"라서") || t.ends_with(U"때문에") ||
            t.ends_with(U"거든") || t.ends_with(U"거든요"));
}

// One clause's intents, most specific reading first.
std::vector<Intent> read_clause(const Clause& clause, std::string_view today) {
    if (auto forget = read_forget(clause))
        return {*forget};
    if (auto remember = read_remember(clause))
        return {*remember};
    if (auto question = read_question(clause, today))
        return {*question};
    if (clause.question)
        return {};
    if (auto budget = read_budget(clause))
        return {*budget};
    if (blocks_records(clause))
        return std::any_of(clause.numbers.begin(), clause.numbers.end(), is_ledger_money)
                   ? std::vector<Intent>{TalkIntent{TalkIntent::Topic::Plan}}
                   : std::vector<Intent>{};
    if (auto trade = read_trade(clause, today))
        return {*trade};
    if (auto weight = read_weight(clause, today))
        return {*weight};
    if (auto workout = read_workout(clause, today))
        return {*workout};
    if (auto webtoon = read_webtoon(clause))
        return {*webtoon};
    std::vector<Intent> out = read_ledger(clause, today);
    if (auto meal = read_meal(clause, today))
        out.push_back(*meal);
    if (!out.empty())
        return out;
    if (auto fact = read_fact(clause))
        return {*fact};
    return {};
}

} // namespace

int weekday_index(std::string_view day_key) {
    Millis at = parse_instant(day_key).value_or(0);
    std::int64_t days = at >= 0 ? at / 86400000 : (at - 86399999) / 86400000;
    return static_cast<int>(((days + 4) % 7 + 7) % 7);
}

std::string weekday_key_of(std::string_view day_key) {
    static const char* KEYS[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    return KEYS[weekday_index(day_key)];
}

bool is_record(const Intent& intent) {
    return !std::holds_alternative<QuestionIntent>(intent) && !std::holds_alternative<TalkIntent>(intent);
}

std::vector<Intent> understand(std::string_view message, std::string_view today) {
    std::vector<Clause> clauses = split_clauses(message);
    std::vector<Intent> intents;
    std::optional<TalkIntent::Topic> talk;
    for (std::size_t c = 0; c < clauses.size(); ++c) {
        std::vector<Intent> found = read_clause(clauses[c], today);
        if (found.empty()) {
            // "…샀어, 반감기 기대돼서": a bare clause after a trade is its reason.
            if (!intents.empty() && std::holds_alternative<TradeIntent>(intents.back()) &&
                ends_like_reason(clauses[c]) && !std::get<TradeIntent>(intents.back()).reason)
                std::get<TradeIntent>(intents.back()).reason = shorten(encode_utf8(clauses[c].text), 200);
            else if (!talk)
                talk = talk_topic(clauses[c]);
            continue;
        }
        for (auto& intent : found) {
            // Exercises listed with commas are one session.
            if (auto* workout = std::get_if<WorkoutIntent>(&intent); workout && !intents.empty())
                if (auto* last = std::get_if<WorkoutIntent>(&intents.back());
                    last && last->day == workout->day) {
                    last->parts.insert(last->parts.end(), workout->parts.begin(), workout->parts.end());
                    continue;
                }
            intents.push_back(std::move(intent));
        }
    }
    if (talk)
        intents.push_back(TalkIntent{*talk});
    if (intents.empty())
        intents.push_back(TalkIntent{TalkIntent::Topic::Unknown});
    return intents;
}

} // namespace neugeut::service::functions
