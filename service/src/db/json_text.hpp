#pragma once

// A JSON text written piece by piece into room made ahead: a piece costs one bounds check and one copy,
// where a string's append checks its length and capacity on every call. Answer rows are written with it:
// every value of every row is one or more pieces.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace neugeut::service::db {

class JsonText {
  public:
    // Room for n more bytes at the end of the text; write up to n there, then say how many with wrote().
    char* room(std::size_t n) {
        if (m_buffer.size() - m_size < n)
            grow(n);
        return m_buffer.data() + m_size;
    }
    void wrote(std::size_t n) { m_size += n; }
    void append(std::string_view text) {
        if (text.empty())
            return;
        std::memcpy(room(text.size()), text.data(), text.size());
        m_size += text.size();
    }
    void append(char c) {
        *room(1) = c;
        ++m_size;
    }
    // Room for a text of n bytes in all, made at once.
    void reserve(std::size_t n) {
        if (m_buffer.size() < n)
            m_buffer.resize(n);
    }
    std::size_t size() const { return m_size; }
    std::string_view view() const { return std::string_view(m_buffer.data(), m_size); }
    std::string take() && {
        m_buffer.resize(m_size);
        return std::move(m_buffer);
    }

  private:
    void grow(std::size_t n);

    std::string m_buffer; // all of it is room; the text is its first m_size bytes
    std::size_t m_size = 0;
};

void append_json_string(JsonText& out, std::string_view text);
void append_json_number(JsonText& out, double value);
void append_json_integer(JsonText& out, std::int64_t value);

} // namespace neugeut::service::db
