/*
 * Checks on real /dev/null descriptors that an owner closes what it holds on destruction, move
 * assignment or close(), but not after release().
 */
#include "platform/voln/file_descriptor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

using voln::sys::FileDescriptor;

// F_GETFD only reads flags: it fails on a closed number and leaves an open one unchanged.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int openNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(FileDescriptorTest, OwnsExactlyOneDescriptorAtATime) {
  int raw = openNull();
  ASSERT_GE(raw, 0);
  {
    FileDescriptor first(raw);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), raw);
    int other = openNull();
    FileDescriptor third(other);
    third = std::move(second);  // closes `other`
    EXPECT_FALSE(isOpen(other));
    EXPECT_TRUE(isOpen(raw));
  }
  // Both earlier owners were moved from, so third alone closed raw at the end of the block.
  EXPECT_FALSE(isOpen(raw));

  int kept = openNull();
  { EXPECT_EQ(FileDescriptor(kept).release(), kept); }
  // The temporary owner is already destroyed here; release() left closing to the test.
  EXPECT_TRUE(isOpen(kept));
  ::close(kept);
  FileDescriptor failed(-1);
  EXPECT_FALSE(failed.valid());
}

TEST(FileDescriptorTest, CloseReportsItsOutcomeOnce) {
  FileDescriptor fd(openNull());
  int raw = fd.get();
  EXPECT_EQ(fd.close(), 0);
  EXPECT_FALSE(isOpen(raw));
  EXPECT_EQ(fd.close(), 0);  // nothing left to close
  // A descriptor closed behind the owner's back shows as a failed close.
  FileDescriptor stale(openNull());
  ::close(stale.get());
  // Cleared so that the EBADF below comes from this close.
  errno = 0;
  EXPECT_EQ(stale.close(), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
