#include "platform/voln/memory_buffer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace {

using patchfold::testing::TempDir;

// One reader over files of decreasing and increasing size: each read shows
// exactly its own file, NUL-terminated, whatever the previous one left in
// the buffer; getFile gives the same bytes.
TEST(FileReaderTest, EachReadHoldsExactlyItsFile) {
  TempDir dir;
  const std::string contents[] = {
      std::string(300000, 'a') + "end", "short\n", "", std::string(1, '\0'),
      std::string(700000, 'b'), "x"};
  voln::FileReader reader;
  for (size_t i = 0; i < std::size(contents); ++i) {
    SCOPED_TRACE(i);
    std::string path = dir.write("f" + std::to_string(i), contents[i]);
    voln::ErrorOr<std::string_view> read = reader.read(path);
    ASSERT_TRUE(static_cast<bool>(read)) << read.getError().message();
    EXPECT_EQ(*read, contents[i]);
    EXPECT_EQ(read->data()[read->size()], '\0');

    auto whole = voln::MemoryBuffer::getFile(path);
    ASSERT_TRUE(static_cast<bool>(whole));
    EXPECT_EQ((*whole)->getBuffer(), contents[i]);
    EXPECT_EQ((*whole)->getBufferStart()[contents[i].size()], '\0');
    EXPECT_EQ((*whole)->getBufferIdentifier(), path);
  }
}

// Relative to a directory's descriptor, only the name is resolved: the same
// file is read, the same kinds are refused.
TEST(FileReaderTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
  TempDir dir;
  dir.write("sub/f", "x");
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  int dirFd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirFd, 0);
  struct Case {
    const char* name;
    int error;
  };
  for (const Case& c : {Case{"sub", EISDIR}, Case{"fifo", EINVAL},
                        Case{"missing", ENOENT}, Case{"sub/f", 0}}) {
    SCOPED_TRACE(c.name);
    voln::FileReader reader;
    voln::ErrorOr<std::string_view> read = reader.read(dir.file(c.name));
    voln::ErrorOr<std::string_view> readAt = reader.readAt(dirFd, c.name);
    auto whole = voln::MemoryBuffer::getFile(dir.file(c.name));
    if (!c.error) {
      ASSERT_TRUE(read && readAt && whole);
      EXPECT_EQ(*readAt, "x");
      continue;
    }
    ASSERT_FALSE(read || readAt || whole);
    EXPECT_EQ(read.getError().value(), c.error);
    EXPECT_EQ(readAt.getError().value(), c.error);
    EXPECT_EQ(whole.getError().value(), c.error);
  }
  ::close(dirFd);
}

}  // namespace
