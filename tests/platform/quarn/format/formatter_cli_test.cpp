// The formatter as users meet it: patchfold -format over a tree of files and
// description files, with the style named, inline, or from a style file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Offset and Length count bytes in the text before any edit is applied. Length 0 inserts.
struct Edit {
  unsigned Offset;
  unsigned Length;
  std::string Text;
};

// Builds a YAML double-quoted scalar. A raw line break inside one would be folded, so it is
// written as backslash and n; quotes and backslashes get a backslash in front. Other control
// characters pass through unchanged.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Gives each test its own directory tree, with fixes for the description file and config for a
// style file. A test calls run() with source, edits and options, and compares the text that comes
// back.
class FormatRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests running at the same time out of each other's
    // files.
    root_ = fs::temp_directory_path() /
            ("quarn_format_cli_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id and test name may have left.
    fs::remove_all(root_);
    fs::create_directories(root_ / "fixes");
    fs::create_directories(root_ / "config");
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const fs::path& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the command starts. Binary mode leaves line ends alone.
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }

  // Writes `code` to src/a.cpp, describes `edits` to it, runs patchfold with
  // `options`, and returns the file's new content.
  std::string run(const std::string& code, const std::vector<Edit>& edits,
                  const std::vector<std::string>& options) {
    // The source lies directly under root_, beside fixes and config, and is written anew on each
    // call, so a test can run the same edits twice.
    fs::path file = root_ / "a.cpp";
    write(file, code);
    std::string doc = "---\nMainSourceFile: a.cpp\nReplacements:\n";
    for (const Edit& e : edits) {
      doc += "  - FilePath: " + quoted(file.string()) + "\n";
      doc += "    Offset: " + std::to_string(e.Offset) + "\n";
      doc += "    Length: " + std::to_string(e.Length) + "\n";
      doc += "    ReplacementText: " + quoted(e.Text) + "\n";
    }
    doc += "...\n";
    write(root_ / "fixes" / "a.yaml", doc);
    // Single quotes let an option with spaces and braces, such as an inline style, reach the
    // program as one argument. An option must not contain a single quote itself.
    std::string command = std::string("'") + PATCHFOLD_BINARY + "'";
    for (const std::string& option : options) command += " '" + option + "'";
    command += " '" + (root_ / "fixes").string() + "' 2>'" +
               (root_ / "err.txt").string() + "'";
    int status = std::system(command.c_str());
    // An EXPECT, because gtest's ASSERT macros need a function returning void. A failed command
    // shows its error output, and the test goes on to compare the text.
    EXPECT_EQ(status, 0) << read(root_ / "err.txt");
    return read(file);
  }

  fs::path root_;
};

TEST_F(FormatRun, StyleFileFromStyleConfigDirectory) {
  // The source indents by 2, so the 4 columns per level in the result show that this file was
  // read.
  write(root_ / "config" / ".quarn-format",
        "BasedOnStyle: VOLN\nIndentWidth: 4\n");
  std::string code = "void f() {\n  if (x)\n    g();\n}\n";
  // Braces around the body: " {" after the condition, "}" after the call.
  std::vector<Edit> edits = {{static_cast<unsigned>(code.find(")\n")) + 1, 0, " {"},
                             {static_cast<unsigned>(code.find("g();")) + 4, 0, "}"}};
  EXPECT_EQ(run(code, edits,
                {"-format", "-style=file",
                 "-style-config=" + (root_ / "config").string()}),
            "void f() {\n    if (x) {\n        g();\n    }\n}\n");
}

TEST_F(FormatRun, InlineStyle) {
  // Google keeps the pointer side the file mostly uses; Chromium does not.
  std::string code = "int *make();\nint *p = make();\n";
  // The rename touches just the second line, so the first declaration keeps its pointer side in
  // both runs.
  std::vector<Edit> edits = {{static_cast<unsigned>(code.find("p =")), 1, "q"}};
  EXPECT_EQ(run(code, edits, {"-format", "-style={BasedOnStyle: Chromium}"}),
            "int *make();\nint* q = make();\n");
  EXPECT_EQ(run(code, edits,
                {"-format", "-style={BasedOnStyle: Google, IndentWidth: 4}"}),
            "int *make();\nint *q = make();\n");
}

TEST_F(FormatRun, InsertedIncludeGoesIntoSortedPlace) {
  std::string code = "#include <map>\n#include <vector>\n\nint x;\n";
  // Inserted above map, the header must end up between map and vector.
  std::vector<Edit> edits = {{0, 0, "#include <string>\n"}};
  EXPECT_EQ(run(code, edits, {"-format"}),
            "#include <map>\n#include <string>\n#include <vector>\n\nint x;\n");
}

// Renames that push a one-line body past the column limit: the body is laid
// out as a block; lines the change did not touch keep their braces.
TEST_F(FormatRun, RenameThatNoLongerFitsExpandsTheBody) {
  std::string code =
      "int g(int first, int second) { return first + second; }\n"
      "void h() {\n  if (ready) return result;\n}\n";
  const std::string first = "first_operand_with_a_much_longer_name_than_before";
  const std::string result =
      "the_result_of_the_computation_under_its_new_and_much_longer_name";
  // Searching for "first +" passes over the parameter, which is followed by a comma. With the new
  // names the lines would be 99 and 85 columns long, past the limit of 80.
  std::vector<Edit> edits = {
      {static_cast<unsigned>(code.find("first +")), 5, first},
      {static_cast<unsigned>(code.find("result")), 6, result}};
  EXPECT_EQ(run(code, edits, {"-format"}),
            "int g(int first, int second) {\n  return " + first +
                " + second;\n}\nvoid h() {\n  if (ready)\n    return " +
                result + ";\n}\n");
  // The brace of g moves to its own line in this style, while that of h, on an unchanged line,
  // stays where it was.
  EXPECT_EQ(run(code, edits,
                {"-format", "-style={BasedOnStyle: Microsoft, ColumnLimit: 80}"}),
            "int g(int first, int second)\n{\n    return " + first +
                " + second;\n}\nvoid h() {\n    if (ready)\n        return " +
                result + ";\n}\n");
}

TEST_F(FormatRun, WithoutFormatTheChangeStaysAsApplied) {
  std::string code = "int  a ;\n";
  // Offset 5 is the name after two spaces; without -format the odd spacing around it has to
  // survive.
  std::vector<Edit> edits = {{5, 1, "b"}};
  EXPECT_EQ(run(code, edits, {}), "int  b ;\n");
}

}  // namespace
