/*
 * Writes fetched candles and news to their tables and keeps one record per instrument and data set
 * of where the rows came from. Both store functions take the same path: read the record, open a
 * transaction, drop the rows if they were sample data, write the new ones, then record the real
 * source and commit. Rows and record change in one transaction, because the next call trusts the
 * record when it decides whether to delete. Reading the record goes through a fallback for rows
 * that have none, which makes them count as sample data.
 */
#include "functions/market/market_store.hpp"

#include "functions/market/news_rules.hpp"
#include "functions/rows.hpp"

#include <algorithm>

namespace neugeut::service::functions {

namespace {

// These words are the stored keys of the record. Changing one would leave existing records
// unfound, and real rows would then be taken for sample data and deleted.
const char* name_of(Dataset dataset) {
    return dataset == Dataset::Candles ? "candles" : "news";
}

// Gives fixed names only, since a table name cannot be bound as a parameter and is joined into the
// SQL text.
const char* table_of(Dataset dataset) {
    return dataset == Dataset::Candles ? "candles_daily" : "news_items";
}

// Replaces the whole record, so marking data as sample also clears the source and fetch time of an
// earlier one. Any origin other than Real is written as "sample"; None has no stored form and
// stands for the lack of both record and rows.
ApiResult<void> record(db::Database& db, std::int64_t instrument_id, Dataset dataset, Origin origin,
                       const std::string& source, std::optional<Millis> fetched_at) {
    NEUGEUT_TRY(
        db.run("INSERT INTO " + db.dialect().state_table("market_data_state") +
                   " (instrument_id, dataset, origin, source, fetched_at) "
                   "VALUES (?, ?, ?, ?, ?) ON CONFLICT (instrument_id, dataset) DO UPDATE SET "
                   "origin = excluded.origin, source = excluded.source, fetched_at = excluded.fetched_at",
               {instrument_id, std::string(name_of(dataset)),
                std::string(origin == Origin::Real ? "real" : "sample"),
                source.empty() ? db::SqlValue() : db::SqlValue(source),
                fetched_at ? db::SqlValue(format_instant(*fetched_at)) : db::SqlValue()}));
    return {};
}

// What a new article is compared with to find repeats. A stored item without a publishing time
// gets 0 here.
struct KeptItem {
    std::string title;
    Millis published_at;
};

} // namespace

// The primary key is needed by the upsert in `record`, whose ON CONFLICT names the same two
// columns.
std::string market_ddl() {
    return "CREATE TABLE IF NOT EXISTS market_data_state (instrument_id INTEGER NOT NULL, dataset TEXT NOT "
           "NULL, "
           "origin TEXT NOT NULL, source TEXT, fetched_at TEXT, PRIMARY KEY (instrument_id, dataset));\n";
}

ApiResult<DataState> data_state(db::Database& db, std::int64_t instrument_id, Dataset dataset) {
    DataState state;
    bool recorded = false;
    NEUGEUT_TRY(each_row(db,
                         "SELECT origin, source, fetched_at FROM " +
                             db.dialect().state_table("market_data_state") +
                             " WHERE instrument_id = ? AND "
                             "dataset = ?",
                         {instrument_id, std::string(name_of(dataset))}, [&](db::Statement& row) {
                             recorded = true;
                             state.origin = row.text(0) == "real" ? Origin::Real : Origin::Sample;
                             state.source = optional_text(row, 1).value_or("");
                             if (!row.is_null(2))
                                 state.fetched_at = parse_instant(row.text(2));
                         }));
    // Without a record the rows themselves decide, and one is enough to know. An instrument with
    // 200 bars and no record answers Sample, so the next real fetch clears them; with no rows it
    // answers None and there is nothing to clear.
    if (!recorded) {
        bool stored = false;
        NEUGEUT_TRY(each_row(
            db, std::string("SELECT 1 FROM ") + table_of(dataset) + " WHERE instrument_id = ? LIMIT 1",
            {instrument_id}, [&](db::Statement&) { stored = true; }));
        state.origin = stored ? Origin::Sample : Origin::None;
    }
    return state;
}

ApiResult<void> mark_sample(db::Database& db, std::int64_t instrument_id, Dataset dataset) {
    return record(db, instrument_id, dataset, Origin::Sample, "", std::nullopt);
}

ApiResult<std::optional<std::string>> last_candle_day(db::Database& db, std::int64_t instrument_id) {
    std::optional<std::string> day;
    // max() gives one row even when the instrument has no bars, holding NULL, which leaves `day`
    // empty.
    NEUGEUT_TRY(each_row(db, "SELECT max(date) FROM candles_daily WHERE instrument_id = ?", {instrument_id},
                         [&](db::Statement& row) { day = optional_text(row, 0); }));
    return day;
}

ApiResult<int> store_real_candles(db::Database& db, std::int64_t instrument_id,
                                  const std::vector<market::Candle>& bars, const std::string& source,
                                  Millis now) {
    auto state = NEUGEUT_TRY(data_state(db, instrument_id, Dataset::Candles));
    db::Transaction transaction(db);
    NEUGEUT_TRY(transaction.begin());
    // Only sample bars are cleared. Real ones stay and are merged with the new bars day by day, so
    // a fetch may cover just the latest days.
    if (state.origin == Origin::Sample)
        NEUGEUT_TRY(db.run("DELETE FROM candles_daily WHERE instrument_id = ?", {instrument_id}));
    int added = 0;
    for (const auto& bar : bars) {
        bool known = false;
        // Looked up before the write because the upsert succeeds for new and known days alike.
        // With bars stored up to the 3rd, a fetch of the 2nd, 3rd and 4th rewrites two days and
        // answers 1.
        NEUGEUT_TRY(each_row(db, "SELECT 1 FROM candles_daily WHERE instrument_id = ? AND date = ?",
                             {instrument_id, bar.date}, [&](db::Statement&) { known = true; }));
        NEUGEUT_TRY(db.run(
            "INSERT INTO candles_daily (instrument_id, date, open, high, low, close, volume) VALUES "
            "(?, ?, ?, ?, ?, ?, ?) ON CONFLICT (instrument_id, date) DO UPDATE SET open = excluded.open, "
            "high = excluded.high, low = excluded.low, close = excluded.close, volume = excluded.volume",
            {instrument_id, bar.date, bar.open, bar.high, bar.low, bar.close, bar.volume}));
        added += known ? 0 : 1;
    }
    NEUGEUT_TRY(record(db, instrument_id, Dataset::Candles, Origin::Real, source, now));
    NEUGEUT_TRY(transaction.commit());
    return added;
}

ApiResult<int> store_real_news(db::Database& db, const market::CatalogInstrument& instrument,
                               std::vector<sources::Article> articles, Keep keep, const std::string& source,
                               Millis now) {
    auto state = NEUGEUT_TRY(data_state(db, instrument.id, Dataset::News));
    db::Transaction transaction(db);
    NEUGEUT_TRY(transaction.begin());
    if (state.origin == Origin::Sample)
        NEUGEUT_TRY(db.run("DELETE FROM news_items WHERE instrument_id = ?", {instrument.id}));
    // What is kept already: addresses are never stored twice, and headlines tell repeats apart.
    std::vector<std::string> urls;
    std::vector<KeptItem> kept;
    // The look back of 14 days goes by when an item was first stored, not when it was published,
    // so items without a publishing time are found too.
    NEUGEUT_TRY(each_row(db,
                         "SELECT url, title, published_at FROM news_items WHERE instrument_id = ? AND "
                         "first_seen_at >= ?",
                         {instrument.id, format_instant(now - 14LL * 86400000)}, [&](db::Statement& row) {
                             urls.push_back(optional_text(row, 0).value_or(""));
                             kept.push_back(
                                 KeptItem{text_of(row, 1),
                                          row.is_null(2) ? 0 : parse_instant(row.text(2)).value_or(0)});
                         }));
    // Oldest first, so the first telling of a story stays the original and later ones are the repeats.
    std::stable_sort(articles.begin(), articles.end(), [](const auto& a, const auto& b) {
        return a.published_at.value_or(0) < b.published_at.value_or(0);
    });
    // A busy company has hundreds of items a week; the screens show 30.
    constexpr std::size_t MOST = 100;
    // After the sort the newest are at the end, so the cut takes from the front: of 130 articles
    // the first 30 go, undated ones before all others. It comes before the checks for known
    // addresses and relevance, so fewer than 100 may be stored.
    if (articles.size() > MOST)
        articles.erase(articles.begin(), articles.end() - MOST);
    int added = 0;
    for (const auto& article : articles) {
        if (std::find(urls.begin(), urls.end(), article.url) != urls.end())
            continue;
        auto marks = mark_article(instrument, article);
        if (keep == Keep::RelevantOnly && !marks.relevant)
            continue;
        // An article without a time is compared as if published now, while its column stays NULL.
        Millis published = article.published_at.value_or(now);
        // Both must hold: close in time and the same story by headline. A repeat is still stored
        // and counted, only with its duplicate flag set. Since `kept` grows with each insert, two
        // tellings within one fetch are matched as well, and the later one gets the flag.
        bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const KeptItem& item) {
            return std::llabs(item.published_at - published) <= DUPLICATE_WINDOW &&
                   same_story(item.title, article.headline);
        });
        // An address kept longer than the look back above (or written by another instance meanwhile)
        // stays as it is.
        int inserted = NEUGEUT_TRY(db.run(
            "INSERT INTO news_items (instrument_id, title, summary, source, url, image, published_at, "
            "importance, "
            "event, relevant, duplicate, first_seen_at) VALUES (?, ?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (instrument_id, url) DO NOTHING",
            {instrument.id, article.headline,
             article.source.empty() ? db::SqlValue() : db::SqlValue(article.source), article.url,
             article.image.empty() ? db::SqlValue() : db::SqlValue(article.image),
             article.published_at ? db::SqlValue(format_instant(*article.published_at)) : db::SqlValue(),
             marks.importance, marks.event ? db::SqlValue(*marks.event) : db::SqlValue(),
             std::int64_t{marks.relevant ? 1 : 0}, std::int64_t{duplicate ? 1 : 0}, format_instant(now)}));
        // Noted whether or not a row was inserted, so the same address further on in this fetch is
        // skipped without another write.
        urls.push_back(article.url);
        // The address was already in the table, so the article is neither counted nor used to find
        // repeats.
        if (inserted == 0)
            continue;
        kept.push_back(KeptItem{article.headline, published});
        ++added;
    }
    // Recorded even when no article was new, so the fetch time moves on and the data counts as
    // fresh for its whole life.
    NEUGEUT_TRY(record(db, instrument.id, Dataset::News, Origin::Real, source, now));
    NEUGEUT_TRY(transaction.commit());
    return added;
}

} // namespace neugeut::service::functions
