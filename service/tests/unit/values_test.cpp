/*
 * Checks how text and JSON become stored values and how values are written back as JSON. Instants
 * pass through parse_instant and format_instant, so different spellings can be compared in one UTC
 * form with three millisecond digits. Column conversions give either a value or an error code, and
 * both outcomes are tested. The writing tests let nlohmann::json read the output back, so the
 * writer is not judged by its own rules.
 */
#include "clock.hpp"
#include "db/values.hpp"
#include "rest/executor.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <random>

using namespace neugeut::service;
using namespace neugeut::service::db;

namespace {

// Offsets are subtracted to reach UTC: 12:04 at +09:00 is 03:04, and 00:30 at -0230 is 03:00. Text
// without an offset counts as UTC. Extra fraction digits are cut, not rounded, so .6789 gives
// .678.
TEST(Instants, ParsesTheFormsClientsSendIntoOneCanonicalText) {
    struct Case {
        const char* text;
        const char* canonical; // empty: refused
    } cases[] = {
        {"2025-11-20T03:04:05.678Z", "2025-11-20T03:04:05.678Z"},
        {"2025-11-20T03:04:05Z", "2025-11-20T03:04:05.000Z"},
        {"2025-11-20 12:04:05.6789+09:00", "2025-11-20T03:04:05.678Z"},
        {"2025-11-20T00:30:00-0230", "2025-11-20T03:00:00.000Z"},
        {"2025-11-20T03:04", "2025-11-20T03:04:00.000Z"},
        {"2025-11-20", "2025-11-20T00:00:00.000Z"},
        {"2024-02-29T23:59:59.999+00", "2024-02-29T23:59:59.999Z"},
        {"2025-02-29", ""},
        {"2025-13-01", ""},
        {"2025-11-20T25:00", ""},
        {"2025-11-20T03:04:05.Z", ""},
        {"yesterday", ""},
        {"2025-11-20T03:04:05Zjunk", ""},
    };
    for (const auto& c : cases) {
        auto parsed = parse_instant(c.text);
        // Tests the first character of the expected text, which is the terminator in the rows that
        // must be refused.
        if (*c.canonical) {
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(format_instant(*parsed), c.canonical) << c.text;
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        }
    }
}

TEST(Instants, DayKeysInAZoneAndDayArithmetic) {
    Millis late_evening_utc = *parse_instant("2025-03-31T16:00:00Z");
    EXPECT_EQ(day_key_of(late_evening_utc), "2025-03-31");
    // The offset is in minutes. 16:00 UTC plus 540 minutes is 01:00 on the next day, which here
    // also moves into the next month.
    EXPECT_EQ(day_key_of(late_evening_utc, 9 * 60), "2025-04-01");
    EXPECT_EQ(add_days("2024-03-01", -1), "2024-02-29");
    EXPECT_EQ(add_days("2025-12-31", 1), "2026-01-01");
}

TEST(Values, ConvertJsonToEachColumnTypeOrRefuseIt) {
    Column uuid{"id", ColumnType::Uuid};
    Column integer{"n", ColumnType::Integer};
    Column boolean{"b", ColumnType::Bool};
    Column when{"t", ColumnType::Timestamp};
    Column list{"days", ColumnType::TextArray};
    Column choice{"kind", ColumnType::Text, true, Default::Null, {}, {"expense", "income"}};

    // Hex digits are lowered, so one id has one stored spelling.
    EXPECT_EQ(std::get<std::string>(*from_json(uuid, "0B6F1A1E-8A8C-4D57-9C1E-2F0E6F3C9A11")),
              "0b6f1a1e-8a8c-4d57-9c1e-2f0e6f3c9a11");
    // A JSON float is accepted when it has no fraction; 1.5 is refused below. Booleans share the
    // integer alternative and are stored as 1.
    EXPECT_EQ(std::get<std::int64_t>(*from_json(integer, 12000.0)), 12000);
    EXPECT_EQ(std::get<std::int64_t>(*from_json(integer, "42")), 42);
    EXPECT_EQ(std::get<std::int64_t>(*from_json(boolean, true)), 1);
    EXPECT_EQ(std::get<std::string>(*from_json(when, "2025-11-20T12:00:00+09:00")),
              "2025-11-20T03:00:00.000Z");
    // A list is held as compact JSON text inside the string alternative.
    EXPECT_EQ(std::get<std::string>(*from_json(list, nlohmann::json::array({"mon", "thu"}))),
              R"(["mon","thu"])");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(*from_json(integer, nullptr)));

