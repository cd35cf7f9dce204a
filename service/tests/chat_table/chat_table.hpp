#pragma once

// The everyday-message table of the local writer: messages as people type them in Korean chats, each
// with what 느긋이 must make of it (the records it proposes and whether they apply on their own, the
// memories it keeps, the words its reply must say). One account holds a small, fixed set of records, and
// "today" is fixed, so the answers and the dates are the same on every run. The table test and the
// benchmark both read the cases through here.

#include "auth/accounts.hpp"
#include "db/database.hpp"
#include "functions/chat/local/local_model.hpp"
#include "functions/chat/reply_store.hpp"
#include "rest/executor.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace neugeut::service::chat_table {

// A Tuesday; the fixture's records lie around it.
constexpr const char* TODAY = "2026-12-15";

struct Case {
    std::string say;
    nlohmann::json expected; // the case as written in the table
};

// Every case of the table file; throws when the file is missing or malformed.
std::vector<Case> load_cases(const std::string& path);
// The table file beside this header, as the build names it.
std::string default_table_path();

struct Verdict {
    bool handled = false;
    std::string why; // what differed, for a case not handled
    std::string reply;
    double millis = 0; // the writer's reply time
};

// A fresh data file in a temporary folder, with one account and its fixed records.
class Fixture {
  public:
    Fixture();
    ~Fixture();
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    // Answers the message in a fresh conversation and compares the reply with the case. Nothing is stored,
    // so every case meets the same records.
    Verdict run(const Case& c);
    // The writer's whole reply to the message; throws when it fails.
    functions::LocalModel::Reply reply(const std::string& message, functions::AutosavePreference autosave);

    db::Database& database() { return *m_db; }
    const std::string& user() const { return m_user; }

  private:
    functions::ChatTurn turn(const std::string& message, functions::AutosavePreference autosave) const;

    std::filesystem::path m_dir;
    Clock m_clock;
    std::unique_ptr<db::Database> m_db;
    std::unique_ptr<auth::Accounts> m_accounts;
    std::unique_ptr<rest::Executor> m_executor;
    std::unique_ptr<functions::LocalModel> m_model;
    std::string m_user;
};

} // namespace neugeut::service::chat_table
