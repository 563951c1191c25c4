#include "applying/write.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/deep_paths.h"
#include "tests/support/temp_dir.h"

namespace {

using patchfold::testing::readFile;
using patchfold::testing::TempDir;

struct stat statOf(const std::string& path, bool follow = true) {
  struct stat info {};
  EXPECT_EQ(follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info), 0)
      << path;
  return info;
}

size_t entriesIn(const std::string& dir) {
  size_t count = 0;
  DIR* handle = ::opendir(dir.c_str());
  while (struct dirent* entry = ::readdir(handle))
    if (entry->d_name[0] != '.' || entry->d_name[1] > '.') ++count;
  ::closedir(handle);
  return count;
}

// Opens and writes `path` as the driver does; the error text, or "".
std::string written(const std::string& path, std::string_view content) {
  voln::Expected<patchfold::TargetFile> target = patchfold::openTargetFile(path);
  if (!target) return voln::toString(target.takeError());
  voln::Error e = patchfold::writeFileContent(*target, content);
  return e ? voln::toString(std::move(e)) : "";
}

TEST(WriteFileContentTest, ReplacesTheFileAndKeepsItsPermissions) {
  TempDir dir;
  std::string path = dir.write("a.cpp", "old content\n");
  ASSERT_EQ(::chmod(path.c_str(), 0751), 0);
  ino_t before = statOf(path).st_ino;
  EXPECT_EQ(written(path, std::string("new\0content", 11)), "");
  EXPECT_EQ(readFile(path), std::string("new\0content", 11));
  EXPECT_EQ(statOf(path).st_mode & 07777, 0751u);
  EXPECT_NE(statOf(path).st_ino, before);  // renamed into place
  EXPECT_EQ(entriesIn(dir.path()), 1u);    // no temporary file left behind
}

TEST(WriteFileContentTest, WritesThroughASymbolicLink) {
  TempDir dir;
  std::string target = dir.write("real/a.h", "old");
  std::string link = dir.file("a.h");
  ASSERT_EQ(::symlink("real/a.h", link.c_str()), 0);
  EXPECT_EQ(written(link, "new"), "");
  EXPECT_TRUE(S_ISLNK(statOf(link, false).st_mode));
  EXPECT_EQ(readFile(target), "new");
  EXPECT_EQ(entriesIn(dir.path()), 2u);
}

