#pragma once

// The parts of the user's profile that shape a reply: how 느긋이 and the user call each other, the
// user's time zone, whether records are saved at once, and the day the ledger month starts.

#include "db/database.hpp"

#include <optional>
#include <string>

namespace neugeut::service::functions {

struct Profile {
    std::optional<std::string> nickname;
    std::string honorific = "none";
    std::string timezone = "Asia/Seoul";
    bool autosave = false;
    int month_start = 1;
};
ApiResult<Profile> load_profile(db::Database& db, const std::string& user);

// "민수야", or empty without a nickname: how 느긋이 calls the user, whoever writes the reply.
std::string vocative(const std::optional<std::string>& nickname);

} // namespace neugeut::service::functions
