#include "functions/chat/provider/sse_reader.hpp"

namespace neugeut::service::functions::provider {

bool SseReader::push(std::string_view bytes, const std::function<void(const SseEvent&)>& each) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size() && !m_broken; ++i) {
        char c = bytes[i];
        if (c != '\n' && c != '\r')
            continue;
        // The LF of a CR LF pair ends nothing more; the CR already ended the line.
        bool pair_end = c == '\n' && m_after_cr && i == start && m_line.empty();
        m_after_cr = c == '\r';
        if (pair_end) {
            start = i + 1;
            continue;
        }
        m_line.append(bytes.substr(start, i - start));
        line(m_line, each);
        m_line.clear();
        start = i + 1;
    }
    if (m_broken)
        return false;
    if (start < bytes.size()) {
        m_after_cr = false;
        m_line.append(bytes.substr(start));
    }
    return m_line.size() <= LINE_LIMIT;
}

void SseReader::line(std::string_view text, const std::function<void(const SseEvent&)>& each) {
    if (text.empty()) {
        if (m_has_data)
            each(m_event);
        m_event = SseEvent{};
        m_has_data = false;
        return;
    }
    if (text.front() == ':')
        return;
    auto colon = text.find(':');
    std::string_view field = text.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    if (value.starts_with(' '))
        value.remove_prefix(1);
    if (field == "data") {
        // Checked before the line is added, so the event never holds more than its limit.
        if (m_event.data.size() + value.size() + 1 > EVENT_LIMIT) {
            m_broken = true;
            m_event = SseEvent{};
            m_has_data = false;
            return;
        }
        if (m_has_data)
            m_event.data += '\n';
        m_event.data.append(value);
        m_has_data = true;
    } else if (field == "event") {
        m_event.name = std::string(value);
    }
}

std::optional<SseEvent> SseReader::finish() {
    if (m_broken)
        return std::nullopt;
    if (!m_line.empty()) {
        // A last line without its line end still counts; it is never blank, so it completes no event.
        line(m_line, [](const SseEvent&) {});
        m_line.clear();
    }
    if (!m_has_data)
        return std::nullopt;
    SseEvent last = std::move(m_event);
    m_event = SseEvent{};
    m_has_data = false;
    return last;
}

} // namespace neugeut::service::functions::provider
