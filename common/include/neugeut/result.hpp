#pragma once

// A value or an error, for every fallible operation of the host and the local service. It is the small
// subset of C++23's std::expected we need, so the code reads the same once the toolchain moves on.

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace neugeut {

// The error every piece uses unless it needs a richer one: a sentence meant for a person (often shown
// unchanged to the user) and an optional machine-readable code for callers that branch on it.
struct Error {
    std::string message;
    int code = 0;

    static Error from(std::string message, int code = 0) { return Error{std::move(message), code}; }
};

template <typename E> struct Unexpected { E error; };

template <typename E> Unexpected<std::decay_t<E>> fail(E&& error) {
    return Unexpected<std::decay_t<E>>{std::forward<E>(error)};
}

inline Unexpected<Error> fail(std::string message, int code = 0) {
    return Unexpected<Error>{Error{std::move(message), code}};
}

template <typename T, typename E = Error> class [[nodiscard]] Result {
  public:
    using value_type = T;
    using error_type = E;

    template <typename U = T>
    requires std::is_constructible_v<T, U&&> Result(U&& value)
        : m_state(std::in_place_index<0>, std::forward<U>(value)) {}
    template <typename G>
    requires std::is_constructible_v<E, G&&> Result(Unexpected<G> error)
        : m_state(std::in_place_index<1>, std::move(error.error)) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & {
        assert(has_value());
        return std::get<0>(m_state);
    }
    const T& value() const& {
        assert(has_value());
        return std::get<0>(m_state);
    }
    T&& value() && {
        assert(has_value());
        return std::get<0>(std::move(m_state));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    E& error() & {
        assert(!has_value());
        return std::get<1>(m_state);
    }
    const E& error() const& {
        assert(!has_value());
        return std::get<1>(m_state);
    }
    E&& error() && {
        assert(!has_value());
        return std::get<1>(std::move(m_state));
    }

    template <typename U> T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

  private:
    std::variant<T, E> m_state;
};

template <typename E> class [[nodiscard]] Result<void, E> {
  public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <typename G>
    requires std::is_constructible_v<E, G&&> Result(Unexpected<G> error)
        : m_error(std::move(error.error)), m_failed(true) {}

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    void value() const { assert(has_value()); }

    E& error() & {
        assert(!has_value());
        return m_error;
    }
    const E& error() const& {
        assert(!has_value());
        return m_error;
    }
    E&& error() && {
        assert(!has_value());
        return std::move(m_error);
    }

  private:
    E m_error{};
    bool m_failed = false;
};

} // namespace neugeut

// Early return of the error of a fallible expression; evaluates to its value otherwise. Uses the GNU
// statement-expression extension, which both GCC and Clang accept.
#define NEUGEUT_TRY(expression)                                                                              \
    __extension__({                                                                                          \
        auto&& _neugeut_result = (expression);                                                               \
        if (!_neugeut_result.has_value())                                                                    \
            return ::neugeut::Unexpected<std::decay_t<decltype(_neugeut_result.error())>>{                   \
                std::move(_neugeut_result).error()};                                                         \
        std::move(_neugeut_result).value();                                                                  \
    })
