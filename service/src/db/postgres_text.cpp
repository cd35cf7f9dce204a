/*
 * Converts text between the service's forms and PostgreSQL's, working on its arguments alone, with
 * no connection and no kept state. Statements go in through number_placeholders and text arrays
 * through array_literal, which quotes its items with append_array_item; values read back pass
 * through instant_text and array_json. The two array functions mirror each other, so texts, nulls,
 * quotes and backslashes keep their meaning both ways.
 */
#include "db/postgres_text.hpp"

#include "db/values.hpp"

#include <nlohmann/json.hpp>

namespace neugeut::service::db::postgres {

std::string number_placeholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int number = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // A quote is doubled inside its own kind of quotes, which this reads as two quoted pieces.
            std::size_t end = sql.find(c, i + 1);
            // An unclosed quote runs to the last character, so the rest is copied unchanged and
            // the loop ends.
            end = end == std::string_view::npos ? sql.size() - 1 : end;
            out.append(sql.substr(i, end - i + 1));
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            std::size_t end = sql.find('\n', i);
            end = end == std::string_view::npos ? sql.size() - 1 : end;
            out.append(sql.substr(i, end - i + 1));
            i = end;
        } else if (c == '?') {
            out += '$';
            out += std::to_string(++number);
        } else {
            out += c;
        }
    }
    return out;
}

std::string instant_text(std::string_view text) {
    // "YYYY-MM-DD HH:MM:SS" then an optional fraction, then the offset, which in UTC is "+00".
    constexpr std::size_t SECONDS_END = 19;
    // The length is tested first because the positions read after it must exist; 22 characters is
    // the shortest form, without a fraction.
    if (text.size() < SECONDS_END + 3 || text[10] != ' ' || text[4] != '-' || !text.ends_with("+00"))
        return std::string(text);
    std::string out;
    out.reserve(24);
    out.append(text.substr(0, 10));
    out += 'T';
    out.append(text.substr(11, 8));
    out += '.';
    std::string_view rest = text.substr(SECONDS_END, text.size() - 3 - SECONDS_END);
    std::string_view fraction = rest.starts_with('.') ? rest.substr(1) : std::string_view();
    // Exactly three digits come out: ".5" is padded to "500", and ".123456" is cut to "123", not
    // rounded.
    for (std::size_t i = 0; i < 3; ++i)
        out += i < fraction.size() ? fraction[i] : '0';
    out += 'Z';
    return out;
}

std::string array_json(std::string_view text) {
    JsonText out;
    out.append('[');
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') {
        out.append(']');
        return std::move(out).take();
    }
    std::string_view inner = text.substr(1, text.size() - 2);
    bool first = true;
    std::size_t i = 0;
    while (i < inner.size()) {
        if (!first)
            out.append(',');
        first = false;
        std::string item;
        bool quoted = inner[i] == '"';
        if (quoted) {
            for (++i; i < inner.size() && inner[i] != '"'; ++i) {
                if (inner[i] == '\\' && i + 1 < inner.size())
                    ++i;
                item += inner[i];
            }
            ++i; // the closing quote
        } else {
            std::size_t end = inner.find(',', i);
            end = end == std::string_view::npos ? inner.size() : end;
            item = inner.substr(i, end - i);
            i = end;
        }
        // Only a bare NULL is a null; the quoted item "NULL" is a text of four letters, so the
        // quotes have to be remembered until here.
        if (!quoted && item == "NULL")
            out.append("null");
        else
            append_json_string(out, item);
        ++i; // the comma
    }
    out.append(']');
    return std::move(out).take();
}

void append_array_item(std::string& literal, std::string_view item) {
    literal += '"';
    for (char c : item) {
        if (c == '"' || c == '\\')
            literal += '\\';
        literal += c;
    }
    literal += '"';
}

bool array_literal(std::string_view json, std::string& literal) {
    auto items = nlohmann::json::parse(json, nullptr, false);
    if (!items.is_array())
        return false;
    literal = "{";
    for (const auto& item : items) {
        // Every item adds at least two characters, even an empty text, so a length above 1 means
        // one is already written and a comma is due.
        if (literal.size() > 1)
            literal += ',';
        if (item.is_null()) {
            literal += "NULL";
            continue;
        }
        // By now earlier items may stand in the literal, so after a false answer its content is
        // not usable.
        if (!item.is_string())
            return false;
        append_array_item(literal, item.get_ref<const std::string&>());
    }
    literal += '}';
    return true;
}

} // namespace neugeut::service::db::postgres
