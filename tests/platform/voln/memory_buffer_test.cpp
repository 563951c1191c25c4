#include "platform/voln/memory_buffer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
    std::string path = dir.write(std::string("f").append(std::to_string(i)), contents[i]);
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
    voln::ErrorOr<voln::OpenedFile> opened = voln::openRegularFile(dirFd, c.name);
    if (!c.error) {
      ASSERT_TRUE(read && readAt && whole && opened);
      EXPECT_EQ(*readAt, "x");
      EXPECT_EQ(opened->Version, reader.lastVersion());
      continue;
    }
    ASSERT_FALSE(read || readAt || whole || opened);
    EXPECT_EQ(read.getError().value(), c.error);
    EXPECT_EQ(readAt.getError().value(), c.error);
    EXPECT_EQ(whole.getError().value(), c.error);
    EXPECT_EQ(opened.getError().value(), c.error);
  }
  ::close(dirFd);
}

// A file opened once is read in parts, then the rest, then again from its
// start; a read again after a change sees the new version.
TEST(FileReaderTest, ReadsAnOpenedFileInPartsAndAgain) {
  TempDir dir;
  std::string path = dir.write("f", "0123456789");
  voln::ErrorOr<voln::OpenedFile> opened = voln::openRegularFile(AT_FDCWD, path.c_str());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->Version.Size, 10);
  char part[4];
  voln::ErrorOr<size_t> got = voln::readUpTo(opened->Fd.get(), part, sizeof part);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string_view(part, *got), "0123");
  voln::FileReader reader;
  voln::ErrorOr<std::string_view> rest = reader.readRest(*opened);
  ASSERT_TRUE(rest);
  EXPECT_EQ(*rest, "456789");
  EXPECT_EQ(reader.lastVersion(), opened->Version);
  got = voln::readUpTo(opened->Fd.get(), part, sizeof part);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 0u);  // at the end

  dir.write("f", "01234567890");  // the same file, rewritten
  ASSERT_EQ(::lseek(opened->Fd.get(), 0, SEEK_SET), 0);
  voln::ErrorOr<std::string_view> again = reader.readFrom(opened->Fd.get());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "01234567890");
  EXPECT_EQ(reader.lastVersion().Size, 11);
  EXPECT_NE(reader.lastVersion(), opened->Version);
}

// An open file is read from where its descriptor stands, and the
// descriptor stays open; kinds other than regular files are refused.
TEST(MemoryBufferTest, ReadsAnOpenFileAndLeavesItOpen) {
  TempDir dir;
  std::string path = dir.write("f", "header:body");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 7, SEEK_SET), 7);
  auto rest = voln::MemoryBuffer::getOpenFile(fd, "shown name");
  ASSERT_TRUE(static_cast<bool>(rest)) << rest.getError().message();
  EXPECT_EQ((*rest)->getBuffer(), "body");
  EXPECT_EQ((*rest)->getBufferStart()[4], '\0');
  EXPECT_EQ((*rest)->getBufferIdentifier(), "shown name");
  EXPECT_NE(::fcntl(fd, F_GETFD), -1);
  ::close(fd);

  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  int fifo = ::open(dir.file("fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  auto refused = voln::MemoryBuffer::getOpenFile(fifo, "fifo");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.getError().value(), EINVAL);
  ::close(fifo);
}

#if !defined(__SANITIZE_ADDRESS__)
// A file larger than the memory the process may have is an ENOMEM error of
// its read, not the end of the process. Checked in a child whose address
// space is capped; the file is sparse, so it costs no disk.
TEST(MemoryBufferTest, FileLargerThanMemoryIsAnErrorOfItsRead) {
  TempDir dir;
  std::string path = dir.write("huge", "");
  ASSERT_EQ(::truncate(path.c_str(), off_t{8} << 30), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{off_t{2} << 30, off_t{2} << 30};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(10);
    voln::FileReader reader;
    voln::ErrorOr<std::string_view> read = reader.read(path);
    if (read) ::_exit(11);
    if (read.getError().value() != ENOMEM) ::_exit(12);
    auto whole = voln::MemoryBuffer::getFile(path);
    if (whole) ::_exit(13);
    if (whole.getError().value() != ENOMEM) ::_exit(14);
    // The reader still works for files that fit.
    voln::ErrorOr<std::string_view> small = reader.read(dir.write("small", "ok"));
    ::_exit(small && *small == "ok" ? 0 : 15);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