// However the name reaches the file, the file is replaced in the directory
// that really holds it, and every link on the way stays a link.
TEST(WriteFileContentTest, ReplacesTheFileWhereverItsNameLeads) {
  struct Case {
    const char* what;
    const char* name;  // relative to the test directory
  } cases[] = {
      {"plain", "real/a.h"},
      {"a linked directory", "dirlink/a.h"},
      {"a link to a linked directory", "dirlink2/a.h"},
      {"a linked file in a linked directory", "dirlink/filelink.h"},
      {"doubled and dotted separators", "real//./a.h"},
      {"a climb back up", "real/../real/a.h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string target = dir.write("real/a.h", "old");
    ASSERT_EQ(::symlink("real", dir.file("dirlink").c_str()), 0);
    ASSERT_EQ(::symlink("dirlink", dir.file("dirlink2").c_str()), 0);
    ASSERT_EQ(::symlink("a.h", dir.file("real/filelink.h").c_str()), 0);
    ino_t before = statOf(target).st_ino;
    EXPECT_EQ(written(dir.path() + "/" + c.name, "new"), "");
    EXPECT_EQ(readFile(target), "new");
    EXPECT_NE(statOf(target).st_ino, before);  // renamed into place
    for (const char* link : {"dirlink", "dirlink2", "real/filelink.h"})
      EXPECT_TRUE(S_ISLNK(statOf(dir.file(link), false).st_mode)) << link;
    EXPECT_EQ(entriesIn(dir.file("real")), 2u);  // no temporary file left behind
  }
}

TEST(WriteFileContentTest, HardLinkedFileIsRewrittenInPlace) {
  TempDir dir;
  std::string path = dir.write("a.cpp", "a much longer old content");
  std::string other = dir.file("b.cpp");
  ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
  EXPECT_EQ(written(path, "short"), "");
  EXPECT_EQ(readFile(other), "short");
  EXPECT_EQ(statOf(path).st_ino, statOf(other).st_ino);
}

TEST(WriteFileContentTest, DirectoryWithoutWritePermissionIsWrittenInPlace) {
  TempDir dir;
  std::string path = dir.write("sub/a.cpp", "old");
  if (!patchfold::testing::makeUnwritable(dir.file("sub")))
    GTEST_SKIP() << "cannot make a directory unwritable here";
  EXPECT_EQ(written(path, "new"), "");
  EXPECT_EQ(readFile(path), "new");
}

TEST(WriteFileContentTest, UnopenableTargetsAreReportedAndLeftAlone) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo.h").c_str(), 0600), 0);
  EXPECT_EQ(written(dir.file("missing.h"), "x"),
            "Could not open " + dir.file("missing.h") + " for writing");
  EXPECT_EQ(readFile(dir.file("missing.h")), "<missing>");
  // A FIFO without a reader must neither block nor be replaced.
  EXPECT_EQ(written(dir.file("fifo.h"), "x"),
            "Could not open " + dir.file("fifo.h") + " for writing");
  EXPECT_TRUE(S_ISFIFO(statOf(dir.file("fifo.h")).st_mode));
  std::string readOnly = dir.write("ro.h", "keep");
  if (patchfold::testing::makeUnwritable(readOnly)) {
    EXPECT_EQ(written(readOnly, "x"), "Could not open " + readOnly + " for writing");
    EXPECT_EQ(readFile(readOnly), "keep");
  }
}

// Changing the owner clears setuid and setgid; the mode is set after it.
TEST(WriteFileContentTest, KeepsSetuidAndSetgidBits) {
  TempDir dir;
  for (mode_t mode : {04755u, 02750u, 06711u, 01644u}) {
    SCOPED_TRACE(mode);
    std::string path = dir.write("tool" + std::to_string(mode), "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    EXPECT_EQ(written(path, "new"), "");
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(statOf(path).st_mode & 07777, mode);
  }
}

// The new file is created with the target's bits as far as the umask lets
// them through; whatever the umask took away is set afterwards. Two targets
// of one directory through one set of directories: the first one's new file
// is made readable by this user alone, the second's (its owner now known)
// with the target's bits.
TEST(WriteFileContentTest, KeepsTheModeWhateverTheUmask) {
  struct Case {
    mode_t umask;
    mode_t mode;
  } cases[] = {{022, 0644}, {077, 0644}, {077, 0600}, {0777, 0755}, {022, 0666},
               {0, 0640}, {027, 04750}, {0, 0777}, {0, 06777}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.umask) + " " + std::to_string(c.mode));
    TempDir dir;
    std::string first = dir.write("a.cpp", "old");
    std::string second = dir.write("b.cpp", "old");
    patchfold::TargetDirectories directories;
    for (const std::string& path : {first, second}) {
      SCOPED_TRACE(path);
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
      voln::Expected<patchfold::TargetFile> target =
          patchfold::openTargetFile(path, &directories);
      ASSERT_TRUE(static_cast<bool>(target)) << voln::toString(target.takeError());
      mode_t saved = ::umask(c.umask);
      voln::Error e = patchfold::writeFileContent(*target, "new");
      ::umask(saved);
      EXPECT_FALSE(static_cast<bool>(e)) << voln::toString(std::move(e));
      EXPECT_EQ(readFile(path), "new");
      EXPECT_EQ(statOf(path).st_mode & 07777, c.mode);
    }
    EXPECT_EQ(entriesIn(dir.path()), 2u);
  }
}

