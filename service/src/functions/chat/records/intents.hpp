#pragma once

// The record language both writers speak: what a chat message asks for, whoever read it (the local
// writer from the words, the model provider from a tool call's arguments). The records it states
// (spending, budgets, webtoons, trades, meals, workouts, weight, things to remember or delete), the
// questions it asks about the user's own data, and small talk.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace neugeut::service::functions {

// Sunday is 0, as the webtoon page counts.
int weekday_index(std::string_view day_key);
std::string weekday_key_of(std::string_view day_key);

// How surely a record was read: only a record read surely in every field is applied on its own (with
// autosave); an unsure one waits for the user on its card.
enum class Certainty { Sure, Unsure };

struct LedgerIntent {
    std::string kind; // expense or income
    long long amount_krw = 0;
    std::string category;
    std::optional<std::string> memo;
    std::string occurred_on;
    // Unsure when no word named the category (it fell back to 기타).
    Certainty certainty = Certainty::Sure;
};

struct BudgetIntent {
    std::optional<std::string> category; // none: the overall budget
    long long monthly_krw = 0;
};

struct WebtoonIntent {
    std::string title;
    std::vector<std::string> days; // storage order; empty when only the status changes
    std::optional<std::string> platform;
    std::optional<std::string> status;
    bool said_webtoon = false; // the word 웹툰 (or a platform) was used, so the title is surely a webtoon
};

enum class PriceMeaning { PerUnit, Total, Unsure };

struct TradeIntent {
    std::int64_t instrument_id = 0;
    std::string side; // buy, sell or initial
    std::optional<double> quantity;
    std::optional<double> money; // the amount said, read as price_meaning says
    PriceMeaning price_meaning = PriceMeaning::Unsure;
    std::string currency; // what the money was said in: KRW, USD, or empty when no money was said
    std::string day;
    bool day_said = false;
    std::optional<std::string> reason;
};

struct Nutrition {
    double kcal = 0, protein_g = 0, carbs_g = 0, fat_g = 0;
};

struct MealIntent {
    std::string meal; // 아침, 점심, 저녁, 야식, 간식 or 식사
    std::string name;
    std::optional<Nutrition> nutrition; // none when the food is not known
    std::string day;
};

struct WorkoutPart {
    std::string exercise_id;
    std::string label;
    bool cardio = false;
    double weight_kg = 0;
    int reps = 0;
    int sets = 0;
    int minutes = 0;
    double km = 0;
};

struct WorkoutIntent {
    std::vector<WorkoutPart> parts;
    std::string day;
};

struct WeightIntent {
    double kg = 0;
    std::string day;
};

// Asked: the user said "기억해", so it is stored at once. Offered: a fact the assistant offers to remember.
enum class Remembering { Offered, Asked };

struct RememberIntent {
    std::string content;
    Remembering how = Remembering::Offered;
};

struct ForgetIntent {
    // LastAction: "방금 그거 취소해", the last record applied on its own, undone as its card's undo would.
    enum class Target {
        Latest,
        LastAction,
        Ledger,
        Webtoon,
        Memory,
        Trade,
        Budget,
        Meal,
        Workout,
        Weight,
        Any
    };
    Target target = Target::Any;
    std::vector<std::string> words; // words that describe the record
    std::optional<long long> amount_krw;
    std::optional<std::int64_t> instrument_id;
    std::optional<std::string> category; // budgets: none is the overall budget
};

enum class Period { Day, Week, Month };

struct QuestionIntent {
    enum class Topic {
        Spending,
        Income,
        Budget,
        Webtoons,
        Meals,
        Workouts,
        Trades,
        Memories,
        Prices,
        Payday
    };
    Topic topic = Topic::Spending;
    Period period = Period::Month;
    std::string day;                           // the day asked about (webtoons, meals, plans), or today
    std::optional<std::string> category;       // spending: one category only
    std::optional<std::int64_t> instrument_id; // prices: one instrument; none for the user's holdings
    std::string holdings_kind;                 // prices of holdings: crypto, us_stock, or empty for all
};

// "나 월급날 25일이야": the day of the month the ledger month starts on.
struct PaydayIntent {
    int day = 1;
};

struct TalkIntent {
    enum class Topic {
        Greeting,
        Idle,
        Tired,
        WorkoutIdea,
        LateSnack,
        Thanks,
        GoodNight,
        Bored,
        Broke,
        Plan,
        UnkeptShare, // a trade of a share the journal does not keep: explained, never filed
        AboutMe,
        Abilities,
        Unknown
    };
    Topic topic = Topic::Unknown;
    std::string subject = {}; // what the line is about, when it names something (the share)
};

using Intent =
    std::variant<LedgerIntent, BudgetIntent, WebtoonIntent, TradeIntent, MealIntent, WorkoutIntent,
                 WeightIntent, RememberIntent, ForgetIntent, QuestionIntent, TalkIntent, PaydayIntent>;

// True for intents that become records (pending actions).
bool is_record(const Intent& intent);

} // namespace neugeut::service::functions
