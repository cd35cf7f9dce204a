#pragma once

// Takes the provider's key out of the model's text as it streams: a provider that echoes the key (in an
// error it puts into the reply, or a model that was shown it) gets it neither shown nor stored. The key
// may be split over any number of pieces, so the end of the text that could still be the start of the
// key is held back until the next piece shows whether it is; nothing else waits.

#include <string>
#include <string_view>

namespace neugeut::service::functions::provider {

class KeyMask {
  public:
    static constexpr std::string_view MARK = "[key]";

    explicit KeyMask(std::string key) : m_key(std::move(key)) {}

    // The text that can be shown now.
    std::string take(std::string_view piece);
    // What was held back, at the end of the text.
    std::string end();

  private:
    std::string m_key;
    std::string m_held;
};

} // namespace neugeut::service::functions::provider
