// Row-level security of the migrated database, proven in SQL table by table from the service's schema:
// a signed-in user reads, changes and deletes nothing of another user's rows and writes nothing in
// another user's name; the anonymous role sees nothing at all; every table has row-level security on.
// This is the second layer under the service's own owner filters, and the only one a hosted project's
// clients meet.

#include "db/schema.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace neugeut::service;

namespace {

// Spliced into SQL text as they are and compared with ids read back as text, so they stay in lower
// case, the way PostgreSQL prints a uuid.
const std::string ALICE = "0a11ce00-0000-4000-8000-000000000001";
const std::string BOB = "0b0b0000-0000-4000-8000-000000000002";

std::string q(const std::string& name) {
    return db::quote_identifier(name);
}

// A value every rule of the schema accepts, for a column that needs one.
std::string sample_value(const db::Table& table, const db::Column& column) {
    // A column with a fixed list of values takes the first of them, as the general value for its
    // type need not be on the list.
    if (!column.allowed.empty())
        return "'" + column.allowed.front() + "'";
    switch (column.type) {
    case db::ColumnType::Uuid:
        return "gen_random_uuid()";
    case db::ColumnType::Integer:
        return "1";
    case db::ColumnType::Real:
        return "1.5";
    case db::ColumnType::Bool:
        return "false";
    case db::ColumnType::Json:
        return "'{}'";
    case db::ColumnType::TextArray:
        return "'{mon}'";
    case db::ColumnType::Timestamp:
        return "now()";
    case db::ColumnType::Date:
        return "'2026-01-05'";
    default:
        // The url of a webtoon is the one text column that gets a web address instead of 'x'.
        return table.name == "webtoons" && column.name == "url" ? "'https://example.com'" : "'x'";
    }
}

// Gives each test its own cloned database with two users and a service connection that keeps its
// login role. The tests open a second connection with the same login and narrow it through act_as;
// what that one may do is then checked against what the service connection sees.
class RowSecurity : public ::testing::Test {
  protected:
    // GTEST_FAIL returns at once, so without a server no connection is tried, and GoogleTest does
    // not run the test body after a fatal failure here.
    void SetUp() override {
        if (!m_database.available())
            GTEST_FAIL() << "no test PostgreSQL: the test command or CTest's postgres fixture starts one";
        m_service = std::make_unique<pgtest::Sql>(m_database.name(), "neugeut_app");
        // make_rows counts on these inserts: it takes each user's profile as already there, under
        // the user's own id.
        for (const auto& [id, email] : {std::pair{ALICE, "alice@example.com"}, {BOB, "bob@example.com"}})
            m_service->run("INSERT INTO auth.users (id, email, password_hash, created_at, updated_at) "
                           "VALUES ($1, $2, 'x', now(), now())",
                           {id, email});
    }

    // As a signed-in user, inside a transaction, as the service sets every request up.
    void act_as(pgtest::Sql& sql, const std::string& user) {
        // The claims (third argument true) and the role (SET LOCAL) last only as long as the
        // transaction, so the caller's ROLLBACK drops the identity together with any change. Each
        // act_as needs that ROLLBACK before the next one, also after a refused statement, since an
        // aborted transaction accepts nothing else.
        sql.run("BEGIN");
        sql.run("SELECT set_config('request.jwt.claims', $1, true)",
                {R"({"role":"authenticated","sub":")" + user + "\"}"});
        sql.run("SET LOCAL ROLE authenticated");
    }

    // One row of the table for each of the two users, made as the service; answers each one's id.
    std::map<std::string, std::string> make_rows(const db::Table& table) {
        std::map<std::string, std::string> ids;
        for (const auto& owner : {ALICE, BOB}) {
            if (table.name == "profiles") {
                ids[owner] = owner; // made at sign-up
                continue;
            }
            std::string columns, values;
            // Names only the columns that need a value: the owner, the references (nullable ones
            // too), required columns without a default, and the days of a webtoon. The others are
            // left to their default or null. The owner is tested first, so it is never filled as
            // an ordinary reference.
            for (const auto& column : table.columns) {
                std::string value;
                if (column.name == table.owner)
                    value = "'" + owner + "'";
                else if (column.references) {
                    // Points at the same user's row in the other table, so that table's rows must
                    // already be in m_rows; otherwise the id is empty and the insert fails. A
                    // reference to a table that is not owned takes id 1, which has to exist there.
                    const db::Table* target = db::Schema::instance().table(column.references->table);
                    value =
                        target->access == db::Access::Owned ? "'" + m_rows[target->name][owner] + "'" : "1";
                } else if (!column.nullable && column.default_kind == db::Default::Null)
                    value = sample_value(table, column);
                else if (table.name == "webtoons" && column.name == "days")
                    value = "'{mon}'";
                if (value.empty())
                    continue;
                columns += (columns.empty() ? "" : ", ") + q(column.name);
                values += (values.empty() ? "" : ", ") + value;
            }
            std::string key = table.primary_key.front();
            ids[owner] = m_service->value("INSERT INTO " + q(table.name) + " (" + columns + ") VALUES (" +
                                          values + ") RETURNING " + q(key) + "::text");
            // With an empty id the WHERE clauses built from it would match nothing, and checks
            // that expect zero rows would pass without testing anything.
            EXPECT_FALSE(ids[owner].empty()) << table.name;
        }
        return ids;
    }

