/*
 * Cuts a chat message into clauses and answers small questions about them. split_clauses makes the
 * cuts, then make_clause lowers the ASCII letters of each piece, cuts it into words, finds its
 * numbers and decides whether it asks something. The other functions work on a finished clause,
 * word or number: which day is meant, whether a record is ruled out, which words describe nothing,
 * which amounts are money. Word and number positions both index the lowered text, and the date
 * readings depend on that. Relative days are counted from the day key the caller passes in, not
 * from a clock.
 */
#include "functions/chat/local/clause.hpp"

#include "clock.hpp"
#include "functions/chat/records/intents.hpp"
#include "functions/chat/records/lexicon.hpp"
#include "functions/korean.hpp"

#include <algorithm>
#include <cmath>

namespace neugeut::service::functions::reading {

// Currency signs and slashes are not listed, so make_clause leaves them in a word: "$5" keeps its
// sign.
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

namespace {

// Lowering replaces characters one for one, so a position in lower also fits text. Marks are
// dropped only at the edges of a word: "(택시)" gives 택시 with begin 1 and end 3.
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
    // Searching lower, as the words do, lets is_date_word compare a number's begin with a word's
    // begin.
    clause.numbers = find_numbers(clause.lower);
    static const Words QUESTION_PHRASES = {
        U"얼마나", U"얼마야", U"얼마 썼",   U"얼마썼",  U"얼마 남", U"얼마남",  U"얼마 벌",   U"얼마벌",
        U"뭐 봐",  U"뭐봐",   U"뭐 보지",   U"뭐보지",  U"뭐 먹었", U"뭐먹었",  U"몇 칼로리", U"어땠어",
        U"어땠지", U"어때",   U"할까",      U"될까",    U"먹을까",  U"뭐 하지", U"뭐하지",    U"뭐해",
        U"뭐 해",  U"뭐함",   U"뭐 기억",   U"뭘 기억", U"알려줘",  U"알려 줘", U"보여줘",    U"보여 줘",
        U"몇 번",  U"몇번",   U"먹어도 돼", U"돼?"};
    // The phrases are searched as substrings, so a question typed without its mark still counts.
    // That is also why they are listed both with and without the space.
    clause.question = clause.has(U"?") || clause.has_any(QUESTION_PHRASES);
    return clause;
}

} // namespace

// Splits at line breaks, sentence ends and commas, but never inside a number ("12,300", "0.5") or a list
// of weekdays ("월,수,금"); "그리고" also separates.
std::vector<Clause> split_clauses(std::string_view message) {
    std::u32string text = decode_utf8(message);
    std::vector<std::u32string> parts;
    std::u32string current;
    // Closes the current piece. A piece that is empty after tidying is dropped, so separators in a
    // row produce no empty clauses.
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
        // The ends of the message read as 0, which is no digit, so a final full stop always
        // separates. In "2, 3" the space after the comma makes it a separator too, unlike "2,300".
        bool between_digits = is_digit(prev) && is_digit(next);
        if (c == '\n' || c == ';' || c == U'、') {
            flush();
        } else if (c == '?' || c == '!') {
            // The mark is kept in the piece because make_clause looks for "?" to set the question
            // flag.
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
        // Tested after each character, so the cut falls as soon as the space after 그리고 arrives.
        // After a comma the piece is just " 그리고 ", which shrinks to nothing and is dropped by
        // flush. At the very start of a message there is no space before it, so it stays as a
        // word.
        if (current.size() >= AND.size() && std::u32string_view(current).ends_with(AND)) {
            current.resize(current.size() - AND.size());
            flush();
        }
        // So does a past verb ending in 고 (a syllable closed by ㅆ, then 고): "김치찌개 먹었고 저녁엔
        // 샐러드", "들어왔고 월세 55만원 나감".
        if (std::size_t n = current.size(); n >= 3 && current[n - 1] == ' ' && current[n - 2] == U'고' &&
                                            is_hangul_syllable(current[n - 3]) &&
                                            (current[n - 3] - 0xAC00) % 28 == 20) {
            // Syllables are laid out in blocks of 28 by final consonant, and ㅆ is number 20. For
            // 먹었고, 었 is U+C5C8, 6600 past U+AC00, and 6600 % 28 = 20. Only the space goes; 고 stays
            // with the first statement.
            current.pop_back();
            flush();
        }
    }
    // The last piece usually has no separator after it, so it is closed here.
    flush();
    std::vector<Clause> clauses;
    for (auto& part : parts)
        clauses.push_back(make_clause(std::move(part)));
    return clauses;
}

std::string day_offset(std::string_view today, int days) {
    return add_days(today, days);
}

namespace {

// The most recent day (today included) that falls on the weekday.
std::string last_weekday(std::string_view today, int weekday) {
    // Adding 7 keeps the remainder from going negative. With Sunday as 0, a Wednesday (3) asked
    // for Friday (5) gives (3 - 5 + 7) % 7 = 5 days back, and asking for today's own weekday gives
    // 0.
    int back = (weekday_index(today) - weekday + 7) % 7;
    return day_offset(today, -back);
}

} // namespace

