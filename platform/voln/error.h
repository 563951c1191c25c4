// Error values: failures travel as values, never as exceptions.
//
// An Error is either success or a list of one or more message texts. A failed
// Error must be consumed (toString, consumeError, or moved into another Error
// or Expected) before it is destroyed; with VOLN_CHECK_ERRORS defined (debug and
// sanitizer builds) destroying an unconsumed failure aborts.
#ifndef VOLN_ERROR_H
#define VOLN_ERROR_H

#include <cassert>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace voln {

using StringRef = std::string_view;

class [[nodiscard]] Error {
 public:
  static Error success() { return Error(); }
  static Error failure(std::string message);

  Error(Error&& other) noexcept;
  Error& operator=(Error&& other) noexcept;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  ~Error();

  // True for a failure. Testing a success marks it checked; a failure still
  // has to be consumed.
  explicit operator bool();

  // Appends the messages of `other` (consuming it) to this error.
  void append(Error other);

  // Read access for tests and printers; does not consume.
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  Error() = default;
  friend std::string toString(Error error);
  friend void consumeError(Error error);
  void markChecked() { checked_ = true; }
  void assertChecked();

  std::vector<std::string> messages_;
  bool checked_ = false;
};

// Joins every message with "\n" (no final newline) and consumes the error.
std::string toString(Error error);
void consumeError(Error error);

// Error whose text is the message of the error code (0 yields success).
Error errorCodeToError(std::error_code code);

inline Error createStringError(std::string message) {
  return Error::failure(std::move(message));
}

// A value of T or an Error.
template <typename T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : storage_(std::move(value)) {}
  Expected(Error error) : storage_(std::move(error)) {
    assert(std::get<Error>(storage_).messages().size() > 0 &&
           "Expected built from a success");
  }
  Expected(Expected&&) noexcept = default;
  Expected& operator=(Expected&&) noexcept = default;

  explicit operator bool() const { return storage_.index() == 0; }
  T& operator*() { return std::get<T>(storage_); }
  const T& operator*() const { return std::get<T>(storage_); }
  T* operator->() { return &std::get<T>(storage_); }
  const T* operator->() const { return &std::get<T>(storage_); }
  T& get() { return std::get<T>(storage_); }

  // Moves the error out; call only when !*this.
  Error takeError() { return std::move(std::get<Error>(storage_)); }

 private:
  std::variant<T, Error> storage_;
};

// A value of T or a system error code.
template <typename T>
class ErrorOr {
 public:
  ErrorOr(T value) : storage_(std::move(value)) {}
  ErrorOr(std::error_code code) : storage_(code) {}

  explicit operator bool() const { return storage_.index() == 0; }
  std::error_code getError() const {
    return storage_.index() == 0 ? std::error_code() : std::get<1>(storage_);
  }
  T& get() { return std::get<0>(storage_); }
  T& operator*() { return std::get<0>(storage_); }
  const T& operator*() const { return std::get<0>(storage_); }
  T* operator->() { return &std::get<0>(storage_); }
  const T* operator->() const { return &std::get<0>(storage_); }

 private:
  std::variant<T, std::error_code> storage_;
};

}  // namespace voln

#endif  // VOLN_ERROR_H
