/*
 * Failures travel as lists of message texts plus a checked flag. Moves carry both along and leave
 * the source empty and checked, so one holder at a time answers for the messages. Consumers empty
 * their by-value argument before it is destroyed.
 */
#include "platform/voln/error.h"

#include <cstdio>
#include <cstdlib>

namespace voln {

Error Error::failure(std::string message) {
  Error error;
  error.messages_.push_back(std::move(message));
  return error;
}

Error::Error(Error&& other) noexcept
    : messages_(std::move(other.messages_)), checked_(other.checked_) {
  other.messages_.clear();
  other.checked_ = true;
}

Error& Error::operator=(Error&& other) noexcept {
  if (this != &other) {
    // Assignment drops the old messages, so they get the destructor's check first.
    assertChecked();
    messages_ = std::move(other.messages_);
    checked_ = other.checked_;
    other.messages_.clear();
    other.checked_ = true;
  }
  return *this;
}

Error::~Error() { assertChecked(); }

Error::operator bool() {
  if (messages_.empty()) checked_ = true;
  return !messages_.empty();
}

void Error::append(Error other) {
  for (std::string& message : other.messages_)
    messages_.push_back(std::move(message));
  // New messages need consuming even if this error was checked before, as a tested success is.
  if (!messages_.empty()) checked_ = false;
  other.messages_.clear();
  other.markChecked();
}

void Error::assertChecked() {
#ifdef VOLN_CHECK_ERRORS
  // An empty list passes even when never tested.
  if (!checked_ && !messages_.empty()) {
    std::fprintf(stderr, "voln::Error destroyed without being consumed: %s\n",
                 messages_.front().c_str());
    std::abort();
  }
#endif
}

std::string toString(Error error) {
  std::string text;
  for (size_t i = 0; i < error.messages_.size(); ++i) {
    if (i) text += '\n';
    text += error.messages_[i];
  }
  error.messages_.clear();
  error.markChecked();
  return text;
}

void consumeError(Error error) {
  error.messages_.clear();
  error.markChecked();
}

Error errorCodeToError(std::error_code code) {
  if (!code) return Error::success();
  return Error::failure(code.message());
}

}  // namespace voln
