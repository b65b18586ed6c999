#pragma once
// Errors as values. A failed operation carries the system's numeric code
// (a CheckError, a socket error number, an errno, or 0 when there is none), a
// text for the user or the log, and what kind of failure it was. The codes
// come from several numbering spaces, so callers decide by the kind, never by
// guessing from a code's value.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace viv {

enum class ErrorKind {
    Unknown,    // not classified (older code paths)
    Refused,    // the server understood and said no (-ERR, NO, a 5xx reply)
    Malformed,  // the peer's bytes or a file's contents made no sense
    Transport,  // connection, name look-up, TLS, time-out, too slow, closed
    Stopped,    // the user or the program asked the operation to stop
    LocalFile,  // a local file or folder could not be read or written
};

const char* errorKindName(ErrorKind kind);

struct Error {
    int code = 0;
    std::string text;
    ErrorKind kind = ErrorKind::Unknown;
};

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(v_); }

  private:
    std::variant<T, Error> v_;
};

// Result of an operation that yields nothing but success or an error.
class [[nodiscard]] Status {
  public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}
    static Status success() { return {}; }

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

  private:
    std::optional<Error> error_;
};

inline Error makeError(int code, std::string text, ErrorKind kind = ErrorKind::Unknown) {
    return Error{code, std::move(text), kind};
}

}  // namespace viv
