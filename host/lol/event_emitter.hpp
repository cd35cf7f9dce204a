#pragma once

#include <string>
#include <string_view>

namespace neugeut::lol {

// Sends one named event with a JSON payload to every screen window. The host implements it; any thread
// may call it, and events reach each window in the order they were emitted.
class EventEmitter {
  public:
    virtual ~EventEmitter() = default;
    virtual void emit(std::string_view event, std::string payload_json) = 0;
};

} // namespace neugeut::lol
