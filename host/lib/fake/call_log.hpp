#pragma once

// The fakes' record of the calls made to them, one line each, and the calls a test asks to fail (by the
// start of their line). Safe to use from several threads.

#include "neugeut/result.hpp"

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace neugeut::host::fake {

class CallLog {
  public:
    void fail(std::string call_prefix) {
        std::lock_guard lock(m_mutex);
        m_failing.insert(std::move(call_prefix));
    }

    // Adds the call; a failure, marked so in the record, when it starts with a prefix asked to fail.
    Result<void> record(std::string call) {
        std::lock_guard lock(m_mutex);
        for (const auto& prefix : m_failing) {
            if (call.starts_with(prefix)) {
                m_calls.push_back(call + " (failed)");
                return neugeut::fail("fake failure: " + call);
            }
        }
        m_calls.push_back(std::move(call));
        return {};
    }

    // The calls recorded since the last take.
    std::vector<std::string> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_calls, {});
    }

  private:
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::set<std::string> m_failing;
};

} // namespace neugeut::host::fake
