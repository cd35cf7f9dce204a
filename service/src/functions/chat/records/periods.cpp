#include "functions/chat/records/periods.hpp"

#include "clock.hpp"

#include <cstdio>
#include <cstdlib>

namespace neugeut::service::functions {

namespace {

// A calendar date with months and days out of range carried over, as in (2025, 13, 0) = 2025-12-31.
std::string normalised_date(int year, int month, int day) {
    int zero_based = month - 1;
    year += zero_based >= 0 ? zero_based / 12 : (zero_based - 11) / 12;
    zero_based = ((zero_based % 12) + 12) % 12;
    char first[16];
    std::snprintf(first, sizeof first, "%04d-%02d-01", year, zero_based + 1);
    return add_days(first, day - 1);
}

} // namespace

LedgerPeriod ledger_period(std::string_view day, int start_day) {
    // A stored start day outside 1-31 means nothing sensible; it counts as unset, as on the screens.
    if (start_day < 1 || start_day > 31)
        start_day = 1;
    const int year = std::atoi(std::string(day.substr(0, 4)).c_str());
    int month = std::atoi(std::string(day.substr(5, 2)).c_str());
    // Starts grow with the month, so the month holding the day is the latest one starting on or before
    // it; a start past a short month's end spills into the next month, so it can be two months back.
    while (normalised_date(year, month, start_day) > day)
        --month;
    return LedgerPeriod{normalised_date(year, month, start_day),
                        add_days(normalised_date(year, month + 1, start_day), -1)};
}

void NewSpending::add(const LedgerIntent& entry) {
    if (entry.kind != "expense" || entry.occurred_on < m_month.from || entry.occurred_on > m_month.to)
        return;
    m_amount += entry.amount_krw;
    m_category = m_count++ == 0 || m_category == entry.category ? std::optional<std::string>(entry.category)
                                                                : std::nullopt;
}

} // namespace neugeut::service::functions