// Targets of several owners in one directory, written one after another
// through one set of directories (as a run writes them): each keeps its own
// owner, group and mode, however the one before it was made.
TEST(WriteFileContentTest, TargetsInOneDirectoryKeepTheirOwnOwners) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
  struct Case {
    const char* name;
    uid_t uid;
    gid_t gid;
    mode_t mode;
  } cases[] = {{"a.h", 0, 0, 0644},         {"b.h", 65534, 65534, 0640},
               {"c.h", 65534, 65534, 0644}, {"d.h", 0, 65534, 0660},
               {"e.h", 0, 0, 04755},        {"f.h", 65534, 0, 0600}};
  TempDir dir;
  for (const Case& c : cases) {
    std::string path = dir.write(c.name, "old");
    ASSERT_EQ(::chown(path.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
  }
  patchfold::TargetDirectories directories;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    voln::Expected<patchfold::TargetFile> target =
        patchfold::openTargetFile(path, &directories);
    ASSERT_TRUE(static_cast<bool>(target)) << voln::toString(target.takeError());
    ino_t before = statOf(path).st_ino;
    voln::Error e = patchfold::writeFileContent(*target, "new");
    EXPECT_FALSE(static_cast<bool>(e)) << voln::toString(std::move(e));
    EXPECT_EQ(readFile(path), "new");
    struct stat info = statOf(path);
    EXPECT_EQ(info.st_uid, c.uid);
    EXPECT_EQ(info.st_gid, c.gid);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_NE(info.st_ino, before);  // replaced, not rewritten in place
  }
  EXPECT_EQ(entriesIn(dir.path()), std::size(cases));
}

// The same on several threads at once, each writing targets of one shared
// directory whose owners alternate, so that the guess at the next new file's
// owner keeps changing under the threads that read it.
TEST(WriteFileContentTest, TargetsOfSeveralOwnersWrittenOnSeveralThreads) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
  struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
  } owners[] = {{0, 0, 0644}, {65534, 65534, 0640}, {0, 65534, 0660}, {65534, 0, 04755}};
  const int kThreads = 6;
  const int kPerThread = 40;
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < kThreads * kPerThread; ++i) {
    const Owner& owner = owners[i % std::size(owners)];
    std::string path = dir.write("t" + std::to_string(i) + ".h", "old");
    ASSERT_EQ(::chown(path.c_str(), owner.uid, owner.gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), owner.mode), 0);
    paths.push_back(path);
  }
  patchfold::TargetDirectories directories;
  std::vector<std::string> errors(paths.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (size_t i = t; i < paths.size(); i += kThreads) {
        voln::Expected<patchfold::TargetFile> target =
            patchfold::openTargetFile(paths[i], &directories);
        if (!target) {
          errors[i] = voln::toString(target.takeError());
          continue;
        }
        if (voln::Error e = patchfold::writeFileContent(*target, "new"))
          errors[i] = voln::toString(std::move(e));
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const Owner& owner = owners[i % std::size(owners)];
    EXPECT_EQ(errors[i], "");
    EXPECT_EQ(readFile(paths[i]), "new");
    struct stat info = statOf(paths[i]);
    EXPECT_EQ(info.st_uid, owner.uid);
    EXPECT_EQ(info.st_gid, owner.gid);
    EXPECT_EQ(info.st_mode & 07777, owner.mode);
  }
  EXPECT_EQ(entriesIn(dir.path()), paths.size());
}

