#pragma once

// The game watcher's published record: what the screens learn about the League of Legends game running
// on this machine. The command `lol_status` answers it and the event `lol-status` carries it.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

namespace neugeut::lol {

struct Idle {
    bool operator==(const Idle&) const = default;
};

struct Detected {
    std::optional<std::string> champion_key;
    std::string champion_name;
    std::optional<std::string> game_mode;

    bool operator==(const Detected&) const = default;
};

struct Failed {
    std::string message;

    bool operator==(const Failed&) const = default;
};

class GameStatus {
  public:
    enum class Kind { Idle, Detected, Error };

    GameStatus() = default;
    GameStatus(Idle value) : m_value(value) {}
    GameStatus(Detected value) : m_value(std::move(value)) {}
    GameStatus(Failed value) : m_value(std::move(value)) {}

    static GameStatus idle() { return Idle{}; }
    static GameStatus detected(std::optional<std::string> champion_key, std::string champion_name,
                               std::optional<std::string> game_mode) {
        return Detected{std::move(champion_key), std::move(champion_name), std::move(game_mode)};
    }
    static GameStatus error(std::string message) { return Failed{std::move(message)}; }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    const Detected* as_detected() const { return std::get_if<Detected>(&m_value); }
    const Failed* as_error() const { return std::get_if<Failed>(&m_value); }

    // Equal when the kinds are equal and so are all of that kind's fields.
    bool operator==(const GameStatus&) const = default;

    // The form the screens read: `kind` first, then that kind's keys in a fixed order; a `detected`
    // status always carries `championKey` and `gameMode`, as null when unknown.
    nlohmann::ordered_json to_json() const;
    std::string to_json_text() const { return to_json().dump(); }

  private:
    // The order of the alternatives is the order of Kind.
    std::variant<Idle, Detected, Failed> m_value;
};

} // namespace neugeut::lol