    // Input of the wrong form gives InvalidValue. "gift" is proper text but not one of the
    // column's choices, so it gives CheckViolation instead.
    struct Refused {
        const Column* column;
        nlohmann::json value;
        ErrorCode code;
    } refused[] = {
        {&uuid, "1 OR 1=1", ErrorCode::InvalidValue},
        {&integer, 1.5, ErrorCode::InvalidValue},
        {&integer, "12abc", ErrorCode::InvalidValue},
        {&boolean, "yes", ErrorCode::InvalidValue},
        {&when, "soon", ErrorCode::InvalidValue},
        {&list, nlohmann::json::array({1}), ErrorCode::InvalidValue},
        {&choice, "gift", ErrorCode::CheckViolation},
    };
    for (const auto& r : refused) {
        auto converted = from_json(*r.column, r.value);
        ASSERT_FALSE(converted.has_value()) << r.value.dump();
        EXPECT_EQ(converted.error().code, r.code) << r.value.dump();
    }
}

TEST(Values, WritesJsonStringsWithEscapes) {
    JsonText out;
    append_json_string(out, "a\"b\\c\n\x01한");
    EXPECT_EQ(out.view(), "\"a\\\"b\\\\c\\n\\u0001한\"");
    // Long texts take the eight-bytes-at-a-time path: whatever the mix, the JSON reads back as the text.
    const std::string pieces[] = {"a", "한", "\"", "\\", "\n", "\x1f", " ", "~", "\x7f", "12345678"};
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        // Joins 0 to 39 pieces of one to eight bytes, so characters that need escaping fall at
        // varying offsets within the eight-byte steps, and empty text is covered too.
        for (int i = static_cast<int>(random() % 40); i > 0; --i)
            text += pieces[random() % std::size(pieces)];
        JsonText json;
        append_json_string(json, text);
        EXPECT_EQ(nlohmann::json::parse(json.view()).get<std::string>(), text);
    }
}

TEST(Values, RowsReadBackWholeHoweverManyWereExpected) {
    // Room is made for the expected rows after the first one; fewer, more or none must not matter.
    for (std::size_t expected : {0, 1, 3, 50, 1000}) {
        for (std::size_t count : {0, 1, 2, 300}) {
            rest::RowSet rows;
            rows.expect(expected);
            for (std::size_t r = 0; r < count; ++r) {
                // The returned buffer receives the row's JSON, and end_row must follow before the
                // next row starts.
                JsonText& json = rows.start_row();
                json.append("{\"n\":");
                // Row lengths vary with r % 70, and the quote forces an escape in each row, so row
                // boundaries fall at uneven places.
                append_json_string(json, std::string(r % 70, 'x') + "\"" + std::to_string(r));
                json.append('}');
                rows.end_row();
            }
            ASSERT_EQ(rows.size(), count);
            for (std::size_t r = 0; r < count; ++r)
                EXPECT_EQ(nlohmann::json::parse(rows[r])["n"],
                          std::string(r % 70, 'x') + "\"" + std::to_string(r));
            // take_array consumes the set, so it comes after the reads by index.
            auto array = nlohmann::json::parse(std::move(rows).take_array());
            EXPECT_EQ(array.size(), count) << expected;
        }
    }
}

} // namespace
