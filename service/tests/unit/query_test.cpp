/*
 * Checks the text grammars behind a REST query: select lists, filters, orderings and the raw query
 * string, and then parse_query, which combines them. Table-driven cases pair an input with its
 * parsed form or with a refusal. Select trees are flattened to one string by a recursive helper,
 * so a single comparison covers names, aliases and nesting. A last test feeds generated text
 * through the whole parser and walks whatever tree comes back.
 */
#include "rest/query.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace neugeut::service;
using namespace neugeut::service::rest;

namespace {

// A compact text of a select list: names, aliases and nesting, for comparing whole trees at once.
std::string describe(const std::vector<SelectItem>& items) {
    std::string out;
    for (const auto& item : items) {
        // The separator depends on what this level has already written, so each recursive call
        // starts without a leading comma.
        if (!out.empty())
            out += ',';
        if (item.kind == SelectItem::Kind::Star) {
            out += '*';
            continue;
        }
        if (!item.alias.empty())
            out += item.alias + ':';
        out += item.name;
        // The parentheses are written even for an embed without children, so "messages(*)" in the
        // table below shows that the parser itself turned "messages()" into a star.
        if (item.kind == SelectItem::Kind::Embed)
            out += '(' + describe(item.children) + ')';
    }
    return out;
}

TEST(SelectGrammar, ParsesColumnsAliasesAndNestedEmbeds) {
    struct Case {
        const char* text;
        const char* expected; // empty: a parse error
    } cases[] = {
        {"*", "*"},
        {"id,name", "id,name"},
        {"id, name ,\"kind\"", "id,name,kind"},
        {"alias:label", "alias:label"},
        {"id,instruments(id,kind)", "id,instruments(id,kind)"},
        {"x:trades(id,instruments(*))", "x:trades(id,instruments(*))"},
        {"messages()", "messages(*)"},
        {"id,", ""},
        {"id)", ""},
        {"rel(id", ""},
        {"name::text", ""},
        {"id;drop table x", ""},
        {"1abc", ""},
        {"\"un closed", ""},
    };
    for (const auto& c : cases) {
        auto parsed = parse_select(c.text);
        if (*c.expected) {
            // ASSERT ends the test here, because dereferencing a result that holds an error would
            // be undefined.
            ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message;
            EXPECT_EQ(describe(*parsed), c.expected) << c.text;
        } else {
            ASSERT_FALSE(parsed.has_value()) << c.text;
            EXPECT_EQ(parsed.error().code, ErrorCode::QueryParse) << c.text;
        }
    }
}

// A quote opens a quoted item only at the item's start: f"g keeps its quote as plain text, while
// "b,c" stays one value. Inside quotes a backslash escapes the next character. An empty list gives
// no values, but a leading comma gives an empty first value.
TEST(FilterGrammar, SplitsInListsAsTheClientQuotesThem) {
    struct Case {
        const char* value;
        std::vector<std::string> expected;
    } cases[] = {
        {"in.(a,b)", {"a", "b"}},
        {"in.(a,\"b,c\",\"d(e)\",f\"g)", {"a", "b,c", "d(e)", "f\"g"}},
        {"in.(\"say \\\"hi\\\"\",\"back\\\\slash\")", {"say \"hi\"", "back\\slash"}},
        {"in.()", {}},
        {"in.(,x)", {"", "x"}},
    };
    for (const auto& c : cases) {
        auto filter = parse_filter("title", c.value);
        ASSERT_TRUE(filter.has_value()) << c.value;
        EXPECT_EQ(filter->op, FilterOp::In);
        EXPECT_EQ(filter->values, c.expected) << c.value;
    }
}

TEST(FilterGrammar, ReadsOperatorsNegationPathsAndRefusesTheRest) {
    // One input covers three steps: "not." sets the negate flag, the dotted name splits into path
    // and column, and NULL is lowered to "null".
    auto negated = parse_filter("messages.status", "not.is.NULL");
    ASSERT_TRUE(negated.has_value());
    EXPECT_TRUE(negated->negate);
    EXPECT_EQ(negated->op, FilterOp::Is);
    EXPECT_EQ(negated->value, "null");
    EXPECT_EQ(negated->path, "messages");
    EXPECT_EQ(negated->column, "status");

    // Only the dot after the operator separates, so "gte.1.5" leaves 1.5 whole.
    auto dotted = parse_filter("price", "gte.1.5");
    ASSERT_TRUE(dotted.has_value());
    EXPECT_EQ(dotted->value, "1.5");

    // In turn: no operator separator, an unknown operator, a word that "is" does not take, a list
    // without parentheses, an unclosed quote, and text after a closing quote.
    for (const char* bad : {"eq", "regex.x", "is.maybe", "in.1,2", "in.(\"open", "in.(\"a\"b)"})
        EXPECT_FALSE(parse_filter("title", bad).has_value()) << bad;
    EXPECT_FALSE(parse_filter("title;--", "eq.x").has_value());
}

TEST(OrderGrammar, ReadsDirectionsAndNullPlacement) {
    auto order = parse_order("created_at.desc.nullslast,id,name.asc.nullsfirst");
    ASSERT_TRUE(order.has_value());
    ASSERT_EQ(order->size(), 3u);
    EXPECT_TRUE((*order)[0].descending);
    // nulls_first has three states: true, false, and unset when the term names no placement, as
    // for "id".
    EXPECT_EQ((*order)[0].nulls_first, false);
    EXPECT_FALSE((*order)[1].descending);
    EXPECT_FALSE((*order)[1].nulls_first.has_value());
    EXPECT_EQ((*order)[2].nulls_first, true);
    for (const char* bad : {"name.sideways", "na me", "name;drop", ""})
        EXPECT_FALSE(parse_order(bad).has_value()) << bad;
}

TEST(QueryString, DecodesPlusAsSpaceAndKeepsEncodedAmpersands) {
    // Pairs must be split before they are decoded: "%26" then stays inside memo's value, where
    // decoding first would cut it into a fifth pair.
    auto params = http::parse_query_string("select=id%2Cname&title=eq.one+two&memo=eq.a%26b&flag");
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0], (std::pair<std::string, std::string>{"select", "id,name"}));
    EXPECT_EQ(params[1].second, "eq.one two");
    EXPECT_EQ(params[2].second, "eq.a&b");
    EXPECT_EQ(params[3], (std::pair<std::string, std::string>{"flag", ""}));
}