// Counts from Sunday as 0, while weekday_keys() starts on Monday, so positions in the two lists
// must not be mixed. An unknown key also gives 0.
int weekday_number(const std::string& key) {
    static const char* KEYS[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    for (int i = 0; i < 7; ++i)
        if (key == KEYS[i])
            return i;
    return 0;
}

// The day a statement is about, when it says one.
std::optional<std::string> day_said(const Clause& clause, std::string_view today) {
    // The order of the tests settles clauses with several day words: the one furthest back wins,
    // so 어제 beats 오늘. All of them come before numeric dates and weekdays.
    if (clause.has_any({U"그끄저께", U"그끄제"}))
        return day_offset(today, -3);
    if (clause.has_any({U"그저께", U"그제", U"엊그제"}))
        return day_offset(today, -2);
    if (clause.has(U"어제"))
        return day_offset(today, -1);
    if (clause.has(U"오늘") || clause.has(U"아까") || clause.has(U"방금"))
        return std::string(today);
    // The first number that forms a date wins, and weekdays are read only when none does: "3월 5일
    // 수요일" follows the date.
    for (std::size_t k = 0; k < clause.numbers.size(); ++k) {
        const auto& n = clause.numbers[k];
        // "3일 전"
        if (n.suffix == U"일" && clause.lower.substr(n.end).starts_with(U" 전") && n.value >= 1 &&
            n.value <= 60)
            return day_offset(today, -static_cast<int>(n.value));
        // "3월 5일" or "3/5": this year, or last year when that day is still to come.
        bool slashed = n.suffix.empty() && k + 1 < clause.numbers.size() && n.end < clause.lower.size() &&
                       clause.lower[n.end] == '/' && clause.numbers[k + 1].begin == n.end + 1;
        if ((n.suffix == U"월" && k + 1 < clause.numbers.size() &&
             clause.numbers[k + 1].suffix_starts(U"일")) ||
            slashed) {
            int month = static_cast<int>(n.value), day = static_cast<int>(clause.numbers[k + 1].value);
            // An impossible pair such as "13/40" is passed over rather than ending the search, so
            // a later number or a weekday can still give the day.
            if (month < 1 || month > 12 || day < 1 || day > 31)
                continue;
            int year = std::atoi(std::string(today.substr(0, 4)).c_str());
            char key[32];
            std::snprintf(key, sizeof key, "%04d-%02d-%02d", year, month, day);
            if (!is_day_key(key))
                continue;
            // Zero-padded keys sort as dates, so comparing strings is enough. With today
            // 2025-03-01, "3/5" first gives 2025-03-05, which is later, and becomes 2024-03-05.
            if (std::string(key) > today)
                std::snprintf(key, sizeof key, "%04d-%02d-%02d", year - 1, month, day);
            // Checked again because 29 February need not exist a year earlier.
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
                // Weeks run from Monday to Sunday here. Friday (5) gives -7 + 4, three days before
                // this Monday; Sunday (0) gives -7 + 6, the day before it.
                return day_offset(monday, -7 + (weekday + 6) % 7);
            }
            return last_weekday(today, weekday);
        }
    return std::nullopt;
}

// Denied purchases such as "안 샀" block a record as plans do. One match anywhere blocks the whole
// clause, whatever else it says.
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
    // These must match exactly, since as prefixes short ones such as 나 or 전 would swallow longer
    // words like 전시.
    static const Words EXACT = {U"오늘", U"어제",   U"그제",   U"그저께",   U"엊그제", U"아까",   U"방금",
                                U"정도", U"쯤",     U"총",     U"약",       U"그리고", U"가계부", U"기록",
                                U"좀",   U"나",     U"내가",   U"난",       U"저",     U"제가",   U"완전",
                                U"진짜", U"ㅋㅋ",   U"ㅠㅠ",   U"ㅎㅎ",     U"추가",   U"지출",   U"수입",
                                U"돈",   U"결제",   U"카드로", U"현금으로", U"카드",   U"현금",   U"전",
                                U"원",   U"지난주", U"저번주", U"이번에",   U"전에",   U"주고",   U"내고"};
    // Verb beginnings, matched as prefixes so that any ending is covered: 썼 takes in 썼어 and 썼는데.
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

namespace {

// Clock times count along with dates, so the 시 and 분 of "7시 30분" mark their words as dating the
// record too.
bool is_day_number(const NumberMention& n) {
    return n.suffix_starts(U"일") || n.suffix_starts(U"월") || n.suffix_starts(U"시") ||
           n.suffix_starts(U"분");
}

} // namespace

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
    // Drops the unit itself and looks at what follows it: 원에 leaves 에, which is listed, while 원의
    // leaves 의, which is not.
    std::u32string_view rest = std::u32string_view(n.suffix).substr(1);
    return std::find(ALLOWED.begin(), ALLOWED.end(), rest) != ALLOWED.end();
}

// The limits keep counts and measures out: 3 is under 100, 0.5 is not whole, and 100kg has a
// suffix that is not listed.
bool is_bare_amount(const NumberMention& n) {
    static const Words ALLOWED = {U"", U"씀", U"썼어", U"나옴", U"나왔어", U"결제", U"이요", U"요", U"짜리"};
    return !n.dollar_sign && !n.big_unit && n.value >= 100 && n.value <= 1e8 &&
           n.value == std::floor(n.value) &&
           std::find(ALLOWED.begin(), ALLOWED.end(), std::u32string_view(n.suffix)) != ALLOWED.end();
}

} // namespace neugeut::service::functions::reading
