#pragma once

// What the functions last took from an outside source, kept in the data file so that a restart without
// a connection still answers with real (older) data: one JSON text per name, with when it was fetched.
// The table is the service's own; REST never reaches it.

#include "clock.hpp"
#include "db/database.hpp"

#include <optional>
#include <string>

namespace neugeut::service::functions {

std::string source_cache_ddl();

struct CachedBody {
    std::string body;
    Millis fetched_at = 0;
};

ApiResult<std::optional<CachedBody>> read_source_cache(db::Database& db, const std::string& name);
ApiResult<void> write_source_cache(db::Database& db, const std::string& name, const std::string& body,
                                   Millis fetched_at);

} // namespace neugeut::service::functions
