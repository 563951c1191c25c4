// The worked example documents, one of each kind, as an analyser writes
// them: the decoding tests of the reader, of the records and of the binary
// all start from these texts. Their paths lie below /home/dev/shop, which a
// test may replace by a real directory.
#ifndef PATCHFOLD_TESTS_SUPPORT_EXAMPLE_DOCUMENTS_H
#define PATCHFOLD_TESTS_SUPPORT_EXAMPLE_DOCUMENTS_H

namespace patchfold::testing {

// Replaces "count" (5 bytes) at 207 of src/cart.cpp by "total", and removes
// 3 bytes at 310 of include/cart.h.
inline constexpr char kReplacementsExample[] = R"(---
MainSourceFile: /home/dev/shop/src/cart.cpp
Replacements:
  - FilePath: /home/dev/shop/src/cart.cpp
    Offset: 207
    Length: 5
    ReplacementText: total
  - FilePath: /home/dev/shop/include/cart.h
    Offset: 310
    Length: 3
    ReplacementText: ''
...
)";

// Two diagnostics. The first (an error, with a build directory) renames n
// at 207 and 388 of src/cart.cpp, has a range and a note without a fix; the
// second (a warning, no build directory) removes byte 96 of the relative
// path src/cart.cpp.
inline constexpr char kDiagnosticsExample[] = R"(---
MainSourceFile: /home/dev/shop/src/cart.cpp
Diagnostics:
  - DiagnosticName: naming-short-identifier
    DiagnosticMessage:
      Message: 'identifier n is too short'
      FilePath: /home/dev/shop/src/cart.cpp
      FileOffset: 207
      Replacements:
        - FilePath: /home/dev/shop/src/cart.cpp
          Offset: 207
          Length: 1
          ReplacementText: count
        - FilePath: /home/dev/shop/src/cart.cpp
          Offset: 388
          Length: 1
          ReplacementText: count
      Ranges:
        - FilePath: /home/dev/shop/src/cart.cpp
          FileOffset: 207
          Length: 1
    Notes:
      - Message: 'previous use is here'
        FilePath: /home/dev/shop/include/cart.h
        FileOffset: 310
        Replacements: []
    Level: Error
    BuildDirectory: /home/dev/shop/build
  - DiagnosticName: layout-trailing-space
    DiagnosticMessage:
      Message: 'trailing space'
      Replacements:
        - FilePath: src/cart.cpp
          Offset: 96
          Length: 1
          ReplacementText: ''
...
)";

}  // namespace patchfold::testing

#endif  // PATCHFOLD_TESTS_SUPPORT_EXAMPLE_DOCUMENTS_H
