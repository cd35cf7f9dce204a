/*
 * Splits a query string at its ampersands and equals signs first and decodes the pieces
 * afterwards, so an encoded %26 or %3D inside a value stays part of it.
 */
#include "http/url.hpp"

#include <neugeut/hex.hpp>

namespace neugeut::service::http {

std::string percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A % without two hex digits after it is kept as it stands, so "%4" and "%zz" come out
        // unchanged, while "%41" gives 4 * 16 + 1 = 65, 'A'.
        if (c == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += (c == '+' && plus_is_space) ? ' ' : c;
    }
    return out;
}

QueryParams parse_query_string(std::string_view text) {
    QueryParams params;
    std::size_t at = 0;
    while (at < text.size()) {
        auto amp = text.find('&', at);
        std::string_view part = text.substr(at, amp == std::string_view::npos ? text.size() - at : amp - at);
        if (!part.empty()) {
            // The first = separates name from value: "a=b=c" is the name a with the value b=c.
            auto eq = part.find('=');
            if (eq == std::string_view::npos)
                params.emplace_back(percent_decode(part, true), "");
            else
                params.emplace_back(percent_decode(part.substr(0, eq), true),
                                    percent_decode(part.substr(eq + 1), true));
        }
        if (amp == std::string_view::npos)
            break;
        at = amp + 1;
    }
    return params;
}

} // namespace neugeut::service::http
