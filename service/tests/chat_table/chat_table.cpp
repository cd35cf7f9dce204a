/*
 * Runs the local writer on a table of messages and judges what it answers. The cases come from a
 * JSON file, each kept as its message and the raw expectation. A fixture builds a temporary data
 * file with one account and a fixed set of records; each run then sends one message as a turn and
 * compares records, memories and wording, in that order, up to the first difference. A setup step
 * that fails throws, while a case that does not match comes back as a verdict with its reason.
 */
#include "chat_table.hpp"

#include "app.hpp"
#include "crypto.hpp"
#include "rpc/procedures.hpp"

#include <chrono>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace neugeut::service::chat_table {

using nlohmann::json;

// Flattens the groups into one list in file order. The whole case object is kept, because its
// optional fields are read only when the case runs; a missing "groups", "cases" or "say" throws
// here already.
std::vector<Case> load_cases(const std::string& path) {
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    json table = json::parse(file);
    std::vector<Case> cases;
    for (const auto& group : table.at("groups"))
        for (const auto& c : group.at("cases"))
            cases.push_back(Case{c.at("say").get<std::string>(), c});
    return cases;
}

std::string default_table_path() {
    return NEUGEUT_CHAT_TABLE;
}

namespace {

// Setup stops at the step that failed, so no case is judged against a half-built account.
void must(bool ok, const std::string& what) {
    if (!ok)
        throw std::runtime_error("chat table fixture: " + what);
}

// The account's records: a month of spending with budgets, two holdings, a webtoon, a weight, two
// memories (one of them a plan for tomorrow).
void add_records(rest::Executor& executor, const rest::Caller& caller) {
    // Records go in through rpc::propose and not as SQL. The kind fills the first two fields of
    // the proposal, and names the record in the message when it is refused.
    auto add = [&](const char* kind, json payload) {
        auto row = rpc::propose(executor, caller, rpc::Proposal{kind, kind, std::move(payload), {}, true});
        must(row.has_value(), std::string("cannot add a ") + kind);
    };
    auto spend = [&](const char* category, long long amount, const char* memo, const char* day) {
        add("ledger_entry", json{{"kind", "expense"},
                                 {"amount_krw", amount},
                                 {"category", category},
                                 {"memo", memo},
                                 {"occurred_on", day}});
    };
    // The four expenses come to 51,500, of which 식비 is 12,000 + 20,000 = 32,000. Against the
    // budgets below that leaves 948,500 of 1,000,000 and 268,000 of 300,000, so changing an amount
    // here changes any answer that quotes such a sum.
    spend("식비", 12000, "점심", "2026-12-02");
    spend("식비", 20000, "저녁", "2026-12-10");
    spend("카페·간식", 4500, "아아", "2026-12-12");
    spend("교통", 15000, "택시", "2026-12-14");
    add("ledger_entry", json{{"kind", "income"},
                             {"amount_krw", 3000000},
                             {"category", "월급"},
                             {"memo", "월급"},
                             {"occurred_on", "2026-12-10"}});
    add("ledger_budget", json{{"category", nullptr}, {"monthly_krw", 1000000}});
    add("ledger_budget", json{{"category", "식비"}, {"monthly_krw", 300000}});
    add("trade", json{{"instrument_id", 103},
                      {"side", "initial"},
                      {"quantity", 10},
                      {"price", 120},
                      {"fee", 0},
                      {"traded_at", "2026-11-02T03:00:00.000Z"}});
    add("trade", json{{"instrument_id", 1},
                      {"side", "initial"},
                      {"quantity", 0.05},
                      {"price", 90000000},
                      {"fee", 0},
                      {"traded_at", "2026-11-02T03:00:00.000Z"}});
    add("webtoon_save", json{{"title", "화산귀환"},
                             {"days", json::array({"wed", "sun"})},
                             {"platform", "naver"},
                             {"status", "reading"}});
    add("weight_log", json{{"measured_on", "2026-12-10"}, {"weight_kg", 70.0}});
    add("memory", json{{"content", "나 오이 싫어한다"}});
    add("memory", json{{"content", "12월 16일(수) 치과 가야 돼"}});
}

// Numbers agree within one millionth of the expected value, and within 0.000001 for expected
// values up to 1: for 90,000,000 a difference of 90 still passes. Everything else must be equal
// exactly, including the order of an array.
bool same_value(const json& want, const json& got) {
    if (want.is_number() && got.is_number())
        return std::fabs(want.get<double>() - got.get<double>()) <=
               1e-6 * std::max(1.0, std::fabs(want.get<double>()));
    return want == got;
}

// What differs between the expected record and the proposed one; empty when they agree.
std::string record_difference(const json& want, const functions::RecordProposal& got, bool autosave_on) {
    if (want.at("action") != got.kind)
        return "action " + got.kind;
    // Only the fields the case names are compared, so a payload may carry more than the table
    // says.
    for (const auto& item : want.items()) {
        if (item.key() == "action")
            continue;
        if (item.key() == "auto") {
            // A record applies on its own only when the preference is on and the record allows it.
            // With autosave off, a case that expects "auto": true therefore differs with "waits".
            bool applies = autosave_on && got.autosave == functions::Autosave::Allowed;
            if (item.value().get<bool>() != applies)
                return applies ? "applied on its own" : "waits";
            continue;
        }
        // Checked before at(), which would throw on a missing key; an expected null also needs the
        // key to be there.
        if (!got.payload.contains(item.key()))
            return "no " + item.key();
        if (!same_value(item.value(), got.payload.at(item.key())))
            return item.key() + " " + got.payload.at(item.key()).dump();
    }
    return {};
}

} // namespace

