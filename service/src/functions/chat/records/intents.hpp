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

struct LedgerIntent {
    std::string kind; // expense or income
    long long amount_krw = 0;
    std::string category;
    std::optional<std::string> memo;
    std::string occurred_on;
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
    enum class Target { Latest, Ledger, Webtoon, Memory, Trade, Budget, Meal, Workout, Weight, Any };
    Target target = Target::Any;
    std::vector<std::string> words; // words that describe the record
    std::optional<long long> amount_krw;
    std::optional<std::int64_t> instrument_id;
    std::optional<std::string> category; // budgets: none is the overall budget
};

enum class Period { Day, Week, Month };

struct QuestionIntent {
    enum class Topic { Spending, Income, Budget, Webtoons, Meals, Workouts, Trades, Memories };
    Topic topic = Topic::Spending;
    Period period = Period::Month;
    std::string day; // the day asked about (webtoons and meals), or today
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
        Unknown
    };
    Topic topic = Topic::Unknown;
};

using Intent = std::variant<LedgerIntent, BudgetIntent, WebtoonIntent, TradeIntent, MealIntent, WorkoutIntent,
                            WeightIntent, RememberIntent, ForgetIntent, QuestionIntent, TalkIntent>;

// True for intents that become records (pending actions).
bool is_record(const Intent& intent);

} // namespace neugeut::service::functions
