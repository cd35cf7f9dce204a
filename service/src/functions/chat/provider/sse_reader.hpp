#pragma once

// Reads a provider's server-sent event stream as its bytes arrive: lines end in LF, CR LF or CR (also
// when a CR and its LF come in different pieces), a blank line ends an event, its data lines are joined
// with LF, and comments and other fields are skipped. Nothing is kept beyond the event being read.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace neugeut::service::functions::provider {

struct SseEvent {
    std::string name; // "message" unless an event: line says otherwise
    std::string data;
};

class SseReader {
  public:
    // A line longer than this ends the stream as broken: a provider never sends one, and it would
    // otherwise be held in memory whole.
    static constexpr std::size_t LINE_LIMIT = 1024 * 1024;
    // The same for an event's data, whatever number of data lines it is split over.
    static constexpr std::size_t EVENT_LIMIT = LINE_LIMIT;

    // Calls each for every event the bytes complete, in order. False when the stream is broken (a line
    // or an event over its limit); nothing more should be read then.
    bool push(std::string_view bytes, const std::function<void(const SseEvent&)>& each);
    // At the end of the body: an event whose blank line never came, if its data lines did.
    std::optional<SseEvent> finish();

  private:
    void line(std::string_view text, const std::function<void(const SseEvent&)>& each);

    std::string m_line;
    SseEvent m_event;
    bool m_has_data = false;
    bool m_after_cr = false;
    bool m_broken = false;
};

} // namespace neugeut::service::functions::provider
