#include "functions/chat/provider/key_mask.hpp"

#include <algorithm>
#include <utility>

namespace neugeut::service::functions::provider {

std::string KeyMask::take(std::string_view piece) {
    if (m_key.empty())
        return std::string(piece);
    m_held.append(piece);
    std::string out;
    std::size_t from = 0;
    for (auto at = m_held.find(m_key); at != std::string::npos; at = m_held.find(m_key, from)) {
        out.append(m_held, from, at - from);
        out.append(MARK);
        from = at + m_key.size();
    }
    // The longest end that is a beginning of the key waits; shorter than the key, so never a whole one.
    std::size_t rest = m_held.size() - from;
    std::size_t keep = std::min(rest, m_key.size() - 1);
    while (keep > 0 &&
           std::string_view(m_held).substr(m_held.size() - keep) != std::string_view(m_key).substr(0, keep))
        --keep;
    out.append(m_held, from, rest - keep);
    m_held.erase(0, m_held.size() - keep);
    return out;
}

std::string KeyMask::end() {
    return std::exchange(m_held, std::string());
}

} // namespace neugeut::service::functions::provider