// The order counts: crypto is set up before the random folder name is drawn, the database is
// opened before the objects built on it, and the account exists before the profile update and the
// records that carry its id.
Fixture::Fixture() {
    crypto::initialise();
    m_dir = std::filesystem::temp_directory_path() / ("neugeut-chat-table-" + crypto::random_alnum(8));
    auto opened = open_data_file(m_dir.string());
    must(opened.has_value(), "cannot open the data file");
    m_db = std::move(*opened);
    m_accounts =
        std::make_unique<auth::Accounts>(*m_db, m_clock, auth::TokenSigner(std::string(64, 'k'), "test"));
    m_executor = std::make_unique<rest::Executor>(*m_db, m_clock);
    auto user = m_accounts->create_user("table@example.com", "unused", "{}");
    must(user.has_value(), "cannot make the account");
    m_user = user->id;
    {
        // The statement lives only in this block, so it is gone before the records are written to
        // the same database.
        auto statement = m_db->prepare("UPDATE profiles SET nickname = '민수', autosave = 1 WHERE id = ?");
        must(statement.has_value(), "cannot prepare the profile");
        (*statement)->bind(1, m_user);
        must((*statement)->step().has_value(), "cannot write the profile");
    }
    rest::Caller caller;
    caller.user_id = m_user;
    add_records(*m_executor, caller);
    m_model = std::make_unique<functions::LocalModel>(*m_db, m_clock);
}

// The users of the database go before the database, and all of them before the folder: the members
// would otherwise outlive this body, and Windows does not delete a file that is still open. The
// error code takes a failed removal, which would otherwise throw out of a destructor.
Fixture::~Fixture() {
    m_model.reset();
    m_executor.reset();
    m_accounts.reset();
    m_db.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

functions::ChatTurn Fixture::turn(const std::string& message, functions::AutosavePreference autosave) const {
    functions::ChatTurn turn;
    turn.caller.user_id = m_user;
    turn.conversation_id = "table";
    turn.message = message;
    // The same name the constructor writes to the profile, so the turn and the stored account
    // agree.
    turn.nickname = "민수";
    turn.autosave = autosave == functions::AutosavePreference::On;
    turn.today = TODAY;
    return turn;
}

functions::LocalModel::Reply Fixture::reply(const std::string& message,
                                            functions::AutosavePreference autosave) {
    auto reply = m_model->reply(turn(message, autosave));
    must(reply.has_value(), "the writer failed on " + message);
    return std::move(*reply);
}

Verdict Fixture::run(const Case& c) {
    const json& e = c.expected;
    // A case that does not mention autosave runs with it on. The call needs this->, because the
    // local variable hides the method of the same name.
    functions::ChatTurn turn =
        this->turn(c.say, e.value("autosave", true) ? functions::AutosavePreference::On
                                                    : functions::AutosavePreference::Off);

    Verdict verdict;
    // Only the writer's reply is timed, not the building of the turn or the comparison, and the
    // time is set for a failed reply too. The steady clock is not moved by changes to the system
    // time.
    auto start = std::chrono::steady_clock::now();
    auto reply = m_model->reply(turn);
    verdict.millis =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!reply) {
        verdict.why = "failed: " + reply.error().message;
        return verdict;
    }
    verdict.reply = reply->text;
    const auto& records = reply->outcome.records;
    // A case without "records" expects none, so any proposal makes it fail.
    json wanted = e.value("records", json::array());
    if (wanted.size() != records.size()) {
        verdict.why = std::to_string(records.size()) + " records instead of " + std::to_string(wanted.size());
        for (const auto& r : records)
            verdict.why += " [" + r.kind + " " + r.payload.dump() + "]";
        return verdict;
    }
    // Records are matched by position: the right records in another order still differ. The reason
    // counts them from 1.
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (auto difference = record_difference(wanted[i], records[i], turn.autosave); !difference.empty()) {
            verdict.why = "record " + std::to_string(i + 1) + ": " + difference;
            return verdict;
        }
    // Each wanted text has to occur somewhere in at least one kept memory; further memories are
    // accepted here.
    for (const auto& memory : e.value("memories", json::array())) {
        bool kept = false;
        for (const auto& m : reply->outcome.memories)
            kept = kept || m.find(memory.get<std::string>()) != std::string::npos;
        if (!kept) {
            verdict.why = "no memory with " + memory.get<std::string>();
            return verdict;
        }
    }
    // A case that says nothing about memories must keep none. One that has the field, even as an
    // empty list, skips this check.
    if (!e.contains("memories") && !reply->outcome.memories.empty()) {
        verdict.why = "kept a memory: " + reply->outcome.memories.front();
        return verdict;
    }
    // Plain substring search, so spacing and punctuation in the table must be exactly those of the
    // reply.
    for (const auto& words : e.value("says", json::array()))
        if (verdict.reply.find(words.get<std::string>()) == std::string::npos) {
            verdict.why = "does not say " + words.get<std::string>();
            return verdict;
        }
    for (const auto& words : e.value("never_says", json::array()))
        if (verdict.reply.find(words.get<std::string>()) != std::string::npos) {
            verdict.why = "says " + words.get<std::string>();
            return verdict;
        }
    verdict.handled = true;
    return verdict;
}

} // namespace neugeut::service::chat_table
