/*
 * Checks how error values are built, joined and turned to text, and that a failure nobody consumes
 * aborts where VOLN_CHECK_ERRORS is defined.
 */
#include "platform/voln/error.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorTest, TextJoinsMessagesWithoutFinalNewline) {
  voln::Error error = voln::createStringError("first");
  error.append(voln::createStringError("second"));
  EXPECT_TRUE(static_cast<bool>(error));
  // The newline stands only between the messages: two of them give one break and none at the end.
  EXPECT_EQ(voln::toString(std::move(error)), "first\nsecond");
}

TEST(ErrorTest, SuccessIsFalseAndHasNoText) {
  voln::Error error = voln::Error::success();
  EXPECT_FALSE(static_cast<bool>(error));
  EXPECT_EQ(voln::toString(std::move(error)), "");
}

TEST(ErrorTest, ErrorCodeTextIsTheSystemMessage) {
  voln::Error error = voln::errorCodeToError(
      std::error_code(ENOENT, std::system_category()));
  EXPECT_EQ(voln::toString(std::move(error)), "No such file or directory");
  // A default std::error_code has value 0, which means no error, so it converts to success.
  voln::Error none = voln::errorCodeToError(std::error_code());
  EXPECT_FALSE(static_cast<bool>(none));
}

TEST(ErrorTest, ExpectedCarriesValueOrError) {
  voln::Expected<int> value = 7;
  ASSERT_TRUE(static_cast<bool>(value));
  EXPECT_EQ(*value, 7);
  voln::Expected<int> failed = voln::createStringError("bad");
  ASSERT_FALSE(static_cast<bool>(failed));
  EXPECT_EQ(voln::toString(failed.takeError()), "bad");
}

#ifdef VOLN_CHECK_ERRORS
TEST(ErrorDeathTest, UnconsumedFailureAborts) {
  // The error dies at the closing brace still holding its failure; EXPECT_DEATH matches the child
  // process's stderr.
  EXPECT_DEATH({ voln::Error error = voln::createStringError("lost"); },
               "destroyed without being consumed: lost");
}
#endif

}  // namespace
