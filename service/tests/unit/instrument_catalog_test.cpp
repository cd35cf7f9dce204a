// The bundled instrument catalogue as a data file: the embedded file reads, and holds what the rest of the
// service takes for granted of it; a file of another shape is refused rather than half read.

#include "functions/market/instrument_catalog.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace neugeut::service;

namespace {

TEST(InstrumentCatalog, TheEmbeddedFileHasTheCatalogueShape) {
    auto read = market::read_instrument_catalog(market::instrument_catalog_json());
    ASSERT_TRUE(read) << read.error().message;
    const auto& catalogue = *read;
    ASSERT_FALSE(catalogue.empty());
    std::set<std::string> symbols;
    std::int64_t previous_id = 0;
    for (const auto& item : catalogue) {
        SCOPED_TRACE(item.symbol);
        // Ascending ids: the migrated rows are compared in id order, and ids are what holdings keep.
        EXPECT_GT(item.id, previous_id);
        previous_id = item.id;
        EXPECT_TRUE(symbols.insert(item.symbol).second) << "symbol listed twice";
        // The sources are asked by Upbit market for coins and by ticker for shares, in their currency.
        if (item.kind == "crypto") {
            EXPECT_EQ(item.currency, "KRW");
            EXPECT_EQ(item.market, "KRW-" + item.symbol);
        } else {
            EXPECT_EQ(item.kind, "us_stock");
            EXPECT_EQ(item.currency, "USD");
            EXPECT_TRUE(item.market == "NASDAQ" || item.market == "NYSE") << item.market;
        }
        EXPECT_FALSE(item.name.empty());
        EXPECT_FALSE(item.name_ko.empty());
        // News is matched by keyword, and the chat finds instruments by name or alias.
        EXPECT_FALSE(item.keywords.empty());
        for (const auto* list : {&item.keywords, &item.aliases})
            for (const auto& word : *list)
                EXPECT_FALSE(word.empty());
        // The sample prices wander around the anchor by the daily volatility.
        EXPECT_GT(item.anchor_price, 0);
        EXPECT_GT(item.volatility, 0);
        EXPECT_LT(item.volatility, 0.1);
    }
    // Numbers read from the file are the ones the sample price history was made from.
    const auto& bitcoin = catalogue.front();
    EXPECT_EQ(bitcoin.symbol, "BTC");
    EXPECT_EQ(bitcoin.anchor_price, 140000000.0);
    EXPECT_EQ(bitcoin.volatility, 0.028);
    EXPECT_EQ(bitcoin.aliases, (std::vector<std::string>{"빗코", "비트"}));
    EXPECT_EQ(market::instrument_catalog().size(), catalogue.size());
    EXPECT_EQ(market::catalog_instrument(101)->symbol, "AAPL");
    EXPECT_EQ(market::catalog_instrument(100), nullptr);
}

TEST(InstrumentCatalog, AFileOfAnotherShapeIsRefused) {
    const std::string good =
        R"({"id": 1, "kind": "crypto", "symbol": "BTC", "name": "Bitcoin", "name_ko": "비트코인", )"
        R"("currency": "KRW", "market": "KRW-BTC", "anchor_price": 1, "volatility": 0.01, )"
        R"("keywords": ["BTC"], "aliases": []})";
    ASSERT_TRUE(market::read_instrument_catalog("[" + good + "]"));
    const struct {
        std::string text;
        const char* names; // what the refusal must point at
    } cases[] = {
        {"{}", "not a JSON array"},
        {"[" + good, "not a JSON array"},
        {"[" + good + ", {\"id\": 2}]", "entry 1"},
        {"[" + good + ", 3]", "entry 1"},
        {R"([{"id": "1"}])", "entry 0"},
        {"[" + std::string(good).replace(good.find("[\"BTC\"]"), 7, "\"BTC\"") + "]", "entry 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = market::read_instrument_catalog(c.text);
        ASSERT_FALSE(read);
        EXPECT_NE(read.error().message.find(c.names), std::string::npos) << read.error().message;
    }
}

} // namespace
