// The body: weight ("72.5kg") and workouts ("스쿼트 60kg 5x5, 러닝 30분").

#include "functions/chat/local/readers.hpp"

#include "functions/chat/records/lexicon.hpp"
#include "functions/korean.hpp"

#include <algorithm>
#include <cmath>

namespace neugeut::service::functions::reading {

// The prefix 킬로 also matches 킬로미터, so a caller that accepts distances has to test for those first,
// as read_workout does.
bool is_kilograms(const NumberMention& n) {
    return n.suffix_starts(U"kg") || n.suffix_starts(U"키로") || n.suffix_starts(U"킬로") ||
           n.suffix_starts(U"킬로그램");
}

// With 체중 or 몸무게 the first plausible number is taken, even without a unit. With only a result word
// such as 나왔, the number must carry a kilogram unit and be the only one in the clause. Values
// outside 20 to 300 are passed over, and the result is rounded to a tenth: 72.46 becomes 72.5.
std::optional<Intent> read_weight(const Clause& clause, std::string_view today) {
    bool said = clause.has_any({U"몸무게", U"체중"});
    bool scale = clause.has_any({U"나왔", U"찍었", U"쟀", U"됐어", U"됐다", U"빠졌", U"쪘"});
    if (!said && !scale)
        return std::nullopt;
    // After 체중 or 몸무게 a plain number is kilograms ("체중 68.2").
    for (const auto& n : clause.numbers)
        if ((is_kilograms(n) ||
             (said && (n.suffix.empty() || n.suffix_starts(U"찍") || n.suffix_starts(U"나")))) &&
            !n.dollar_sign && !n.big_unit && n.value >= 20 && n.value <= 300 &&
            (said || clause.numbers.size() == 1))
            return WeightIntent{std::round(n.value * 10) / 10,
                                day_said(clause, today).value_or(std::string(today))};
    return std::nullopt;
}

// Cuts the clause into one span per exercise and gives each number to the span it begins in. In
// "스쿼트 60kg 5x5, 러닝 30분" the weight and the sets go to the squat, the 30 minutes to the run.
std::optional<Intent> read_workout(const Clause& clause, std::string_view today) {
    auto hits = exercises_in(clause.lower);
    if (hits.empty())
        return std::nullopt;
    WorkoutIntent workout;
    workout.day = day_said(clause, today).value_or(std::string(today));
    // "러닝 30분 뛰었어" names running twice: one part.
    hits.erase(std::unique(hits.begin(), hits.end(),
                           [](const ExerciseHit& a, const ExerciseHit& b) {
                               // Only neighbouring repeats are merged, so squat, run, squat stays
                               // three parts. The first of the merged hits is kept, and its span
                               // then reaches to the next different exercise.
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
                // The second number of the pair is already used as reps; without this step the
                // loop would read it again by its suffix.
                ++k;
            } else if (n.suffix_starts(U"km") || n.suffix_starts(U"킬로미터") ||
                       (exercise.cardio && (n.suffix_starts(U"키로") || n.suffix_starts(U"킬로")))) {
                // Has to come before the kilogram test, as 킬로미터 begins with 킬로. For cardio 키로
                // means distance: "러닝 5키로" is 5 km, while "스쿼트 60키로" is 60 kg.
                part.km = n.value;
            } else if (is_kilograms(n)) {
                part.weight_kg = n.value;
            } else if (n.suffix_starts(U"세트") || n.suffix_starts(U"set")) {
                part.sets = whole;
            } else if (n.suffix_starts(U"회") || n.suffix_starts(U"개") || n.suffix_starts(U"번") ||
                       n.suffix_starts(U"rep")) {
                part.reps = whole;
            } else if (n.suffix_starts(U"분")) {
                // Minutes add up instead of replacing each other, so "1시간 30분" gives 60 + 30 = 90.
                part.minutes += whole;
            } else if (n.suffix_starts(U"시간")) {
                part.minutes += static_cast<int>(std::lround(std::min(n.value, 24.0) * 60));
            }
        }
        // Reps without sets mean one set: "스쿼트 20개" is 1 x 20. The check for stated numbers below
        // looks at sets and not at reps, so this is also what makes a bare rep count enough.
        if (!part.cardio && part.reps > 0 && part.sets == 0)
            part.sets = 1;
        // Clamped after the loop because minutes are a sum: 24 hours and 30 minutes reach 1470 and
        // are cut to 1440.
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
    // An exercise name alone is only a mention; it takes a number or a word for having done it to
    // make a record.
    if (!numbers_said && !done_said)
        return std::nullopt;
    return workout;
}

} // namespace neugeut::service::functions::reading
