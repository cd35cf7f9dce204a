#pragma once

// The local 느긋이: understands the message, looks up what it needs in the user's records, and writes a
// short casual reply with the records it proposes. It answers at once and costs nothing; its calls are
// still logged, under the provider "local". It is also the record resolver a model provider is given.

#include "clock.hpp"
#include "db/database.hpp"
#include "functions/chat/records/resolver.hpp"
#include "functions/chat/reply_model.hpp"

namespace neugeut::service::functions {

class LocalModel final : public ReplyModel, public RecordResolver {
  public:
    static constexpr const char* PROVIDER = "local";
    static constexpr const char* MODEL = "neugeut-rules-1";

    LocalModel(db::Database& db, const Clock& clock) : m_db(db), m_clock(clock) {}
    void write(const ChatTurn& turn, std::shared_ptr<ReplySink> sink) override;

    struct Reply {
        Look look;
        std::string text;
        ReplyOutcome outcome;
    };
    // The whole reply at once, for the stream and for tests.
    ApiResult<Reply> reply(const ChatTurn& turn);

    // What this writer makes of intents read some other way (a model's tool calls): for each, the line it
    // would say and the record or memory it would keep, checked against the user's records as its own
    // are, so the records have the same payloads whoever wrote the reply.
    ApiResult<std::vector<ResolvedPart>> resolve(const ChatTurn& turn,
                                                 const std::vector<Intent>& intents) override;
    ApiResult<std::vector<std::string>> facts(const ChatTurn& turn) override;
    Remembering remembering(const ChatTurn& turn) override;

  private:
    db::Database& m_db;
    const Clock& m_clock;
};

} // namespace neugeut::service::functions
