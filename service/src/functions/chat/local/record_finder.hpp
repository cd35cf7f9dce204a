#pragma once

// The records one reply reads while it is written: the user's webtoons and trades (read once, then
// kept), and the record a "지워줘" names, described for the confirmation card.

#include "db/database.hpp"
#include "functions/chat/records/intents.hpp"
#include "functions/chat/records/queries.hpp"

#include <optional>
#include <string>
#include <vector>

namespace neugeut::service::functions {

class RecordFinder {
  public:
    RecordFinder(db::Database& db, const std::string& user) : m_db(db), m_user(user) {}

    ApiResult<const std::vector<Webtoon>*> webtoons();
    ApiResult<const std::vector<Trade>*> trades();

    // The record the user asks to delete, the newest that fits what was said; none when nothing does.
    ApiResult<std::optional<RecordRef>> find(const ForgetIntent& forget);

  private:
    ApiResult<std::optional<RecordRef>> find_ledger(const ForgetIntent& forget);
    ApiResult<std::optional<RecordRef>> find_webtoon(const ForgetIntent& forget);
    ApiResult<std::optional<RecordRef>> find_memory(const ForgetIntent& forget);
    ApiResult<std::optional<RecordRef>> find_trade(const ForgetIntent& forget);
    ApiResult<std::optional<RecordRef>> find_budget(const ForgetIntent& forget);
    ApiResult<std::optional<RecordRef>> newest_of_all();

    db::Database& m_db;
    const std::string& m_user;
    std::optional<std::vector<Webtoon>> m_webtoons;
    std::optional<std::vector<Trade>> m_trades;
};

} // namespace neugeut::service::functions
