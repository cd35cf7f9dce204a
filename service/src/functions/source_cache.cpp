/*
 * Keeps one row for each name, holding a body and the time it was fetched; a name never stored
 * reads as none, not as an error.
 */
#include "functions/source_cache.hpp"

#include "functions/rows.hpp"

namespace neugeut::service::functions {

std::string source_cache_ddl() {
    return "CREATE TABLE IF NOT EXISTS source_cache (name TEXT PRIMARY KEY, body TEXT NOT NULL, "
           "fetched_at TEXT NOT NULL);\n";
}

ApiResult<std::optional<CachedBody>> read_source_cache(db::Database& db, const std::string& name) {
    std::optional<CachedBody> cached;
    NEUGEUT_TRY(each_row(
        db, "SELECT body, fetched_at FROM " + db.dialect().state_table("source_cache") + " WHERE name = ?",
        {name}, [&](db::Statement& row) {
            // A stored time that can't be read becomes 0, so the body is still returned but looks
            // very old.
            cached = CachedBody{text_of(row, 0), parse_instant(row.text(1)).value_or(0)};
        }));
    return cached;
}

ApiResult<void> write_source_cache(db::Database& db, const std::string& name, const std::string& body,
                                   Millis fetched_at) {
    // The conflict clause needs `name` to be the primary key. Body and time are replaced together,
    // so a new body never carries an old time.
    NEUGEUT_TRY(db.run("INSERT INTO " + db.dialect().state_table("source_cache") +
                           " (name, body, fetched_at) VALUES (?, ?, ?) ON CONFLICT (name) "
                           "DO UPDATE SET body = excluded.body, fetched_at = excluded.fetched_at",
                       {name, body, format_instant(fetched_at)}));
    return {};
}

} // namespace neugeut::service::functions
