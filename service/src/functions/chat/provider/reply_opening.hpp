#pragma once

// The opening of a model's reply, which carries no text for the user: a thinking block some models
// write first (<think>…</think>), then the look tag the prompt asks for, "[look:casual/praise]". The
// tag is checked against the mascot's pictures; a missing, malformed or unknown tag gives the casual
// default look. Only the opening is held back, and never more than a tag's length of text.

#include "functions/chat/reply_model.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace neugeut::service::functions::provider {

// True for a look the mascot has a picture for.
bool is_known_look(std::string_view mode, std::string_view expression);

class ReplyOpening {
  public:
    // Takes the next piece of the model's text and answers the part that may be shown now. Once the look
    // is decided it is available from look(), before any text is answered.
    std::string take(std::string_view piece);
    // At the end of the text: the look is decided and whatever was held back is answered.
    std::string end();

    const std::optional<Look>& look() const { return m_look; }
    // The tag as written when it named no known look, for the log.
    const std::string& rejected() const { return m_rejected; }

  private:
    enum class State { Start, Thinking, Tag, Open };
    std::string decide_without_tag();

    State m_state = State::Start;
    std::string m_held;
    std::optional<Look> m_look;
    std::string m_rejected;
    bool m_skip_space = false;
};

} // namespace neugeut::service::functions::provider
