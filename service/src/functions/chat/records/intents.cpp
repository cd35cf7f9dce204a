/*
 * Works out weekdays from day keys by counting days since 1970, and separates intents that become
 * records from questions and talk.
 */
#include "functions/chat/records/intents.hpp"

#include "clock.hpp"

namespace neugeut::service::functions {

int weekday_index(std::string_view day_key) {
    Millis at = parse_instant(day_key).value_or(0);
    // Rounds down, not toward zero: -1 ms is day -1, a Wednesday (3).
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

} // namespace neugeut::service::functions
