/*
 * Pins down the JSON text of each kind of status, the equality rules, and what the shared state
 * holds after a change throws. The JSON cases compare whole strings, so a reordered key or a
 * dropped null fails them.
 */
#include "lol/lol_state.hpp"

#include <gtest/gtest.h>

namespace neugeut::lol {
namespace {

TEST(GameStatus, JsonFormKeepsKeyOrderAndNulls) {
    const struct {
        GameStatus status;
        const char* json;
    } cases[] = {
        {GameStatus::idle(), R"({"kind":"idle"})"},
        {GameStatus::detected("Ahri", "아리", "CLASSIC"),
         R"({"kind":"detected","championKey":"Ahri","championName":"아리","gameMode":"CLASSIC"})"},
        {GameStatus::detected(std::nullopt, "", std::nullopt),
         R"({"kind":"detected","championKey":null,"championName":"","gameMode":null})"},
        {GameStatus::error("연결 \"실패\""), R"({"kind":"error","message":"연결 \"실패\""})"},
    };
    // The last case shows that quotes are escaped while Korean text stays as plain UTF-8.
    for (const auto& c : cases)
        EXPECT_EQ(c.status.to_json_text(), c.json);
}

TEST(GameStatus, EqualityComparesKindThenThatKindsFields) {
    const auto ahri = GameStatus::detected("Ahri", "아리", "ARAM");
    // A default-constructed variant holds its first alternative, which is Idle.
    EXPECT_EQ(GameStatus(), GameStatus::idle());
    EXPECT_EQ(ahri, GameStatus::detected("Ahri", "아리", "ARAM"));
    // Each of these three differs from `ahri` in a single field.
    EXPECT_NE(ahri, GameStatus::detected("Ahri", "아리", std::nullopt));
    EXPECT_NE(ahri, GameStatus::detected(std::nullopt, "아리", "ARAM"));
    EXPECT_NE(ahri, GameStatus::detected("Ahri", "Ahri", "ARAM"));
    // An empty name and an absent key are different things.
    EXPECT_NE(GameStatus::detected("", "", std::nullopt),
              GameStatus::detected(std::nullopt, "", std::nullopt));
    EXPECT_EQ(GameStatus::error("a"), GameStatus::error("a"));
    EXPECT_NE(GameStatus::error("a"), GameStatus::error("b"));
    EXPECT_NE(GameStatus::error(""), GameStatus::idle());
}

TEST(LolState, StartsIdleAndSurvivesAThrowingChange) {
    LolState state;
    EXPECT_EQ(state.current(), GameStatus::idle());
    // The assignment comes before the throw, so there is a half-made change to find afterwards.
    // The later current() call takes the same mutex, which works only if the throw released it.
    EXPECT_THROW(state.with_lock([](GameStatus& status) {
        status = GameStatus::error("half done");
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    // The lock was released and the value is the one left behind.
    EXPECT_EQ(state.current(), GameStatus::error("half done"));
}

} // namespace
} // namespace neugeut::lol
