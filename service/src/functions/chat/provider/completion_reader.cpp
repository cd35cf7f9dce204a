#include "functions/chat/provider/completion_reader.hpp"

#include "db/nul_text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace neugeut::service::functions::provider {

namespace {

using json = nlohmann::json;

std::string error_text(const json& error) {
    if (error.is_string())
        return error.get<std::string>();
    if (error.is_object()) {
        if (auto message = error.find("message"); message != error.end() && message->is_string())
            return message->get<std::string>();
        return error.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return "the provider reported an error";
}

std::int64_t count_of(const json& usage, const char* key) {
    auto value = usage.find(key);
    if (value == usage.end() || !value->is_number())
        return 0;
    double number = value->get<double>();
    return number > 0 && number < 1e12 ? static_cast<std::int64_t>(number) : 0;
}

} // namespace

CompletionReader::Step CompletionReader::read(std::string_view data,
                                              const std::function<void(std::string_view)>& on_text) {
    if (data == "[DONE]")
        return Step::Done;
    json chunk = json::parse(data, nullptr, false);
    if (chunk.is_discarded() || !chunk.is_object())
        return Step::Malformed;
    // vLLM, llama.cpp and OpenRouter report a failure after the stream has started as a chunk with error.
    if (auto error = chunk.find("error"); error != chunk.end() && !error->is_null()) {
        m_error = error_text(*error);
        return Step::Failed;
    }
    if (auto model = chunk.find("model"); model != chunk.end() && model->is_string() && m_model.empty())
        m_model = model->get<std::string>();
    if (auto usage = chunk.find("usage"); usage != chunk.end() && usage->is_object())
        m_usage = TokenUsage{count_of(*usage, "prompt_tokens"), count_of(*usage, "completion_tokens")};

    auto choices = chunk.find("choices");
    if (choices == chunk.end())
        return m_usage ? Step::More : Step::Malformed;
    if (!choices->is_array())
        return Step::Malformed;
    for (const json& choice : *choices) {
        // One reply is asked for; another choice would be a second reply mixed into this one.
        if (!choice.is_object() || (choice.contains("index") && choice["index"] != 0))
            continue;
        if (auto reason = choice.find("finish_reason"); reason != choice.end() && reason->is_string()) {
            m_finish_reason = reason->get<std::string>();
            if (m_finish_reason == "error") {
                m_error = choice.contains("error") ? error_text(choice["error"])
                                                   : "the model stopped with an error";
                return Step::Failed;
            }
        }
        // A provider that answers the whole reply at once, though a stream was asked for, puts it in
        // `message`, which has the fields of one big delta.
        auto delta = choice.find("delta");
        if (delta == choice.end())
            delta = choice.find("message");
        if (delta == choice.end() || !delta->is_object())
            continue;
        if (auto content = delta->find("content"); content != delta->end() && content->is_string()) {
            const std::string& text = content->get_ref<const std::string&>();
            if (!text.empty())
                // A zero byte would cut the stored reply on PostgreSQL; the reader sees a replacement mark.
                on_text(db::replace_nul(text));
        }
        auto calls = delta->find("tool_calls");
        if (calls == delta->end() || !calls->is_array())
            continue;
        for (const json& piece : *calls) {
            if (!piece.is_object())
                continue;
            std::int64_t index = piece.contains("index") && piece["index"].is_number_integer()
                                     ? piece["index"].get<std::int64_t>()
                                     : -1;
            std::string id =
                piece.contains("id") && piece["id"].is_string() ? piece["id"].get<std::string>() : "";
            auto slot =
                std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& s) { return s.index == index; });
            // A new id where a call is already under way starts another call: Ollama numbers every call
            // of a batch 0, and a provider without indexes tells calls apart only by their ids.
            bool another = slot == m_slots.end() ||
                           (!id.empty() && !m_calls[slot->call].id.empty() && m_calls[slot->call].id != id);
            if (another) {
                if (m_calls.size() >= MAX_TOOL_CALLS) {
                    ++m_dropped;
                    continue;
                }
                m_calls.push_back(ToolCall{});
                if (slot == m_slots.end())
                    m_slots.push_back(Slot{index, m_calls.size() - 1});
                else
                    slot->call = m_calls.size() - 1;
            }
            ToolCall& call = m_calls[another ? m_calls.size() - 1 : slot->call];
            if (call.id.empty())
                call.id = id;
            auto function = piece.find("function");
            if (function == piece.end() || !function->is_object())
                continue;
            if (auto name = function->find("name");
                name != function->end() && name->is_string() && call.name.empty())
                call.name = name->get<std::string>();
            if (auto arguments = function->find("arguments"); arguments != function->end()) {
                std::string more = arguments->is_string() ? arguments->get<std::string>()
                                   : arguments->is_object()
                                       ? arguments->dump(-1, ' ', false, json::error_handler_t::replace)
                                       : std::string();
                if (call.arguments.size() + more.size() > MAX_ARGUMENTS) {
                    ++m_dropped;
                    call.cut = true;
                    continue;
                }
                call.arguments += more;
            }
        }
    }
    return Step::More;
}

} // namespace neugeut::service::functions::provider
