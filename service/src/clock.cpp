/*
 * Converts between epoch milliseconds and UTC text, and does day arithmetic on top of that. Two
 * integer algorithms map a civil date to a day count and back; parsing and formatting put the time
 * of day around them, and the day-key functions build on those. Offsets are plain minutes and no
 * time zone rules are consulted. The only state kept is the clock's atomic offset, added to the
 * system time.
 */
#include "clock.hpp"

#include <chrono>
#include <cstdio>

namespace neugeut::service {

namespace {

// Days from 1970-01-01 to a civil date, and back (Howard Hinnant's algorithms).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // The year is taken to start in March, so a leap day falls at its very end and shifts no later
    // date within it.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are moved down first: -1 gives (-1 - 399)
    // / 400 = -1, and yoe stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years. 1970-01-01 gives era 4 and doe 135080, so 584388
    // + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The quotients take out the leap days before dividing. The last day of an era, 146096, gives
    // (146096 - 100 + 4 - 1) / 365 = 399; without the final term it would be 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yy + (m <= 2));
}

bool is_leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned days_in_month(int y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

bool read_digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size())
        return false;
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

bool parse_date(std::string_view text, int& y, int& m, int& d) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return false;
    if (!read_digits(text, 0, 4, y) || !read_digits(text, 5, 2, m) || !read_digits(text, 8, 2, d))
        return false;
    return m >= 1 && m <= 12 && d >= 1 &&
           static_cast<unsigned>(d) <= days_in_month(y, static_cast<unsigned>(m));
}

} // namespace

Millis Clock::now() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + m_offset.load();
}

std::string format_instant(Millis at) {
    // Rounds down so that in_day is never negative: -1 gives day -1 and in_day 86399999, which is
    // 23:59:59.999 on 1969-12-31.
    std::int64_t days = at >= 0 ? at / 86400000 : (at - 86399999) / 86400000;
    std::int64_t in_day = at - days * 86400000;
    int y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", y, m, d,
                  static_cast<int>(in_day / 3600000), static_cast<int>(in_day / 60000 % 60),
                  static_cast<int>(in_day / 1000 % 60), static_cast<int>(in_day % 1000));
    return buffer;
}

std::optional<Millis> parse_instant(std::string_view text) {
    int y, mo, d;
    if (!parse_date(text, y, mo, d))
        return std::nullopt;
    Millis result = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400000;
    if (text.size() == 10)
        return result;
    if (text[10] != 'T' && text[10] != 't' && text[10] != ' ')
        return std::nullopt;
    int h, mi, s = 0;
    if (!read_digits(text, 11, 2, h) || text.size() < 16 || text[13] != ':' || !read_digits(text, 14, 2, mi))
        return std::nullopt;
    std::size_t at = 16;
    Millis fraction = 0;
    if (at < text.size() && text[at] == ':') {
        if (!read_digits(text, at + 1, 2, s))
            return std::nullopt;
        at += 3;
        if (at < text.size() && text[at] == '.') {
            ++at;
            int digits = 0;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                // Digits past the third are read but dropped, so .9999 is 999 ms and is not
                // rounded up.
                if (digits < 3)
                    fraction = fraction * 10 + (text[at] - '0');
                ++digits;
                ++at;
            }
            if (digits == 0)
                return std::nullopt;
            // Short fractions are scaled to milliseconds: .5 becomes 500.
            for (int i = digits; i < 3; ++i)
                fraction *= 10;
        }
    }
    // Second 60 passes and carries over: 23:59:60 becomes midnight of the next day.
    if (h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    result += (h * 3600 + mi * 60 + s) * 1000LL + fraction;
    if (at == text.size())
        return result;
    std::string_view zone = text.substr(at);
    if (zone == "Z" || zone == "z")
        return result;
    if (zone[0] != '+' && zone[0] != '-')
        return std::nullopt;
    int oh, om = 0;
    if (!read_digits(zone, 1, 2, oh))
        return std::nullopt;
    if (zone.size() == 6 && zone[3] == ':') {
        if (!read_digits(zone, 4, 2, om))
            return std::nullopt;
    } else if (zone.size() == 5) {
        if (!read_digits(zone, 3, 2, om))
            return std::nullopt;
    } else if (zone.size() != 3) {
        return std::nullopt;
    }
    Millis offset = (oh * 60 + om) * 60000LL;
    // A zone ahead of UTC is subtracted: 09:00+09:00 is 00:00Z.
    return zone[0] == '+' ? result - offset : result + offset;
}

bool is_day_key(std::string_view text) {
    int y, m, d;
    return text.size() == 10 && parse_date(text, y, m, d);
}

// Shifts the instant and then reads its UTC date: 20:00Z with 540 minutes falls on the next day.
std::string day_key_of(Millis at, int offset_minutes) {
    return format_instant(at + offset_minutes * 60000LL).substr(0, 10);
}

// Text that does not parse comes back unchanged, so a caller sees no error.
std::string add_days(std::string_view day_key, int days) {
    auto start = parse_instant(day_key);
    if (!start)
        return std::string(day_key);
    return day_key_of(*start + days * 86400000LL);
}

} // namespace neugeut::service
