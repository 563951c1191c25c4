// Diagnostics with their messages, notes, ranges and fixes.
#ifndef QUARN_DIAGNOSTIC_H
#define QUARN_DIAGNOSTIC_H

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/quarn/replacement.h"
#include "platform/voln/containers.h"
#include "platform/voln/run_string.h"

namespace quarn::tooling {

struct FileByteRange {
  voln::RunString FilePath;
  uint32_t FileOffset = 0;
  uint32_t Length = 0;
};

// A message's fix: per file path exactly as the replacements spell it.
using FixMap = voln::StringMap<Replacements, voln::RunString>;

// A run holds hundreds of thousands of these: the offset comes last, so
// that a diagnostic can keep its level in the four bytes after it.
struct DiagnosticMessage {
  DiagnosticMessage() = default;
  explicit DiagnosticMessage(std::string_view message) : Message(message) {}

  voln::RunString Message;
  voln::RunString FilePath;
  FixMap FixesByFile;
  voln::SmallVector<FileByteRange, 1> Ranges;
  uint32_t FileOffset = 0;
};

struct Diagnostic {
  enum Level : int32_t { Remark = 2, Warning = 3, Error = 4 };

  Diagnostic() = default;
  Diagnostic(std::string_view diagnosticName, DiagnosticMessage mainMessage,
             voln::SmallVector<DiagnosticMessage, 1> notes,
             Level diagnosticLevel, std::string_view buildDirectory)
      : DiagnosticName(diagnosticName),
        MainMessage(std::move(mainMessage)),
        DiagnosticLevel(diagnosticLevel),
        Notes(std::move(notes)),
        BuildDirectory(buildDirectory) {}

  voln::RunString DiagnosticName;
  // The level takes the room the message leaves at its end.
  [[no_unique_address]] DiagnosticMessage MainMessage;
  Level DiagnosticLevel = Warning;
  voln::SmallVector<DiagnosticMessage, 1> Notes;
  voln::RunString BuildDirectory;
};

// The main message's fix when it has at least one entry, otherwise the first
// note's non-empty fix, otherwise none.
const FixMap* selectFirstFix(const Diagnostic& d);

}  // namespace quarn::tooling

#endif  // QUARN_DIAGNOSTIC_H