// A new file in a set-group-ID directory takes the directory's group; a
// target of another group keeps its own. That holds also when the directory
// becomes set-group-ID in the middle of the run, after a file made there
// had the target's group.
TEST(WriteFileContentTest, SetGroupIdDirectoryKeepsTheTargetsGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a directory to another group needs root";
  TempDir dir;
  std::string sub = dir.file("sub");
  std::string first = dir.write("sub/a.h", "old");
  std::string second = dir.write("sub/b.h", "old");
  std::string third = dir.write("sub/c.h", "old");
  for (const std::string& path : {first, second, third}) {
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  }
  ASSERT_EQ(::chown(third.c_str(), 0, 65534), 0);
  patchfold::TargetDirectories directories;
  auto write = [&](const std::string& path) {
    voln::Expected<patchfold::TargetFile> target =
        patchfold::openTargetFile(path, &directories);
    if (!target) return voln::toString(target.takeError());
    voln::Error e = patchfold::writeFileContent(*target, "new");
    return e ? voln::toString(std::move(e)) : std::string();
  };
  EXPECT_EQ(write(first), "");
  ASSERT_EQ(::chown(sub.c_str(), 0, 65534), 0);
  ASSERT_EQ(::chmod(sub.c_str(), 02775), 0);
  EXPECT_EQ(write(second), "");
  EXPECT_EQ(write(third), "");
  for (const std::string& path : {first, second, third}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(statOf(path).st_uid, 0u);
    EXPECT_EQ(statOf(path).st_gid, path == third ? 65534u : 0u);
    EXPECT_EQ(statOf(path).st_mode & 07777, 0664u);
  }
  EXPECT_EQ(entriesIn(sub), 3u);
}

// The directories opened for earlier targets are shared by later ones: a
// directory replaced in between (moved away, another made in its place)
// must not take the later target's new content, which goes where that
// target was read.
TEST(WriteFileContentTest, ADirectoryReplacedBetweenTwoTargetsIsNotWrittenTo) {
  TempDir dir;
  std::string first = dir.write("sub/a.h", "old a");
  patchfold::TargetDirectories directories;
  auto write = [&](const std::string& path, std::string_view content) {
    voln::Expected<patchfold::TargetFile> target =
        patchfold::openTargetFile(path, &directories);
    if (!target) return voln::toString(target.takeError());
    voln::Error e = patchfold::writeFileContent(*target, content);
    return e ? voln::toString(std::move(e)) : std::string();
  };
  EXPECT_EQ(write(first, "new a"), "");
  ASSERT_EQ(::rename(dir.file("sub").c_str(), dir.file("moved").c_str()), 0);
  dir.write("moved/b.h", "stale b");
  std::string second = dir.write("sub/b.h", "old b");
  EXPECT_EQ(write(second, "new b"), "");
  EXPECT_EQ(readFile(second), "new b");
  EXPECT_EQ(readFile(dir.file("moved/b.h")), "stale b");
  EXPECT_EQ(readFile(dir.file("moved/a.h")), "new a");
  EXPECT_EQ(entriesIn(dir.file("sub")), 1u);
  EXPECT_EQ(entriesIn(dir.file("moved")), 2u);
}

// A run whose targets lie in more directories than the process may hold
// open at once: the directories kept open for later targets must leave room
// for the targets' own descriptors, and each target is still replaced by a
// rename.
TEST(WriteFileContentTest, TargetsInMoreDirectoriesThanDescriptorsAreAllWritten) {
  TempDir dir;
  const int kDirectories = 300;
  std::vector<std::string> paths;
  for (int i = 0; i < kDirectories; ++i)
    paths.push_back(dir.write("d" + std::to_string(i) + "/a.h", "old"));
  patchfold::testing::DescriptorLimit limit(64);
  patchfold::TargetDirectories directories;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ino_t before = statOf(path).st_ino;
    voln::Expected<patchfold::TargetFile> target =
        patchfold::openTargetFile(path, &directories);
    ASSERT_TRUE(static_cast<bool>(target)) << voln::toString(target.takeError());
    voln::Error e = patchfold::writeFileContent(*target, "new");
    ASSERT_FALSE(static_cast<bool>(e)) << voln::toString(std::move(e));
    EXPECT_EQ(readFile(path), "new");
    EXPECT_NE(statOf(path).st_ino, before);  // replaced, not rewritten in place
  }
}

