/*
 * Generates sample candles, news and a dollar rate, and stores the rows the database lacks.
 * fill_candles and fill_news work alike: they work out the rows a period should hold, read the
 * keys already stored, and insert the rest in one transaction, so a repeated run adds nothing
 * twice. News choices come from draw, a hash of instrument, day and stream number, so no call
 * depends on an earlier one. stored_quote reads prices back from the candle table, while
 * current_price turns to the price model when no close is stored.
 */
#include "functions/market/market.hpp"

#include "functions/hashing.hpp"
#include "functions/korean.hpp"
#include "functions/rows.hpp"

#include <cmath>
#include <set>

namespace neugeut::service::functions {

namespace {

// Turns an instrument, a day and a stream into one fixed pseudo-random number. The stream
// separates the draws of a day: synthetic_news uses 1 for the story count and 10 or 11 for the
// stories. Streams have to stay below 131, or one day's input would meet the next day's: day 1
// with stream 131 gives the same 262 as day 2 with stream 0.
std::uint64_t draw(std::int64_t instrument, std::int64_t day, int stream) {
    return mix64(static_cast<std::uint64_t>(instrument) * 7919ULL ^
                 mix64(static_cast<std::uint64_t>(day) * 131ULL + stream));
}

struct Template {
    const char* title;   // {n}: English name
    const char* summary; // {k}: Korean name with its particle as the template asks
    const char* event;
    bool important;
};

// {k} stands for the Korean name, {k가} for it with a fitting subject particle.
const Template CRYPTO[] = {
    {"{n} jumps as trading volume surges", "거래량이 늘면서 {k} 가격이 훌쩍 뛰었어", "price_move", false},
    {"{n} slips after a large holder moves coins to an exchange",
     "큰손이 거래소로 코인을 옮겼다는 소식에 {k} 가격이 밀렸어", "whale", false},
    {"Analysts split on {n} outlook for next quarter", "다음 분기 {k} 전망을 두고 분석가들 의견이 갈렸어",
     "analysis", false},
    {"{n} network upgrade date set", "{k} 네트워크 업그레이드 날짜가 정해졌어", "upgrade", true},
    {"Regulators comment on {n} exchange listings", "규제 당국이 {k} 거래소 상장에 대해 입장을 냈어",
     "regulation", true},
    {"{n} fund flows turn positive", "{k} 관련 상품으로 돈이 다시 들어오기 시작했대", "flows", false},
};

// Both tables need six entries, since synthetic_news picks from either with pick % 6.
const Template STOCKS[] = {
    {"{n} shares rise after analyst upgrade", "증권사가 목표가를 올리면서 {k} 주가가 올랐어", "upgrade",
     false},
    {"{n} to report quarterly earnings next week", "{k가} 다음 주에 분기 실적을 발표해", "earnings", true},
    {"{n} unveils new product lineup", "{k가} 새 제품 라인업을 공개했어. 반응은 무난한 편", "product", false},
    {"{n} faces supply chain questions", "{k} 공급망을 두고 걱정하는 목소리가 나왔어", "risk", false},
    {"Investors weigh {n} valuation after rally", "많이 오른 {k} 주가가 비싸다는 얘기가 나와", "valuation",
     false},
    {"{n} announces share buyback", "{k가} 자사주 매입을 발표했어", "buyback", true},
};

// Four names in each list, to match the % 4 in synthetic_news.
const char* CRYPTO_SOURCES[] = {"CoinDesk", "The Block", "Decrypt", "CoinTelegraph"};
const char* STOCK_SOURCES[] = {"Reuters", "Bloomberg", "CNBC", "MarketWatch"};

// Works on its own copy of the text, so the constant templates stay as they are. Keys a text lacks
// are passed over, so titles and summaries go through the same three replacements.
std::string fill_template(std::string text, const market::CatalogInstrument& instrument) {
    auto replace = [&](const std::string& key, const std::string& value) {
        // The search goes on behind the inserted value, so a value that contains the key itself
        // cannot loop forever.
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    };
    replace("{k가}", with_particle(instrument.name_ko, Particle::Subject));
    replace("{k}", instrument.name_ko);
    replace("{n}", instrument.name);
    return text;
}

// Drops the hyphens for use in a URL: 2030-01-02 becomes 20300102.
std::string compact_day(std::string_view day_key) {
    std::string out;
    for (char c : day_key)
        if (c != '-')
            out += c;
    return out;
}

} // namespace

ApiResult<CandleFill> fill_candles(db::Database& db, const market::CatalogInstrument& instrument,
                                   const std::string& today, int days) {
    // Both ends count, so 800 days back spans 801 calendar days.
    CandleFill fill{add_days(today, -days), today, 0};
    std::set<std::string> stored;
    // Dates are compared as text, which works only while day keys sort in calendar order.
    NEUGEUT_TRY(each_row(db,
                         "SELECT date FROM candles_daily WHERE instrument_id = ? AND date >= ? AND date <= ?",
                         {instrument.id, fill.from, fill.to},
                         [&](db::Statement& row) { stored.insert(std::string(row.text(0))); }));
    auto candles = market::synthetic_candles(instrument, fill.from, fill.to);
    // The stored days lie in the same range as the model's, so an equal count is taken to mean
    // that no gap is left and no transaction is needed.
    if (stored.size() >= candles.size())
        return fill;
    db::Transaction transaction(db);
    NEUGEUT_TRY(transaction.begin());
    for (const auto& c : candles) {
        if (stored.count(c.date))
            continue;
        // If the day was stored by someone else after the read above, the existing row wins.
        NEUGEUT_TRY(db.run("INSERT INTO candles_daily (instrument_id, date, open, high, low, close, volume) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (instrument_id, date) DO NOTHING",
                           {instrument.id, c.date, c.open, c.high, c.low, c.close, c.volume}));
        ++fill.added;
    }
    NEUGEUT_TRY(transaction.commit());
    return fill;
}

// Builds the stories of seven UTC days, today included. A story still ahead of now is left out,
// and a later call brings it with the same text and URL, which is how fill_news tells new from
// stored. Within a day the order follows k, not the hour.
std::vector<NewsItem> synthetic_news(const market::CatalogInstrument& instrument, Millis now) {
    bool crypto = std::string_view(instrument.kind) == "crypto";
    const Template* templates = crypto ? CRYPTO : STOCKS;
    const char** sources = crypto ? CRYPTO_SOURCES : STOCK_SOURCES;
    std::int64_t today = now / 86400000;
    std::vector<NewsItem> items;
    for (std::int64_t day = today - 6; day <= today; ++day) {
        // Zero to two stories a day, at hours of their own.
        int count = static_cast<int>(draw(instrument.id, day, 1) % 3);
        for (int k = 0; k < count; ++k) {
            // One draw decides everything about a story, each property reading it at its own
            // shift. Changing a shift or divisor changes stories whose URLs may already be stored,
            // and those rows keep their old text.
            std::uint64_t pick = draw(instrument.id, day, 10 + k);
            const Template& t = templates[pick % 6];
            NewsItem item;
            item.title = fill_template(t.title, instrument);
            item.summary = fill_template(t.summary, instrument);
            item.event = t.event;
            item.importance = t.important ? "high" : "normal";
            item.source = sources[(pick >> 8) % 4];
            // About one story in nine has no known source, and fill_news then stores an empty
            // value in place of the name.
            item.source_known = (pick >> 12) % 9 != 0;
            item.relevant = (pick >> 16) % 6 != 0;
            // A second within the day: a remainder of 3661 puts the story at 01:01:01 UTC.
            item.published_at = day * 86400000 + static_cast<Millis>((pick >> 20) % 86400) * 1000;
            // The number comes from k rather than from the place in the list, so a second story
            // keeps its -2 even while the first still lies ahead of now.
            item.url = "https://news.example.com/" + lower_ascii(instrument.symbol) + "/" +
                       compact_day(day_key_of(day * 86400000)) + "-" + std::to_string(k + 1);
            if (item.published_at > now)
                continue;
            items.push_back(item);
            // Now and then a wire service repeats a story an hour later.
            if ((pick >> 24) % 4 == 0 && item.published_at + 3600000 <= now) {
                // The copy keeps the original's day in its URL even when the extra hour carries it
                // past midnight; the suffix makes it a row of its own.
                NewsItem repeat = item;
                repeat.title += " (update)";
                repeat.url += "-repeat";
                repeat.duplicate = true;
                repeat.published_at += 3600000;
                items.push_back(repeat);
            }
        }
    }
    return items;
}

// The first-seen time is capped at now: a story published three minutes ago counts as seen now,
// not seven minutes ahead.
ApiResult<int> fill_news(db::Database& db, const market::CatalogInstrument& instrument, Millis now) {
    auto items = synthetic_news(instrument, now);
    std::set<std::string> stored;
    NEUGEUT_TRY(each_row(db, "SELECT url FROM news_items WHERE instrument_id = ? AND url LIKE ?",
                         {instrument.id, "https://news.example.com/" + lower_ascii(instrument.symbol) + "/%"},
                         [&](db::Statement& row) { stored.insert(std::string(row.text(0))); }));
    int added = 0;
    db::Transaction transaction(db);
    NEUGEUT_TRY(transaction.begin());
    for (const auto& item : items) {
        if (stored.count(item.url))
            continue;
        // The service "first saw" each story ten minutes after it was published.
        Millis seen = std::min(now, item.published_at + 600000);
        // Another sync (of another instance) may have stored the story since it was looked for.
        added += NEUGEUT_TRY(db.run(
            "INSERT INTO news_items (instrument_id, title, summary, source, url, image, published_at, "
            "importance, event, relevant, duplicate, first_seen_at) "
            "VALUES (?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, ?) ON CONFLICT (instrument_id, url) DO NOTHING",
            {instrument.id, item.title, item.summary,
             item.source_known ? db::SqlValue(item.source) : db::SqlValue(std::monostate{}), item.url,
             format_instant(item.published_at), item.importance, item.event,
             std::int64_t{item.relevant ? 1 : 0}, std::int64_t{item.duplicate ? 1 : 0},
             format_instant(seen)}));
    }
    NEUGEUT_TRY(transaction.commit());
    return added;
}

// Takes the price from the newest stored day, whatever its age. With a single candle, or a
// previous close of zero, change_pct stays empty.
ApiResult<std::optional<Quote>> stored_quote(db::Database& db, std::int64_t instrument_id) {
    std::vector<std::pair<std::string, double>> closes;
    NEUGEUT_TRY(each_row(
        db, "SELECT date, close FROM candles_daily WHERE instrument_id = ? ORDER BY date DESC LIMIT 2",
        {instrument_id},
        [&](db::Statement& row) { closes.emplace_back(std::string(row.text(0)), row.real(1)); }));
    if (closes.empty())
        return std::optional<Quote>();
    Quote quote{closes[0].second, std::nullopt, closes[0].first};
    // Rounds to two decimals of a percent: 103.456 after 100 gives 345.6, rounded to 346, so 3.46.
    if (closes.size() > 1 && closes[1].second != 0)
        quote.change_pct = std::round((closes[0].second / closes[1].second - 1) * 100 * 100) / 100;
    return std::optional<Quote>(quote);
}

ApiResult<double> current_price(db::Database& db, const market::CatalogInstrument& instrument,
                                const std::string& today) {
    if (auto quote = NEUGEUT_TRY(stored_quote(db, instrument.id)))
        return quote->price;
    // A whole week is asked for, so a day without a candle still finds an earlier close; the
    // anchor price answers only when the week is empty.
    auto candles = market::synthetic_candles(instrument, add_days(today, -7), today);
    return candles.empty() ? instrument.anchor_price : candles.back().close;
}

double dollar_rate(const std::string& day) {
    // The rate follows the same price model as the catalogue, as an instrument of its own.
    static const market::CatalogInstrument USD_KRW{9001,  "fx", "USDKRW", "US Dollar", "달러", "USD",
                                                   "ECB", 1400, 0.004,    {},          {}};
    auto candles = market::synthetic_candles(USD_KRW, day, day);
    return candles.empty() ? USD_KRW.anchor_price : candles.back().close;
}

} // namespace neugeut::service::functions
