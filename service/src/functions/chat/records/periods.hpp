#pragma once

// The ledger month a day falls in, and what a reply's new spending adds to the current one: a budget is
// per ledger month, and the month may begin on any day the user chose.

#include "functions/chat/records/intents.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace neugeut::service::functions {

// The ledger month that contains the day, for a month that begins on start_day.
struct LedgerPeriod {
    std::string from, to;
};
LedgerPeriod ledger_period(std::string_view day, int start_day);

// The spending of one reply that falls in the current ledger month, for the word on the budget after it.
class NewSpending {
  public:
    explicit NewSpending(LedgerPeriod month) : m_month(std::move(month)) {}

    // Counts the entry when it is an expense of the month.
    void add(const LedgerIntent& entry);

    long long amount() const { return m_amount; }
    // The category when every counted expense shares one; none otherwise, so the remark is on the total.
    const std::optional<std::string>& category() const { return m_category; }

  private:
    LedgerPeriod m_month;
    long long m_amount = 0;
    int m_count = 0;
    std::optional<std::string> m_category;
};

} // namespace neugeut::service::functions
