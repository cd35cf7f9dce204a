#include "crypto.hpp"
#include "db/sqlite.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace neugeut::service;

namespace {

// A data file whose connection keeps the log's read lock between reads, as the service's does.
class KeptReadLock : public ::testing::Test {
  protected:
    void SetUp() override {
        crypto::initialise();
        m_dir = std::filesystem::temp_directory_path() / ("neugeut-database-" + crypto::random_alnum(8));
        std::filesystem::create_directories(m_dir);
        auto opened = db::SqliteDatabase::open(path());
        ASSERT_TRUE(opened.has_value()) << opened.error().message;
        m_db = std::move(*opened);
        ASSERT_TRUE(m_db->exec("CREATE TABLE notes (text TEXT)").has_value());
        m_db->keep_read_lock();
    }
    void TearDown() override {
        m_db.reset();
        std::filesystem::remove_all(m_dir);
    }

    std::string path() const { return (m_dir / "neugeut.db").string(); }

    static std::int64_t count(db::Database& db) {
        auto statement = db.prepare("SELECT count(*) FROM notes");
        EXPECT_TRUE(statement.has_value());
        EXPECT_TRUE(*(*statement)->step());
        return (*statement)->integer(0);
    }

    std::filesystem::path m_dir;
    std::unique_ptr<db::SqliteDatabase> m_db;
};

TEST_F(KeptReadLock, ReadsSeeEveryCommittedWrite) {
    ASSERT_TRUE(m_db->run("INSERT INTO notes VALUES ('ours')", {}).has_value());
    EXPECT_EQ(count(*m_db), 1);
    // Another process (a one-shot command) writes while the lock is kept: the next read sees it.
    auto other = db::SqliteDatabase::open(path());
    ASSERT_TRUE(other.has_value());
    ASSERT_TRUE((*other)->run("INSERT INTO notes VALUES ('theirs')", {}).has_value());
    EXPECT_EQ(count(*m_db), 2);
    db::Transaction transaction(*m_db);
    ASSERT_TRUE(transaction.begin().has_value());
    ASSERT_TRUE(m_db->run("INSERT INTO notes VALUES ('ours again')", {}).has_value());
    ASSERT_TRUE(transaction.commit().has_value());
    EXPECT_EQ(count(*m_db), 3);
    EXPECT_EQ(count(**other), 3);
}

TEST_F(KeptReadLock, TheLogStillStartsOverAfterCheckpoints) {
    // About 24 MiB written in commits with reads between them: with a read lock held across the writes the
    // log could never be checkpointed to its end and started over, and would hold all of it.
    const std::string text(64 * 1024, 'x');
    for (int commit = 0; commit < 96; ++commit) {
        db::Transaction transaction(*m_db);
        ASSERT_TRUE(transaction.begin().has_value());
        for (int row = 0; row < 4; ++row)
            ASSERT_TRUE(m_db->run("INSERT INTO notes VALUES (?)", {text}).has_value());
        ASSERT_TRUE(transaction.commit().has_value());
        EXPECT_EQ(count(*m_db), (commit + 1) * 4);
    }
    EXPECT_LT(std::filesystem::file_size(path() + "-wal"), 8u * 1024 * 1024);
}

TEST_F(KeptReadLock, TheStatementCacheKeepsABoundedNumber) {
    // Distinct texts one after another, each used once, as distinct select lists from clients would be.
    for (int i = 0; i < 1000; ++i) {
        auto statement = m_db->prepare("SELECT count(*) + " + std::to_string(i) + " FROM notes");
        ASSERT_TRUE(statement.has_value());
        ASSERT_TRUE(*(*statement)->step());
        EXPECT_EQ((*statement)->integer(0), i);
    }
    EXPECT_EQ(m_db->cached_statements(), db::Database::STATEMENT_CACHE_SIZE);

    // A statement in use is never the one to go, however many others come while it is.
    ASSERT_TRUE(m_db->run("INSERT INTO notes VALUES ('kept')", {}).has_value());
    auto outer = m_db->prepare("SELECT text FROM notes");
    ASSERT_TRUE(outer.has_value());
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(m_db->prepare("SELECT " + std::to_string(i)).has_value());
    ASSERT_TRUE(*(*outer)->step());
    EXPECT_EQ((*outer)->text(0), "kept");
    EXPECT_LE(m_db->cached_statements(), db::Database::STATEMENT_CACHE_SIZE + 1);
}

} // namespace