// The temporary name must fit the name limit however long the target's
// name; the file is then still replaced by a rename (a new inode), never
// rewritten in place.
TEST(WriteFileContentTest, LongNamesAreReplacedByARenameToo) {
  std::string twoByte;
  for (int i = 0; i < 127; ++i) twoByte += "\xc3\xa9";
  const std::string names[] = {std::string(200, 'a'), std::string(237, 'b'),
                               std::string(238, 'c'), std::string(250, 'd'),
                               std::string(255, 'e'), "f" + twoByte};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    TempDir dir;
    std::string path = dir.write(name, "old");
    ino_t before = statOf(path).st_ino;
    EXPECT_EQ(written(path, "new"), "");
    EXPECT_EQ(readFile(path), "new");
    EXPECT_NE(statOf(path).st_ino, before);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
  }
}

// Something else changes the target between its read and its write. Nothing
// may be written to it, nor through a link swapped in to a file elsewhere,
// and no temporary file may stay.
struct Meddling {
  const char* what;
  bool hardLinked;  // rewritten in place rather than replaced
  std::function<void(const TempDir&, const std::string& target)> act;
  const char* leftAs;  // the target's content afterwards
};

void appendTo(const std::string& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

TEST(WriteFileContentTest, TargetChangedAfterItsReadIsNotWritten) {
  const Meddling cases[] = {
      {"appended to", false,
       [](const TempDir&, const std::string& target) { appendTo(target, "+more"); },
       "old content+more"},
      {"appended to, linked", true,
       [](const TempDir&, const std::string& target) { appendTo(target, "+more"); },
       "old content+more"},
      {"rewritten at the same size", false,
       [](const TempDir&, const std::string& target) {
         int fd = ::open(target.c_str(), O_WRONLY);
         ASSERT_EQ(::pwrite(fd, "NEW", 3, 0), 3);
         ::close(fd);
       },
       "NEW content"},
      {"replaced by another file", false,
       [](const TempDir& dir, const std::string& target) {
         std::string other = dir.write("sub/other", "another file");
         ASSERT_EQ(::rename(other.c_str(), target.c_str()), 0);
       },
       "another file"},
      {"replaced by a link to a file elsewhere", false,
       [](const TempDir& dir, const std::string& target) {
         ASSERT_EQ(::unlink(target.c_str()), 0);
         ASSERT_EQ(::symlink(dir.file("victim").c_str(), target.c_str()), 0);
       },
       "victim"},
      {"its directory swapped for a link", false,
       [](const TempDir& dir, const std::string&) {
         ASSERT_EQ(::rename(dir.file("sub").c_str(), dir.file("moved").c_str()), 0);
         dir.write("elsewhere/a.cpp", "victim");
         ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("sub").c_str()), 0);
       },
       "victim"},
      {"deleted", false,
       [](const TempDir&, const std::string& target) {
         ASSERT_EQ(::unlink(target.c_str()), 0);
       },
       "<missing>"},
  };
  for (const Meddling& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string target = dir.write("sub/a.cpp", "old content");
    dir.write("victim", "victim");
    // An old modification time, so that any write shows in it.
    timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), old, 0), 0);
    if (c.hardLinked) {
      ASSERT_EQ(::link(target.c_str(), dir.file("link").c_str()), 0);
    }

    voln::Expected<patchfold::TargetFile> opened = patchfold::openTargetFile(target);
    ASSERT_TRUE(static_cast<bool>(opened)) << voln::toString(opened.takeError());
    c.act(dir, target);
    voln::Error e = patchfold::writeFileContent(*opened, "written by the run");
    ASSERT_TRUE(static_cast<bool>(e));
    EXPECT_EQ(voln::toString(std::move(e)),
              target + " changed during the run; not written");
    EXPECT_EQ(readFile(target), c.leftAs);
    EXPECT_EQ(readFile(dir.file("victim")), "victim");
    // Only the target and a file swapped in beside it; no temporary file.
    for (const char* directory : {"sub", "moved", "elsewhere"}) {
      if (::access(dir.file(directory).c_str(), F_OK) == 0) {
        EXPECT_LE(entriesIn(dir.file(directory)), 2u) << directory;
      }
    }
    if (::access(dir.file("moved").c_str(), F_OK) == 0) {
      EXPECT_EQ(readFile(dir.file("moved/a.cpp")), "old content");
    }
  }
}

}  // namespace