    // Declared before the connection and so destroyed after it: the connection is closed by the
    // time the clone goes.
    pgtest::ClonedDatabase m_database;
    std::unique_ptr<pgtest::Sql> m_service;
    // Table name, then user id, then the id of that user's row. The tests fill it as they go, and
    // make_rows reads it to resolve references.
    std::map<std::string, std::map<std::string, std::string>> m_rows;
};

// For each owned table the service keeps a copy of Alice's row as JSON, Bob tries every statement
// in a transaction of its own, and at the end the row must still read the same.
TEST_F(RowSecurity, AnotherUsersRowsCannotBeReadChangedDeletedOrWrittenInTheirName) {
    pgtest::Sql bob(m_database.name(), "neugeut_app");
    for (const auto& table : db::Schema::instance().tables()) {
        if (table.access != db::Access::Owned || table.is_view())
            continue;
        SCOPED_TRACE(table.name);
        // Filled in the order the schema lists its tables, which must therefore put a table before
        // those that point at it.
        m_rows[table.name] = make_rows(table);
        std::string alices_row = m_rows[table.name][ALICE];
        std::string key = q(table.primary_key.front());
        std::string owner = q(table.owner);
        std::string where_alice = " WHERE " + key + "::text = '" + alices_row + "'";
        std::string before =
            m_service->value("SELECT to_jsonb(t)::text FROM " + q(table.name) + " t" + where_alice);

        act_as(bob, BOB);
        // The two counts belong together: the 1 shows that Bob can read the table at all, so the 0
        // means Alice's row is hidden from him and not that the table looks empty.
        EXPECT_EQ(bob.value("SELECT count(*) FROM " + q(table.name) + where_alice), "0");
        EXPECT_EQ(bob.value("SELECT count(*) FROM " + q(table.name)), "1") << "only Bob's own row";
        // A change or delete that is not granted at all fails; one that is touches no row of Alice's.
        int changed = bob.changed("UPDATE " + q(table.name) + " SET " + owner + " = " + owner + where_alice);
        // State 42501 is PostgreSQL's insufficient privilege. A result of -1 passes only with that
        // state, so a misspelt column or a broken constraint is not taken for a refusal.
        EXPECT_TRUE(changed == 0 || (changed == -1 && bob.last_state() == "42501")) << bob.last_state();
        bob.run("ROLLBACK");
        act_as(bob, BOB);
        int deleted = bob.changed("DELETE FROM " + q(table.name) + where_alice);
        EXPECT_TRUE(deleted == 0 || (deleted == -1 && bob.last_state() == "42501")) << bob.last_state();
        bob.run("ROLLBACK");

        // Bob's own row handed to Alice, and a new row in Alice's name: both refused.
        act_as(bob, BOB);
        // Bob may see this row, so it is the new owner that has to be refused; a row that breaks a
        // policy's check also gives 42501. The "accepted" stands in for a statement that went
        // through, so that a failure reads clearly.
        auto handed = bob.refused("UPDATE " + q(table.name) + " SET " + owner + " = '" + ALICE + "' WHERE " +
                                  key + "::text = '" + m_rows[table.name][BOB] + "'");
        EXPECT_EQ(handed.value_or("accepted"), "42501");
        bob.run("ROLLBACK");
        // Both users already have their one profile, so there is no new one to insert for Alice.
        if (table.name != "profiles") {
            act_as(bob, BOB);
            // Turns Bob's row into JSON, drops its key, replaces the owner with Alice and makes a
            // row of it again, so all other values are known to be acceptable. The key ends up
            // null, but PostgreSQL checks the policy before the table's constraints, so the
            // refusal is still the policy's.
            std::string copy =
                "INSERT INTO " + q(table.name) + " SELECT (jsonb_populate_record(NULL::" + q(table.name) +
                ", to_jsonb(t) - '" + table.primary_key.front() + "' || jsonb_build_object('" + table.owner +
                "', '" + ALICE + "'))).* FROM " + q(table.name) + " t WHERE " + owner + " = '" + BOB + "'";
            // Where the owner is itself the key there is no separate key to drop, and an insert of
            // the owner alone is enough.
            if (table.primary_key.front() == table.owner)
                copy = "INSERT INTO " + q(table.name) + " (" + owner + ") VALUES ('" + ALICE + "')";
            EXPECT_EQ(bob.refused(copy).value_or("accepted"), "42501");
            bob.run("ROLLBACK");
        }

        EXPECT_EQ(m_service->value("SELECT to_jsonb(t)::text FROM " + q(table.name) + " t" + where_alice),
                  before);
    }
}

