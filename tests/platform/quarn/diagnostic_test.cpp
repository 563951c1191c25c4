#include "platform/quarn/diagnostic.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quarn::tooling {
namespace {

DiagnosticMessage messageWith(const char* text, uint32_t offset) {
  DiagnosticMessage m(text);
  m.FilePath = voln::RunString("src/a.cpp");
  m.FileOffset = offset;
  voln::Error added =
      m.FixesByFile["src/a.cpp"].add(Replacement("src/a.cpp", offset, 1, "x"));
  EXPECT_FALSE(added);
  voln::consumeError(std::move(added));
  m.Ranges.push_back({voln::RunString("src/a.cpp"), offset, 2});
  return m;
}

void expectMessage(const DiagnosticMessage& m, const char* text, uint32_t offset) {
  EXPECT_EQ(m.Message, text);
  EXPECT_EQ(m.FileOffset, offset);
  ASSERT_EQ(m.FixesByFile.size(), 1u);
  EXPECT_EQ(m.FixesByFile.begin()->second.begin()->Offset, offset);
  ASSERT_EQ(m.Ranges.size(), 1u);
  EXPECT_EQ(m.Ranges[0].Length, 2u);
}

// The level lies in the room the message leaves at its end: whatever is
// assigned to the message, built in its place or swapped with it leaves
// the level as it was.
TEST(DiagnosticTest, KeepsItsLevelWhateverHappensToItsMessage) {
  Diagnostic d("check", messageWith("first", 7), {}, Diagnostic::Error, "build");
  EXPECT_EQ(d.DiagnosticLevel, Diagnostic::Error);
  expectMessage(d.MainMessage, "first", 7);

  DiagnosticMessage copied = messageWith("copied", 11);
  d.MainMessage = copied;
  EXPECT_EQ(d.DiagnosticLevel, Diagnostic::Error);
  expectMessage(d.MainMessage, "copied", 11);

  d.MainMessage = messageWith("moved", 13);
  EXPECT_EQ(d.DiagnosticLevel, Diagnostic::Error);
  expectMessage(d.MainMessage, "moved", 13);

  d.MainMessage.FileOffset = UINT32_MAX;
  EXPECT_EQ(d.DiagnosticLevel, Diagnostic::Error);
  d.MainMessage = DiagnosticMessage();
  EXPECT_EQ(d.DiagnosticLevel, Diagnostic::Error);
  EXPECT_EQ(d.MainMessage.FileOffset, 0u);

  Diagnostic other("other", messageWith("other", 17), {}, Diagnostic::Remark, "build");
  d.MainMessage = messageWith("mine", 19);
  std::swap(d.MainMessage, other.MainMessage);
  EXPECT_EQ(d.DiagnosticLevel, Diagnostic::Error);
  EXPECT_EQ(other.DiagnosticLevel, Diagnostic::Remark);
  expectMessage(d.MainMessage, "other", 17);
  expectMessage(other.MainMessage, "mine", 19);

  // Whole diagnostics copied, moved and relocated by a growing list.
  std::vector<Diagnostic> list;
  for (uint32_t i = 0; i < 100; ++i) {
    Diagnostic::Level level = i % 2 ? Diagnostic::Warning : Diagnostic::Error;
    list.emplace_back("check", messageWith("m", i),
                      voln::SmallVector<DiagnosticMessage, 1>(), level, "build");
  }
  std::vector<Diagnostic> copies = list;
  for (uint32_t i = 0; i < 100; ++i) {
    for (const Diagnostic* one : {&list[i], &copies[i]}) {
      EXPECT_EQ(one->DiagnosticLevel,
                i % 2 ? Diagnostic::Warning : Diagnostic::Error)
          << i;
      expectMessage(one->MainMessage, "m", i);
    }
  }
}

// A run holds hundreds of thousands of diagnostics: the usual one (a fix in
// one file, no notes) takes no more than this, its fix included.
TEST(DiagnosticTest, TakesAHundredAndFourBytesAtMost) {
  EXPECT_LE(sizeof(Diagnostic), 104u);
}

}  // namespace
}  // namespace quarn::tooling