TEST(QueryGrammar, RoutesPagingToItsEmbeddedPath) {
    auto query = parse_query({{"select", "id,messages(id)"},
                              {"messages.order", "created_at.desc"},
                              {"messages.limit", "2"},
                              {"limit", "10"},
                              {"offset", "5"}});
    ASSERT_TRUE(query.has_value());
    // Paging is keyed by embed path, and the empty path is the top-level select.
    EXPECT_EQ(query->paging.at("").limit, 10);
    EXPECT_EQ(query->paging.at("").offset, 5);
    EXPECT_EQ(query->paging.at("messages").limit, 2);
    EXPECT_TRUE(query->paging.at("messages").order[0].descending);
    EXPECT_FALSE(parse_query({{"or", "(a.eq.1,b.eq.2)"}}).has_value());
    // Modifiers of a relation the select list does not embed are refused, not ignored.
    EXPECT_FALSE(parse_query({{"select", "id"}, {"messages.limit", "2"}}).has_value());
    EXPECT_FALSE(parse_query({{"instruments.kind", "eq.crypto"}}).has_value());
    // An aliased embed is addressed by its alias, so "x.kind" finds instruments.
    EXPECT_TRUE(parse_query({{"select", "id,x:instruments(kind)"}, {"x.kind", "eq.crypto"}}).has_value());
    EXPECT_FALSE(parse_query({{"limit", "ten"}}).has_value());
}

// Random text from the grammar's own characters never crashes the parser, and whatever it accepts
// names only plain identifiers.
TEST(QueryGrammar, SurvivesRandomInput) {
    const std::string alphabet = "abc_1(),.:*\"\\ ;'-=!";
    // The fixed seed repeats the same texts on every run, so a failure can be reproduced.
    std::mt19937 random(20251120);
    // A lambda held by auto could not call itself here, so it goes through a std::function
    // captured by reference.
    std::function<bool(const std::vector<SelectItem>&)> clean = [&](const std::vector<SelectItem>& items) {
        for (const auto& item : items) {
            // A star is exempt from the name check.
            if (item.kind != SelectItem::Kind::Star && !is_identifier(item.name))
                return false;
            if (!item.alias.empty() && !is_identifier(item.alias))
                return false;
            if (!clean(item.children))
                return false;
        }
        return true;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Lengths run from 0 to 23, so empty text is tried too.
        int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        auto query = parse_query({{"select", text}, {"name", text}, {"order", text}});
        if (query) {
            EXPECT_TRUE(clean(query->select)) << text;
            for (const auto& term : query->paging[""].order)
                EXPECT_TRUE(is_identifier(term.column)) << text;
        } else {
            EXPECT_EQ(query.error().code, ErrorCode::QueryParse) << text;
        }
    }
}

} // namespace
