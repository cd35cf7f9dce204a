#pragma once

// The demo account: an onboarded profile with sample data on every page, so a fresh machine shows a
// living application. Its password is never stored in the clear: every seeding run sets a fresh one (or
// the one given) and prints it.

#include "auth/accounts.hpp"
#include "rest/executor.hpp"

#include <string>

namespace neugeut::service::seed {

constexpr const char* DEMO_EMAIL = "demo@neugeut.local";

struct DemoAccount {
    std::string email;
    std::string password;
    bool created = false;
};

Result<DemoAccount> seed_demo(auth::Accounts& accounts, rest::Executor& executor,
                              const std::string& password);

// Marks a local account as onboarded, as the phone app does for hosted accounts. False when there is no
// account with that address.
Result<bool> mark_onboarded(db::Database& db, const Clock& clock, const std::string& email);

} // namespace neugeut::service::seed
