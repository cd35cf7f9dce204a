#include "seed/demo_story.hpp"

#include "clock.hpp"

namespace neugeut::service::seed {

std::string grouped(std::int64_t number) {
    std::string digits = std::to_string(number < 0 ? -number : number);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return number < 0 ? "-" + digits : digits;
}

std::string weekday_of(const std::string& day_key) {
    static constexpr const char* NAMES[] = {"thu", "fri", "sat", "sun", "mon", "tue", "wed"};
    // Day 0 of the epoch, 1970-01-01, was a Thursday.
    Millis midnight = parse_instant(day_key).value_or(0);
    std::int64_t days = midnight / 86'400'000;
    return NAMES[((days % 7) + 7) % 7];
}

std::string fill_places(const std::string& text, const std::map<std::string, std::string>& values) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t open = text.find('{', at);
        std::size_t close = open == std::string::npos ? open : text.find('}', open);
        if (close == std::string::npos) {
            out += text.substr(at);
            break;
        }
        auto value = values.find(text.substr(open + 1, close - open - 1));
        out += text.substr(at, open - at);
        out += value == values.end() ? text.substr(open, close - open + 1) : value->second;
        at = close + 1;
    }
    return out;
}

} // namespace neugeut::service::seed
