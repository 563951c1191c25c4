#include "platform/voln/bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Against the plain comparison, for every length up to past the loads' limit
// and a difference at every byte, with both strings held apart.
TEST(BytesTest, SameBytesIsEqualityAtEveryLengthAndDifference) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (size_t n = 0; n <= 48; ++n) {
    std::string a = letters.substr(0, n);
    std::string b = a;
    EXPECT_TRUE(voln::sameBytes(a, b)) << n;
    EXPECT_TRUE(voln::sameBytes(a, a)) << n;
    for (size_t at = 0; at < n; ++at) {
      std::string c = a;
      c[at] = '#';
      EXPECT_FALSE(voln::sameBytes(a, c)) << n << " at " << at;
      EXPECT_FALSE(voln::sameBytes(c, a)) << n << " at " << at;
    }
    if (n > 0) {
      EXPECT_FALSE(voln::sameBytes(a, a.substr(0, n - 1))) << n;
    }
  }
  // NUL bytes are bytes like any other.
  EXPECT_FALSE(voln::sameBytes(std::string("ab\0cdefghij", 11), std::string("ab\0cdefghiJ", 11)));
  EXPECT_TRUE(voln::sameBytes(std::string("\0\0\0\0\0\0\0\0\0", 9), std::string(9, '\0')));
}

}  // namespace
