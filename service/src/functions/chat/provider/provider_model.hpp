#pragma once

// 느긋이 on a language model behind a chat-completions provider (a runtime on this machine such as
// llama.cpp's server, Ollama or vLLM, or a hosted provider). The reply streams to the user as the model
// writes it; the model's tool calls become the same record proposals the local writer makes; every call
// is logged with its tokens and cost. A record resolver, handed in by the chat's registration (the local
// writer behind the record language's seam), still serves what the model cannot know: the answers the
// user's own records give, and the rules that turn a record into a pending action.

#include "clock.hpp"
#include "db/database.hpp"
#include "functions/chat/provider/http_streams.hpp"
#include "functions/chat/records/resolver.hpp"
#include "functions/chat/reply_model.hpp"
#include "options.hpp"

#include <functional>
#include <mutex>
#include <set>

namespace neugeut::service::functions::provider {

class ProviderModel final : public ReplyModel {
  public:
    // Runs a job where the user's records may be read and written: the thread that owns the database.
    using DatabaseWork = std::function<void(std::function<void()>)>;

    ProviderModel(LlmOptions settings, db::Database& db, const Clock& clock, DatabaseWork on_database,
                  std::shared_ptr<RecordResolver> records);

    // Called where the database may be read; the request itself runs on the provider streams' thread.
    void write(const ChatTurn& turn, std::shared_ptr<ReplySink> sink) override;
    Pacing pacing() const override { return Pacing::AsItArrives; }

  private:
    class Reply;

    // Dollars for the tokens, from the price table; free on this machine unless priced; none when the
    // price of a hosted model is not known.
    std::optional<double> cost_of(const std::string& model, std::int64_t input, std::int64_t output);
    // The provider's words, fit for the log: the key taken out, the length bounded.
    std::string for_log(std::string_view text) const;

    LlmOptions m_settings;
    db::Database& m_db;
    const Clock& m_clock;
    DatabaseWork m_on_database;
    std::shared_ptr<RecordResolver> m_records;
    std::mutex m_warned_mutex;
    std::set<std::string> m_warned; // models and zones already named in the log
    // Last, so it is the first to go: its thread ends every open request before the rest is destroyed.
    HttpStreams m_http;
};

} // namespace neugeut::service::functions::provider