// A row of one's own may point only at one's own rows: a message in another user's conversation would
// be read by no one, and would go when that user deletes the conversation.
TEST_F(RowSecurity, OwnRowsCannotPointAtAnotherUsersRows) {
    // The order counts: messages comes before the two tables that point at it, because its rows
    // are made as a case of its own and then reused as the parent of the next two.
    const struct {
        const char* table;
        const char* column;
    } cases[] = {
        {"messages", "conversation_id"},
        {"pending_actions", "message_id"},
        {"memories", "message_id"},
        {"workout_sets", "session_id"},
    };
    // Every reference from one user's rows to another table of users' rows is in the table above.
    std::set<std::string> listed, found;
    for (const auto& c : cases)
        listed.insert(std::string(c.table) + "." + c.column);
    for (const auto& table : db::Schema::instance().tables())
        for (const auto& column : table.columns)
            if (table.access == db::Access::Owned && column.references && column.name != table.owner &&
                db::Schema::instance().table(column.references->table) &&
                db::Schema::instance().table(column.references->table)->access == db::Access::Owned)
                found.insert(table.name + "." + column.name);
    // Equality works both ways: a new reference in the schema without a case fails, and so does a
    // case whose reference is gone.
    EXPECT_EQ(found, listed);

    pgtest::Sql bob(m_database.name(), "neugeut_app");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        const db::Table& table = *db::Schema::instance().table(c.table);
        const db::Column& column = *table.column(c.column);
        const std::string parent = column.references->table;
        // Rows are made once per table. Making the messages again as a parent would give Alice a
        // second one and spoil the count of 1 checked for conversation_id.
        if (!m_rows.contains(parent))
            m_rows[parent] = make_rows(*db::Schema::instance().table(parent));
        m_rows[table.name] = make_rows(table);
        std::string alices_parent = m_rows[parent][ALICE];
        std::string key = table.primary_key.front();
        std::string bobs_row = m_rows[table.name][BOB];

        // A new row in Bob's own name, pointing at Alice's row.
        act_as(bob, BOB);
        // The right side of || wins, so the copy gets a fresh key and Alice's parent while the
        // owner stays Bob. The fresh key rules out a duplicate, which leaves the reference as the
        // only thing to refuse.
        std::string copy = "INSERT INTO " + q(table.name) +
                           " SELECT (jsonb_populate_record(NULL::" + q(table.name) +
                           ", to_jsonb(t) || jsonb_build_object('" + key + "', gen_random_uuid(), '" +
                           c.column + "', '" + alices_parent + "'))).* FROM " + q(table.name) + " t WHERE " +
                           q(key) + "::text = '" + bobs_row + "'";
        EXPECT_EQ(bob.refused(copy).value_or("accepted"), "42501");
        bob.run("ROLLBACK");
        // Bob's own row turned to point at Alice's.
        act_as(bob, BOB);
        EXPECT_EQ(bob.refused("UPDATE " + q(table.name) + " SET " + q(c.column) + " = '" + alices_parent +
                              "' WHERE " + q(key) + "::text = '" + bobs_row + "'")
                      .value_or("accepted"),
                  "42501");
        bob.run("ROLLBACK");
        // Counted by the service connection, because Bob's would not show him Alice's row; the 1
        // is the row make_rows gave her.
        EXPECT_EQ(m_service->value("SELECT count(*) FROM " + q(table.name) + " WHERE " + q(c.column) +
                                   "::text = '" + alices_parent + "'"),
                  "1")
            << "only Alice's own row points at her row";
    }
}

