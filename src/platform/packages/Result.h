#pragma once
// How PackSys's own steps report: a value, or the text of why there is none. The operations hand that
// text to the game through Fail; exceptions of the libraries below are turned into a Failure where they
// are caught, never thrown on to be caught again a few lines later. For PackSys's implementation; the
// game sees operations and their errors, never a Result.
#include <optional>
#include <string>
#include <utility>

namespace PackSys {

struct Failure {
    std::string error;
};

template <class T> class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : error_(std::move(failure.error)) {}

    explicit operator bool() const noexcept { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    // Empty when there is a value.
    const std::string& error() const noexcept { return error_; }

private:
    std::optional<T> value_;
    std::string error_;
};

// A step that yields nothing but may fail.
template <> class Result<void> {
public:
    Result() = default;
    Result(Failure failure) : error_(std::move(failure.error)) {}

    explicit operator bool() const noexcept { return !error_.has_value(); }
    // Empty on success.
    const std::string& error() const noexcept {
        static const std::string none;
        return error_ ? *error_ : none;
    }

private:
    std::optional<std::string> error_;
};

} // namespace PackSys
