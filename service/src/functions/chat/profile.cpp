/*
 * Loads the profile settings that shape a reply and builds the form of address from the nickname.
 */
#include "functions/chat/profile.hpp"

#include "functions/korean.hpp"
#include "functions/rows.hpp"

#include <algorithm>
#include <cstdint>

namespace neugeut::service::functions {

// Without a matching row the callback never runs and the defaults of Profile stand; the coalesce
// fallbacks in the query repeat those same defaults.
ApiResult<Profile> load_profile(db::Database& db, const std::string& user) {
    Profile profile;
    NEUGEUT_TRY(
        each_row(db,
                 "SELECT nickname, autosave, coalesce(ledger_month_start, 1), coalesce(honorific, 'none'), "
                 "coalesce(timezone, 'Asia/Seoul') FROM profiles WHERE id = ?",
                 {user}, [&](db::Statement& row) {
                     profile.nickname = optional_text(row, 0);
                     profile.autosave = row.integer(1) != 0;
                     // Clamped while still 64 bits wide, so the cast to int cannot overflow: 0
                     // becomes 1 and 45 becomes 31.
                     profile.month_start = static_cast<int>(std::clamp<std::int64_t>(row.integer(2), 1, 31));
                     profile.honorific = std::string(row.text(3));
                     profile.timezone = std::string(row.text(4));
                 }));
    return profile;
}

// A nickname that tidy() reduces to nothing counts as none, so no particle is ever attached to an
// empty name.
std::string vocative(const std::optional<std::string>& nickname) {
    if (!nickname || tidy(*nickname).empty())
        return {};
    return with_particle(tidy(*nickname), Particle::Vocative);
}

} // namespace neugeut::service::functions