TEST_F(RowSecurity, SharedDataIsReadBySignedInUsersAndWrittenByNone) {
    pgtest::Sql bob(m_database.name(), "neugeut_app");
    // Gives the writes below a row they could hit; it must still be there at the end. Instrument 1
    // has to exist in the migrated catalogue.
    m_service->run("INSERT INTO candles_daily (instrument_id, date, open, high, low, close) "
                   "VALUES (1, '2026-01-05', 1, 1, 1, 1)");
    for (const auto& table : db::Schema::instance().tables()) {
        if (table.access != db::Access::SharedRead)
            continue;
        SCOPED_TRACE(table.name);
        act_as(bob, BOB);
        EXPECT_NE(bob.refused("SELECT * FROM " + q(table.name)), std::optional<std::string>("42501"));
        bob.run("ROLLBACK");
        // The update sets the table's second column to itself, so no value can be at fault, but
        // every shared table needs at least two columns. Both writes must be refused outright;
        // touching zero rows is not enough.
        for (const std::string& write :
             {"DELETE FROM " + q(table.name), "UPDATE " + q(table.name) + " SET " + q(table.columns[1].name) +
                                                  " = " + q(table.columns[1].name)}) {
            act_as(bob, BOB);
            EXPECT_EQ(bob.refused(write).value_or("accepted"), "42501") << write;
            bob.run("ROLLBACK");
        }
    }
    EXPECT_EQ(m_service->value("SELECT count(*) FROM candles_daily"), "1");
}

TEST_F(RowSecurity, TheAnonymousRoleSeesNothing) {
    m_rows["meal_logs"] = make_rows(*db::Schema::instance().table("meal_logs"));
    pgtest::Sql anonymous(m_database.name(), "neugeut_app");
    for (const auto& table : db::Schema::instance().tables()) {
        SCOPED_TRACE(table.name);
        anonymous.run("BEGIN");
        anonymous.run(R"(SELECT set_config('request.jwt.claims', '{"role":"anon"}', true))");
        anonymous.run("SET LOCAL ROLE anon");
        auto refusal = anonymous.refused("SELECT * FROM " + q(table.name));
        // An empty result would not do: 42501 shows that the role may not select from the table or
        // view at all, whether or not it holds rows.
        EXPECT_EQ(refusal.value_or("read"), "42501");
        anonymous.run("ROLLBACK");
    }
}

TEST_F(RowSecurity, EveryTableHasRowSecurityOn) {
    // Asks the server for its ordinary and partitioned tables, so a table that a migration adds
    // without the schema knowing it is checked as well.
    auto tables =
        m_service->rows("SELECT n.nspname || '.' || c.relname, c.relrowsecurity FROM pg_class c "
                        "JOIN pg_namespace n ON n.oid = c.relnamespace "
                        "WHERE c.relkind IN ('r', 'p') AND n.nspname IN ('public', 'auth', 'neugeut') "
                        "ORDER BY 1");
    std::set<std::string> names;
    for (const auto& row : tables) {
        names.insert(row[0]);
        EXPECT_EQ(row[1], "t") << row[0];
    }
    // The other direction: a table of the schema that the query did not return would otherwise go
    // unnoticed.
    for (const auto& table : db::Schema::instance().tables())
        if (!table.is_view())
            EXPECT_TRUE(names.count("public." + table.name)) << table.name;
    // The view reads with its caller's rights, so the policies of the rows under it hold.
    EXPECT_EQ(m_service->value("SELECT reloptions::text FROM pg_class WHERE relname = 'diet_daily_totals'"),
              "{security_invoker=true}");
}

// Each user has one meal, so totals without a filter would give two rows; exactly one, with Bob's
// id, shows that the view applies the policy of the table under it.
TEST_F(RowSecurity, DailyTotalsShowOnlyTheCallersMeals) {
    m_rows["meal_logs"] = make_rows(*db::Schema::instance().table("meal_logs"));
    pgtest::Sql bob(m_database.name(), "neugeut_app");
    act_as(bob, BOB);
    auto totals = bob.rows("SELECT user_id::text, meals FROM diet_daily_totals");
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0][0], BOB);
    bob.run("ROLLBACK");
}

} // namespace
