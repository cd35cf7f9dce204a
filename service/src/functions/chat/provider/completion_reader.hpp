#pragma once

// Reads the chunks of a streamed chat completion, one event's data at a time: the text deltas as they
// come, tool calls put together from the pieces their id, name and arguments arrive in, the reason the
// model stopped, the token usage (in the last chunk, or in the chunk that stops), and an error the
// provider reports inside the stream. It follows what the runtimes really send: llama.cpp's server puts
// usage and timings in its stopping chunk, Ollama sends a whole tool call in one chunk and numbers every
// call of a batch 0, vLLM and OpenAI split arguments over many chunks and send usage after the stop.
// A whole chat completion (a provider that ignores `stream`) reads as one chunk with its `message`.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace neugeut::service::functions::provider {

struct ToolCall {
    std::string id;
    std::string name;
    std::string arguments; // JSON text, as the model wrote it
    bool cut = false;      // a piece of its arguments was dropped for going over the bound
};

struct TokenUsage {
    std::int64_t prompt_tokens = 0;
    std::int64_t completion_tokens = 0;
};

class CompletionReader {
  public:
    enum class Step {
        More,      // go on reading
        Done,      // the [DONE] sentinel
        Failed,    // the provider reported an error in the stream: see error()
        Malformed, // data that is not a chunk; it was skipped
    };

    // Bounds on what a reply may hold, so a broken or hostile provider cannot fill the memory.
    static constexpr std::size_t MAX_TOOL_CALLS = 16;
    static constexpr std::size_t MAX_ARGUMENTS = 64 * 1024;

    // One event's data; each piece of reply text goes to on_text as soon as it is read.
    Step read(std::string_view data, const std::function<void(std::string_view)>& on_text);

    const std::vector<ToolCall>& tool_calls() const { return m_calls; }
    // stop, length, tool_calls, content_filter, …; empty while the model writes.
    const std::string& finish_reason() const { return m_finish_reason; }
    const std::optional<TokenUsage>& usage() const { return m_usage; }
    // The model as the provider names it (often more exact than the name asked for).
    const std::string& model() const { return m_model; }
    const std::string& error() const { return m_error; }
    // Tool call pieces dropped for going over the bounds.
    std::size_t dropped() const { return m_dropped; }

  private:
    std::vector<ToolCall> m_calls;
    // Which call a provider's index currently stands for, and the last id seen at that index.
    struct Slot {
        std::int64_t index;
        std::size_t call;
    };
    std::vector<Slot> m_slots;
    std::string m_finish_reason;
    std::optional<TokenUsage> m_usage;
    std::string m_model;
    std::string m_error;
    std::size_t m_dropped = 0;
};

} // namespace neugeut::service::functions::provider
