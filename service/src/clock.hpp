#pragma once

// Time for the service: one canonical text form for instants, and a clock that tests can move.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace neugeut::service {

// Milliseconds since the Unix epoch, UTC.
using Millis = std::int64_t;

class Clock {
  public:
    Millis now() const;
    // Tests move time forward to reach expiry rules without waiting.
    void advance(Millis by) { m_offset += by; }

  private:
    std::atomic<Millis> m_offset{0};
};

// Instants are stored and answered as "YYYY-MM-DDTHH:MM:SS.mmmZ", the form browsers produce, so text
// comparison orders them and matches what the screens send.
std::string format_instant(Millis at);

// Accepts a day key, or a date and time with optional seconds, fraction and offset ("Z", "+09:00",
// "+0900"); a time without an offset is UTC. Answers none for anything else.
std::optional<Millis> parse_instant(std::string_view text);

// A day key "YYYY-MM-DD" of a real calendar date.
bool is_day_key(std::string_view text);
std::string day_key_of(Millis at, int offset_minutes = 0);
std::string add_days(std::string_view day_key, int days);

} // namespace neugeut::service
