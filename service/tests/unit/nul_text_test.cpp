/*
 * Checks the two helpers for the zero character in text: one searches a JSON value through nested
 * arrays, objects and their keys, the other puts U+FFFD in its place in a plain string.
 */
#include "db/nul_text.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace neugeut::service;
using namespace std::string_literals;

namespace {

TEST(NulText, FindsTheCharacterInAnyTextOfAValue) {
    // The s suffix keeps the bytes after \0, where a bare literal would end. The last case holds a
    // backslash and the letters u0000, which is ordinary text.
    const struct {
        nlohmann::json value;
        bool has;
    } cases[] = {
        {"plain", false},
        {"a\0b"s, true},
        {"\0"s, true},
        {nlohmann::json::array({"x", nlohmann::json::array({"y\0"s})}), true},
        {nlohmann::json{{"key", {{"deeper", "a\0"s}}}}, true},
        {nlohmann::json{{"a\0b"s, 1}}, true},
        {nlohmann::json{{"n", 0}, {"list", {1, 2, nullptr}}, {"text", "\\u0000"}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db::json_has_nul(c.value), c.has) << c.value.dump();
}

TEST(NulText, ReplacesTheCharacterAndKeepsTheRestWhole) {
    // The literal is broken before "b" because a hex escape would otherwise swallow it as one more
    // digit.
    const struct {
        std::string text;
        std::string replaced;
    } cases[] = {
        {"", ""},
        {"한글 그대로", "한글 그대로"},
        {"a\0b"s, "a\xEF\xBF\xBD"
                  "b"},
        {"\0\0끝"s, "\xEF\xBF\xBD\xEF\xBF\xBD끝"},
        {"끝\0"s, "끝\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db::replace_nul(c.text), c.replaced);
}

} // namespace
