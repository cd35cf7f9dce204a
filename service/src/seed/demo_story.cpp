/*
 * Fills named places in a text in one pass from left to right, so braces inside an inserted value
 * are not looked at again.
 */
#include "seed/demo_story.hpp"

namespace neugeut::service::seed {

std::string fill_places(const std::string& text, const std::map<std::string, std::string>& values) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t open = text.find('{', at);
        std::size_t close = open == std::string::npos ? open : text.find('}', open);
        // Either no brace opens any more or the last one never closes: the rest is copied as it
        // stands.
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
