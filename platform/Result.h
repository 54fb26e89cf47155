#pragma once

#include "Error.h"

#include <cassert>
#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorvel {

// A value or the failure that stood in its way; never both, never neither. The failure
// is an Error where the platform answers, or a richer type where a job tells the user.
template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}
    // An Error passed up into a Result of a richer failure type.
    template <class U>
    requires(!std::same_as<std::decay_t<U>, E> && !std::same_as<std::decay_t<U>, T> &&
             std::constructible_from<E, U&&> && !std::constructible_from<T, U&&>)
        // NOLINTNEXTLINE(bugprone-forwarding-reference-overload): constrained to failures only
        Result(U&& error)
        : state_(std::in_place_index<1>, E(std::forward<U>(error)))
    {
    }

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() &
    {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const&
    {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() &&
    {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const&
    {
        assert(!ok());
        return std::get<1>(state_);
    }
    E&& error() &&
    {
        assert(!ok());
        return std::get<1>(std::move(state_));
    }

private:
    std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}
    template <class U>
    requires(!std::same_as<std::decay_t<U>, E> && std::constructible_from<E, U&&>)
        // NOLINTNEXTLINE(bugprone-forwarding-reference-overload): constrained to failures only
        Result(U&& error)
        : error_(E(std::forward<U>(error)))
    {
    }

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const E& error() const&
    {
        assert(!ok());
        return *error_;
    }
    E&& error() &&
    {
        assert(!ok());
        return std::move(*error_);
    }

private:
    std::optional<E> error_;
};

using Status = Result<void>;

}  // namespace quorvel

// Passes a failed Status or Result up to the caller, whose Result takes its failure.
#define QUORVEL_TRY(expression)                                                                    \
    do {                                                                                           \
        if (auto quorvelTried = (expression); !quorvelTried)                                       \
            return std::move(quorvelTried).error();                                                \
    } while (false)
