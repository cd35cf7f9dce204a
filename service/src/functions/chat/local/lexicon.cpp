/*
 * Recognises spending and income categories, foods, exercises and weekdays in Korean text by
 * looking words up in fixed tables. Category searches share first_keyword, which prefers the
 * earliest keyword, whereas food_in prefers the longest name and exercises_in collects hits from
 * left to right. The whole-word checks rest on word_is, which accepts a word with one listed
 * ending attached, so that a particle does not hide a match. The tables never change, so the
 * pointers and references handed out stay valid while the program runs. Positions in hits count
 * characters of the text passed in, because lowering keeps its length.
 */
#include "functions/chat/local/lexicon.hpp"

#include "functions/korean.hpp"

namespace neugeut::service::functions {

namespace {

// One table row: a word to look for and the category it stands for.
struct Keyword {
    // Latin letters must be lower case here, because first_keyword compares with lowered text:
    // "ktx" is what finds KTX.
    std::u32string_view word;
    // Spelled exactly as in expense_categories() or income_categories(); a new row needs a name
    // from the matching list.
    const char* category;
    // Short words ("옷", "약", "책") count only as a whole word, so 약속 or 책상 stay out of 의료 and 문화.
    bool whole = false;
};

// Row order hardly matters, since first_keyword decides by position and then by length: 쿠팡이츠 wins
// over 쿠팡 wherever the two stand. A keyword counts only at the start of a word, so compounds such
// as 메가커피 and 감기약 need rows of their own.
const Keyword EXPENSE_KEYWORDS[] = {
    // 식비
    {U"아침", "식비"},
    {U"아점", "식비"},
    {U"점심", "식비"},
    {U"저녁", "식비"},
    {U"야식", "식비"},
    {U"밥", "식비", true},
    {U"밥값", "식비"},
    {U"식사", "식비"},
    {U"식당", "식비"},
    {U"배달", "식비"},
    {U"배민", "식비"},
    {U"요기요", "식비"},
    {U"쿠팡이츠", "식비"},
    {U"회식", "식비"},
    {U"외식", "식비"},
    {U"장보기", "식비"},
    {U"장 본", "식비"},
    {U"술", "식비", true},
    {U"술값", "식비"},
    {U"맥주", "식비"},
    {U"소주", "식비"},
    {U"고기", "식비"},
    {U"분식", "식비"},
    {U"반찬", "식비"},
    {U"도시락", "식비"},
    // 카페·간식
    {U"커피", "카페·간식"},
    {U"카페", "카페·간식"},
    {U"아메리카노", "카페·간식"},
    {U"아아", "카페·간식", true},
    {U"라떼", "카페·간식"},
    {U"스벅", "카페·간식"},
    {U"스타벅스", "카페·간식"},
    {U"메가커피", "카페·간식"},
    {U"이디야", "카페·간식"},
    {U"빽다방", "카페·간식"},
    {U"투썸", "카페·간식"},
    {U"디저트", "카페·간식"},
    {U"케이크", "카페·간식"},
    {U"케익", "카페·간식"},
    {U"빵", "카페·간식", true},
    {U"베이커리", "카페·간식"},
    {U"간식", "카페·간식"},
    {U"아이스크림", "카페·간식"},
    {U"과자", "카페·간식"},
    {U"음료", "카페·간식"},
    {U"버블티", "카페·간식"},
    {U"탕후루", "카페·간식"},
    {U"도넛", "카페·간식"},
    {U"편의점", "카페·간식"},
    // 교통
    {U"택시", "교통"},
    {U"버스", "교통"},
    {U"지하철", "교통"},
    {U"교통", "교통"},
    {U"기차", "교통"},
    {U"ktx", "교통"},
    {U"srt", "교통"},
    {U"주유", "교통"},
    {U"기름값", "교통"},
    {U"톨비", "교통"},
    {U"통행료", "교통"},
    {U"주차", "교통"},
    {U"따릉이", "교통"},
    {U"킥보드", "교통"},
    {U"카카오t", "교통"},
    // 쇼핑
    {U"옷", "쇼핑", true},
    {U"옷값", "쇼핑"},
    {U"신발", "쇼핑"},
    {U"쇼핑", "쇼핑"},
    {U"쿠팡", "쇼핑"},
    {U"무신사", "쇼핑"},
    {U"가방", "쇼핑"},
    {U"화장품", "쇼핑"},
    {U"올리브영", "쇼핑"},
    {U"셔츠", "쇼핑"},
    {U"바지", "쇼핑"},
    {U"패딩", "쇼핑"},
    {U"이어폰", "쇼핑"},
    {U"키보드", "쇼핑"},
    // 생활
    {U"마트", "생활"},
    {U"다이소", "생활"},
    {U"생필품", "생활"},
    {U"생활용품", "생활"},
    {U"세제", "생활"},
    {U"휴지", "생활"},
    {U"샴푸", "생활"},
    {U"세탁", "생활"},
    {U"빨래방", "생활"},
    {U"미용실", "생활"},
    {U"헤어", "생활"},
    {U"이발", "생활"},
    {U"네일", "생활"},
    // 주거·통신
    {U"월세", "주거·통신"},
    {U"관리비", "주거·통신"},
    {U"전기세", "주거·통신"},
    {U"전기요금", "주거·통신"},
    {U"가스비", "주거·통신"},
    {U"가스요금", "주거·통신"},
    {U"수도세", "주거·통신"},
    {U"통신비", "주거·통신"},
    {U"핸드폰", "주거·통신"},
    {U"휴대폰", "주거·통신"},
    {U"폰요금", "주거·통신"},
    {U"인터넷", "주거·통신"},
    // 의료
    {U"병원", "의료"},
    {U"약국", "의료"},
    {U"약", "의료", true},
    {U"약값", "의료"},
    {U"감기약", "의료"},
    {U"치과", "의료"},
    {U"한의원", "의료"},
    {U"진료", "의료"},
    {U"안과", "의료"},
    {U"피부과", "의료"},
    {U"정형외과", "의료"},
    {U"검진", "의료"},
    {U"영양제", "의료"},
    // 문화·여가
    {U"영화", "문화·여가"},
    {U"넷플릭스", "문화·여가"},
    {U"넷플", "문화·여가"},
    {U"유튜브", "문화·여가"},
    {U"티빙", "문화·여가"},
    {U"왓챠", "문화·여가"},
    {U"멜론", "문화·여가"},
    {U"구독", "문화·여가"},
    {U"책", "문화·여가", true},
    {U"도서", "문화·여가"},
    {U"공연", "문화·여가"},
    {U"콘서트", "문화·여가"},
    {U"전시", "문화·여가"},
    {U"게임", "문화·여가"},
    {U"스팀", "문화·여가"},
    {U"노래방", "문화·여가"},
    {U"pc방", "문화·여가"},
    {U"피시방", "문화·여가"},
    {U"볼링", "문화·여가"},
    {U"여행", "문화·여가"},
    {U"숙소", "문화·여가"},
    {U"호텔", "문화·여가"},
    {U"헬스", "문화·여가"},
    {U"필라테스", "문화·여가"},
    {U"요가", "문화·여가"},
    {U"웹툰", "문화·여가"},
    {U"쿠키", "문화·여가", true},
    // 경조사
    {U"축의금", "경조사"},
    {U"조의금", "경조사"},
    {U"부의금", "경조사"},
    {U"부조", "경조사"},
    {U"결혼식", "경조사"},
    {U"장례식", "경조사"},
    {U"돌잔치", "경조사"},
    {U"선물", "경조사"},
    {U"세뱃돈", "경조사"},
};

// 세뱃돈 is 용돈 here and 경조사 among the expenses, so the answer depends on which table is searched.
const Keyword INCOME_KEYWORDS[] = {
    {U"월급", "월급"},     {U"급여", "월급"},   {U"봉급", "월급"},     {U"상여", "월급"},
    {U"보너스", "월급"},   {U"성과급", "월급"}, {U"용돈", "용돈"},     {U"세뱃돈", "용돈"},
    {U"부수입", "부수입"}, {U"알바", "부수입"}, {U"알바비", "부수입"}, {U"중고", "부수입"},
    {U"당근", "부수입"},   {U"이자", "부수입"}, {U"배당", "부수입"},   {U"외주", "부수입"},
    {U"환급", "기타"},     {U"캐시백", "기타"},
};

// What may follow a word and still leave it that word. The empty entry accepts the bare word, and
// 값 and 비 let 책값 count as 책. Adding an entry loosens every check made through word_is, including
// Clause::has_word.
const std::u32string_view PARTICLES[] = {U"",   U"값",   U"비", U"을",   U"를",   U"이",   U"가",
                                         U"은", U"는",   U"에", U"에서", U"으로", U"로",   U"도",
                                         U"만", U"이랑", U"랑", U"하고", U"까지", U"이야", U"야"};

// Defines where words begin and end for the searches below. Digits count as letters, so a name
// written straight after a number does not start a word.
bool is_letter(char32_t c) {
    return is_hangul_syllable(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9');
}

bool at_word_start(std::u32string_view text, std::size_t at) {
    return at == 0 || !is_letter(text[at - 1]);
}

// Gives the position just past the word, which is the text's length when the word runs to the end.
std::size_t word_end(std::u32string_view text, std::size_t from) {
    while (from < text.size() && is_letter(text[from]))
        ++from;
    return from;
}

// Finds the keyword that starts earliest and, among those starting at the same place, the longest.
// In "점심 커피", 점심 at 0 beats 커피 at 3, so the category is 식비. In "쿠팡이츠" both 쿠팡 and the full name
// start at 0, and length 4 beats 2, giving 식비 instead of 쇼핑. Without any match the result is
// empty.
template <std::size_t N>
std::optional<KeywordHit> first_keyword(std::u32string_view text, const Keyword (&keywords)[N]) {
    std::u32string lowered(text);
    for (auto& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c += 32;
    std::optional<KeywordHit> best;
    for (const auto& keyword : keywords) {
        // A rejected place does not end the search for this keyword: in "책상 책" the 책 at 0 fails
        // the whole-word test and the one at 3 is taken.
        for (std::size_t at = lowered.find(keyword.word); at != std::u32string::npos;
             at = lowered.find(keyword.word, at + 1)) {
            if (!at_word_start(lowered, at))
                continue;
            if (keyword.whole) {
                std::size_t end = word_end(lowered, at);
                if (!word_is(std::u32string_view(lowered).substr(at, end - at), keyword.word))
                    continue;
            }
            if (!best || at < best->at || (at == best->at && keyword.word.size() > best->length))
                best = KeywordHit{keyword.category, at, keyword.word.size()};
            // Later places of the same keyword could only start further right, so the first
            // accepted one is enough.
            break;
        }
    }
    return best;
}

// Several spellings lead to one key, so 벤치, 벤치프레스 and "벤치 프레스" are all bench_press; rows sharing a
// key should keep the same label and flag. Verb stems such as 달렸 are listed because the search
// matches beginnings and so also finds 달렸어. Latin names must be lower case.
const Exercise EXERCISES[] = {
    {U"스쿼트", "squat", "스쿼트", false},
    {U"벤치프레스", "bench_press", "벤치프레스", false},
    {U"벤치 프레스", "bench_press", "벤치프레스", false},
    {U"벤치", "bench_press", "벤치프레스", false},
    {U"데드리프트", "deadlift", "데드리프트", false},
    {U"데드", "deadlift", "데드리프트", false},
    {U"오버헤드프레스", "overhead_press", "오버헤드프레스", false},
    {U"오버헤드 프레스", "overhead_press", "오버헤드프레스", false},
    {U"밀리터리프레스", "overhead_press", "오버헤드프레스", false},
    {U"ohp", "overhead_press", "오버헤드프레스", false},
    {U"숄더프레스", "shoulder_press", "숄더프레스", false},
    {U"바벨로우", "barbell_row", "바벨로우", false},
    {U"덤벨로우", "dumbbell_row", "덤벨로우", false},
    {U"랫풀다운", "lat_pulldown", "랫풀다운", false},
    {U"풀업", "pull_up", "풀업", false},
    {U"턱걸이", "pull_up", "풀업", false},
    {U"푸쉬업", "push_up", "푸시업", false},
    {U"푸시업", "push_up", "푸시업", false},
    {U"팔굽혀펴기", "push_up", "푸시업", false},
    {U"레그프레스", "leg_press", "레그프레스", false},
    {U"레그컬", "leg_curl", "레그컬", false},
    {U"레그익스텐션", "leg_extension", "레그익스텐션", false},
    {U"런지", "lunge", "런지", false},
    {U"힙쓰러스트", "hip_thrust", "힙쓰러스트", false},
    {U"덤벨컬", "biceps_curl", "덤벨컬", false},
    {U"바이셉컬", "biceps_curl", "덤벨컬", false},
    {U"딥스", "dip", "딥스", false},
    {U"사레레", "lateral_raise", "사이드 레터럴 레이즈", false},
    {U"사이드레터럴레이즈", "lateral_raise", "사이드 레터럴 레이즈", false},
    {U"플랭크", "plank", "플랭크", true},
    {U"러닝", "running", "러닝", true},
    {U"런닝", "running", "러닝", true},
    {U"달리기", "running", "러닝", true},
    {U"조깅", "running", "러닝", true},
    {U"달렸", "running", "러닝", true},
    {U"뛰었", "running", "러닝", true},
    {U"걷기", "walking", "걷기", true},
    {U"산책", "walking", "걷기", true},
    {U"자전거", "cycling", "자전거", true},
    {U"사이클", "cycling", "자전거", true},
    {U"수영", "swimming", "수영", true},
    {U"등산", "hiking", "등산", true},
    {U"요가", "yoga", "요가", true},
    {U"필라테스", "pilates", "필라테스", true},
    {U"줄넘기", "jump_rope", "줄넘기", true},
    // Said without naming the exercise: a session of its length.
    {U"헬스", "gym", "헬스", true},
    {U"운동", "workout", "운동", true},
};

// Some foods stand under two spellings with the same numbers, such as 돈까스 and 돈가스 or 계란 and 달걀;
// change such rows together, or the answer depends on the spelling. Names may contain one another,
// as 참치김밥 does 김밥, because food_in prefers the longer.
const Food FOODS[] = {
    {U"김치찌개", 420, 24, 18, 27}, {U"된장찌개", 350, 20, 22, 18}, {U"순두부찌개", 380, 22, 15, 25},
    {U"부대찌개", 620, 30, 40, 38}, {U"비빔밥", 600, 20, 90, 16},   {U"김치볶음밥", 620, 15, 85, 22},
    {U"볶음밥", 600, 15, 85, 20},   {U"제육볶음", 650, 35, 30, 40}, {U"불고기", 480, 32, 25, 26},
    {U"돈까스", 800, 30, 70, 42},   {U"돈가스", 800, 30, 70, 42},   {U"국밥", 600, 30, 70, 18},
    {U"순대국", 650, 30, 65, 28},   {U"설렁탕", 500, 30, 65, 12},   {U"냉면", 550, 18, 95, 8},
    {U"라면", 500, 10, 75, 17},     {U"짜장면", 700, 20, 110, 20},  {U"짬뽕", 690, 30, 95, 20},
    {U"탕수육", 900, 30, 90, 45},   {U"김밥", 350, 10, 55, 9},      {U"참치김밥", 450, 15, 55, 17},
    {U"떡볶이", 480, 10, 95, 6},    {U"순대", 400, 15, 50, 15},     {U"치킨", 1400, 90, 60, 90},
    {U"피자", 560, 24, 60, 24},     {U"햄버거", 600, 28, 50, 30},   {U"버거", 600, 28, 50, 30},
    {U"샌드위치", 400, 18, 45, 15}, {U"샐러드", 250, 15, 15, 14},   {U"닭가슴살", 165, 31, 0, 4},
    {U"삼겹살", 900, 40, 2, 80},    {U"마라탕", 700, 25, 60, 40},   {U"쌀국수", 480, 22, 70, 10},
    {U"파스타", 650, 20, 85, 24},   {U"초밥", 500, 25, 80, 8},      {U"회덮밥", 550, 25, 85, 10},
    {U"우동", 400, 12, 75, 5},      {U"칼국수", 550, 18, 95, 10},   {U"만두", 400, 16, 45, 17},
    {U"도시락", 700, 25, 100, 22},  {U"컵라면", 300, 6, 40, 13},    {U"삼각김밥", 200, 5, 38, 4},
    {U"계란", 80, 6, 1, 5},         {U"달걀", 80, 6, 1, 5},         {U"고구마", 200, 3, 47, 0},
    {U"바나나", 100, 1, 27, 0},     {U"사과", 95, 0, 25, 0},        {U"요거트", 150, 8, 20, 4},
    {U"그릭요거트", 170, 15, 8, 8}, {U"우유", 130, 6, 10, 7},       {U"프로틴", 120, 24, 3, 1},
    {U"오트밀", 300, 10, 54, 5},    {U"토스트", 300, 9, 40, 11},    {U"시리얼", 250, 5, 45, 5},
    {U"떡", 250, 4, 55, 1},         {U"빵", 300, 8, 50, 8},         {U"족발", 1000, 80, 10, 70},
    {U"보쌈", 800, 60, 20, 50},     {U"곱창", 900, 40, 10, 75},     {U"아이스크림", 250, 4, 30, 12},
};

// Monday first, in step with WEEKDAY_SYLLABLES below: weekday_label and weekday_word use one index
// for both, so the orders must stay equal.
const std::vector<std::string> WEEKDAY_KEYS = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
const std::u32string_view WEEKDAY_SYLLABLES = U"월화수목금토일";

} // namespace

// No row of EXPENSE_KEYWORDS leads to 기타, so a keyword search never returns it; category_named
// finds it only when the text says it.
const std::vector<std::string>& expense_categories() {
    static const std::vector<std::string> list = {"식비",      "카페·간식", "교통",      "쇼핑",   "생활",
                                                  "주거·통신", "의료",      "문화·여가", "경조사", "기타"};
    return list;
}

const std::vector<std::string>& income_categories() {
    static const std::vector<std::string> list = {"월급", "부수입", "용돈", "기타"};
    return list;
}

// What is left after the keyword must equal one whole entry of PARTICLES. 약을 leaves 을 and counts
// as 약, while 약속 leaves 속 and does not. Two particles in a row, as in 에서는, are not taken. Case is
// compared as it stands, so Latin text has to be lowered beforehand.
bool word_is(std::u32string_view word, std::u32string_view keyword) {
    if (!word.starts_with(keyword))
        return false;
    std::u32string_view rest = word.substr(keyword.size());
    for (auto particle : PARTICLES)
        if (rest == particle)
            return true;
    return false;
}

std::optional<KeywordHit> expense_category_in(std::u32string_view text) {
    return first_keyword(text, EXPENSE_KEYWORDS);
}

std::optional<KeywordHit> income_category_in(std::u32string_view text) {
    return first_keyword(text, INCOME_KEYWORDS);
}

// The names are tried in table order and may stand anywhere in the text, so the row decides, not
// the position: "교통이랑 간식" gives 카페·간식, because 간식 comes before 교통 in the table.
std::optional<std::string> category_named(std::u32string_view text) {
    // The category's own name first ("카페·간식", "카페", "문화"), then what belongs to it.
    static const std::pair<std::u32string_view, const char*> NAMES[] = {
        {U"카페·간식", "카페·간식"}, {U"주거·통신", "주거·통신"}, {U"문화·여가", "문화·여가"},
        {U"식비", "식비"},           {U"간식", "카페·간식"},      {U"교통비", "교통"},
        {U"교통", "교통"},           {U"쇼핑", "쇼핑"},           {U"생활비", "생활"},
        {U"생활", "생활"},           {U"주거", "주거·통신"},      {U"통신", "주거·통신"},
        {U"의료비", "의료"},         {U"의료", "의료"},           {U"문화", "문화·여가"},
        {U"여가", "문화·여가"},      {U"경조사", "경조사"},       {U"기타", "기타"},
    };
    for (const auto& [name, category] : NAMES)
        if (text.find(name) != std::u32string_view::npos)
            return std::string(category);
    // Reached when no category name occurs: 택시 is no category, but its keyword leads to 교통.
    if (auto hit = expense_category_in(text))
        return hit->category;
    return std::nullopt;
}

// The list is a copy of FOODS, made on the first call. food_in points into the table itself, so
// its pointers never equal addresses in this list; compare names instead.
const std::vector<Food>& foods() {
    static const std::vector<Food> list(std::begin(FOODS), std::end(FOODS));
    return list;
}

// The longest name wins even when it comes later, and equal lengths go to the earlier one. In
// "김밥이랑 떡볶이", 떡볶이 has 3 syllables against 2 and is chosen, with position 5. Returns null when
// nothing matches; the position is then left untouched, so the caller must test the pointer first.
// Passing null for the position is allowed.
const Food* food_in(std::u32string_view text, std::size_t* at) {
    const Food* best = nullptr;
    std::size_t best_at = 0;
    for (const auto& food : FOODS) {
        for (std::size_t found = text.find(food.name); found != std::u32string_view::npos;
             found = text.find(food.name, found + 1)) {
            // One-syllable foods (떡, 빵) only as whole words, so 떡볶이 is not 떡.
            if (food.name.size() == 1 &&
                !word_is(text.substr(found, word_end(text, found) - found), food.name))
                continue;
            if (!best || food.name.size() > best->name.size() ||
                (food.name.size() == best->name.size() && found < best_at)) {
                best = &food;
                best_at = found;
            }
            break;
        }
    }
    if (best && at)
        *at = best_at;
    return best;
}

// Hits come in the order of the text, and an exercise said twice appears twice. "벤치 60 스쿼트 80"
// gives bench_press at 0 with length 2 and squat at 6 with length 3.
std::vector<ExerciseHit> exercises_in(std::u32string_view text) {
    std::u32string lowered(text);
    for (auto& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c += 32;
    std::vector<ExerciseHit> hits;
    std::size_t at = 0;
    while (at < lowered.size()) {
        // Among the names starting here the longest is kept, so "벤치 프레스" is read whole and not as
        // 벤치 with a word left over.
        const Exercise* best = nullptr;
        if (at_word_start(lowered, at))
            for (const auto& exercise : EXERCISES)
                if (std::u32string_view(lowered).substr(at).starts_with(exercise.name) &&
                    (!best || exercise.name.size() > best->name.size()))
                    best = &exercise;
        if (best) {
            hits.push_back(ExerciseHit{best, at, best->name.size()});
            // Jumping past the name keeps hits from overlapping.
            at += best->name.size();
        } else {
            ++at;
        }
    }
    return hits;
}

const std::vector<std::string>& weekday_keys() {
    return WEEKDAY_KEYS;
}

// Turns mon into 월. A key that is not in the list comes back unchanged, never as an error.
std::string weekday_label(std::string_view key) {
    for (std::size_t i = 0; i < WEEKDAY_KEYS.size(); ++i)
        if (WEEKDAY_KEYS[i] == key)
            return encode_utf8(WEEKDAY_SYLLABLES[i]);
    return std::string(key);
}

std::optional<std::string> weekday_word(std::u32string_view word) {
    // front() must not be called on an empty word.
    if (word.empty())
        return std::nullopt;
    auto index = WEEKDAY_SYLLABLES.find(word.front());
    if (index == std::u32string_view::npos)
        return std::nullopt;
    // The syllable alone is not enough, since 월 and 일 also belong to dates and to words such as
    // 월세. 금욜 gives fri and 월요일에 gives mon.
    std::u32string_view rest = word.substr(1);
    static const std::u32string_view FORMS[] = {U"요일", U"욜"};
    for (auto form : FORMS)
        if (rest.starts_with(form)) {
            // After the weekday only these endings are accepted; with anything else attached the
            // word is not read as a weekday.
            std::u32string_view tail = rest.substr(form.size());
            if (tail.empty() || tail == U"에" || tail == U"이랑" || tail == U"랑" || tail == U"마다" ||
                tail == U"하고" || tail == U"은" || tail == U"엔" || tail == U"에는" || tail == U"날")
                return WEEKDAY_KEYS[index];
        }
    return std::nullopt;
}

// Removes at most one particle from the end of a word and returns the word unchanged when no cut
// is acceptable.
std::u32string strip_particle(std::u32string_view word) {
    // Knows foods and expense keywords only, not income words or exercises, and compares without
    // lowering.
    auto known = [](std::u32string_view stem) {
        for (const auto& food : FOODS)
            if (stem == food.name)
                return true;
        for (const auto& keyword : EXPENSE_KEYWORDS)
            if (stem == keyword.word)
                return true;
        return false;
    };
    // Comes before any cutting because some known words end in a particle's syllable: 떡볶이 would
    // otherwise lose its 이 and become 떡볶.
    if (known(word))
        return std::u32string(word);
    // Longer particles have to come before the shorter ones they end in. 식당으로 matches 으로 first and
    // gives 식당; with 로 ahead of it the result would be 식당으.
    static const std::u32string_view PARTICLES_BY_LENGTH[] = {
        U"에서", U"으로", U"이랑", U"한테", U"까지", U"부터", U"에게", U"하고", U"로",
        U"에",   U"을",   U"를",   U"이",   U"가",   U"은",   U"는",   U"도",   U"랑"};
    for (auto particle : PARTICLES_BY_LENGTH) {
        // A particle that makes up the whole word is skipped, so the stem is never empty.
        if (word.size() <= particle.size() || !word.ends_with(particle))
            continue;
        std::u32string_view stem = word.substr(0, word.size() - particle.size());
        // A one-syllable stem is taken only when it is a known word: 밥을 is 밥, but 오이 stays 오이.
        if (known(stem) || stem.size() >= 2)
            return std::u32string(stem);
    }
    return std::u32string(word);
}

} // namespace neugeut::service::functions
