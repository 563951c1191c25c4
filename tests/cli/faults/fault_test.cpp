// Faults while target files are written: a full file system, a run killed in
// the middle of its write loop, targets that changed before the run. Every
// target must end up wholly old or wholly new, and every failure reported.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_tree.h"

namespace patchfold::testing {
namespace {

// A small tmpfs on a directory of the tree, for as long as the object lives.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& directory) : directory_(directory) {
    if (::geteuid() != 0) return;
    mounted_ = ::mount("tmpfs", directory_.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  // Takes all the space that is left.
  void fill() const {
    int fd = ::open((directory_ + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // A last partial block may still fit.
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
  }

 private:
  std::string directory_;
  bool mounted_ = false;
};

// The new content does not fit; the old must stay byte for byte, whether the
// file is replaced through a temporary file or, being hard-linked, rewritten
// in place.
TEST(FaultTest, FullFileSystemKeepsTheOriginal) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  Tree tree;
  tree.makeDirectory("small");
  SmallFileSystem fileSystem(tree.path("small"));
  if (!fileSystem.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";

  std::string old;
  for (int i = 0; i < 200; ++i) old += "int line" + std::to_string(i) + ";\n";
  std::string single = tree.write("small/single.cpp", old);
  std::string linked = tree.write("small/linked.cpp", old);
  ASSERT_EQ(::link(linked.c_str(), tree.path("small/link.cpp").c_str()), 0);
  fileSystem.fill();
  std::string fine = tree.write("fine.cpp", "int a;\n");
  std::string big(200 << 10, 'x');
  tree.write("fixes/d.yaml", replacementsDocument({{single, 0, 0, big},
                                                   {linked, 10, 1, big},
                                                   {fine, 4, 1, "b"}}));

  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(tree.read("small/single.cpp"), old);
  EXPECT_EQ(tree.read("small/linked.cpp"), old);
  EXPECT_EQ(tree.read("fine.cpp"), "int b;\n");
  std::string full = std::error_code(ENOSPC, std::system_category()).message();
  EXPECT_EQ(linesStartingWith(run.err, "Could not write " + single + ": " + full).size(),
            1u)
      << run.err;
  EXPECT_EQ(linesStartingWith(run.err, "Could not write " + linked + ": " + full).size(),
            1u)
      << run.err;
  EXPECT_EQ(entriesOf(tree.path("small")),
            (std::vector<std::string>{"filler", "link.cpp", "linked.cpp", "single.cpp"}));
}

// Described files that vanished, or were replaced by something else, after
// the analyser ran and before this run: reported, the rest written.
TEST(FaultTest, TargetsChangedBeforeTheRunAreReportedAndSkipped) {
  Tree tree;
  std::string fine = tree.write("fine.cpp", "int a;\n");
  std::string deleted = tree.write("deleted.cpp", "int b;\n");
  std::string toDirectory = tree.write("directory.cpp", "int c;\n");
  std::string toLink = tree.write("link.cpp", "int d;\n");
  tree.write("fixes/d.yaml", replacementsDocument({{fine, 4, 1, "e"},
                                                   {deleted, 4, 1, "f"},
                                                   {toDirectory, 4, 1, "g"},
                                                   {toLink, 4, 1, "h"}}));
  ASSERT_EQ(::unlink(deleted.c_str()), 0);
  ASSERT_EQ(::unlink(toDirectory.c_str()), 0);
  tree.makeDirectory("directory.cpp");
  ASSERT_EQ(::unlink(toLink.c_str()), 0);
  tree.symlink("link.cpp", "/dev/null");

  RunResult run = tree.run({"fixes"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(tree.read("fine.cpp"), "int e;\n");
  for (const std::string& path : {deleted, toDirectory, toLink})
    EXPECT_EQ(linesStartingWith(run.err, "Described file '" + path + "'").size(), 1u)
        << path << "\n" << run.err;
  EXPECT_FALSE(tree.exists("deleted.cpp"));
  EXPECT_EQ(entriesOf(tree.path("directory.cpp")), std::vector<std::string>{});
}

// Starts the binary on `root` without a shell, so that the signal reaches it.
// Each thread of a run writes one target at a time.
constexpr int kKilledRunThreads = 4;

pid_t startRun(const std::string& root) {
  std::string threads = std::to_string(kKilledRunThreads);
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(PATCHFOLD_BINARY, PATCHFOLD_BINARY, "-j", threads.c_str(), root.c_str(),
            nullptr);
    ::_exit(127);
  }
  return pid;
}

// Kills runs over many files at different moments. Each file must then hold
// its old or its new content, nothing in between, and a kill may leave at
// most the temporary files being written, one per thread; the delay is moved
// until a kill lands inside the write loop, and kills go on there a few times.
TEST(FaultTest, KilledRunLeavesEveryFileWhollyOldOrWhollyNew) {
  constexpr int kFiles = 2000;
  Tree tree;
  auto oldContent = [](int i) {
    return "// old " + std::to_string(i) + "\n" + std::string(2000, 'o') + "\n";
  };
  auto newContent = [](int i) {
    return "// new " + std::to_string(i) + "\n" + std::string(3000, 'n') + "\n";
  };
  std::vector<std::string> paths;
  std::vector<Edit> edits;
  for (int i = 0; i < kFiles; ++i) {
    paths.push_back(tree.path("src/f" + std::to_string(i) + ".txt"));
    std::string old = oldContent(i);
    edits.push_back({paths.back(), 0, static_cast<unsigned>(old.size()), newContent(i)});
  }
  tree.write("fixes/d.yaml", replacementsDocument(edits));

  auto delay = std::chrono::microseconds(20000);
  int landedInside = 0;
  size_t strays = 0;
  for (int attempt = 0; attempt < 24 && landedInside < 3; ++attempt) {
    for (int i = 0; i < kFiles; ++i) tree.write("src/f" + std::to_string(i) + ".txt",
                                                oldContent(i));
    pid_t pid = startRun(tree.path("fixes"));
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);

    int rewritten = 0;
    for (int i = 0; i < kFiles; ++i) {
      std::string content = readFile(paths[i]);
      if (content == newContent(i)) {
        ++rewritten;
      } else if (content != oldContent(i)) {
        ADD_FAILURE() << paths[i] << " is neither old nor new after a kill at "
                      << delay.count() << " us";
        return;
      }
    }
    std::vector<std::string> names = entriesOf(tree.path("src"));
    size_t entries = names.size();
    // A file left by the kill is hidden and tells what made it and for which
    // target.
    for (const std::string& name : names) {
      if (name[0] == '.') {
        EXPECT_TRUE(name.rfind(".f", 0) == 0 &&
                    name.find(".txt.patchfold-") != std::string::npos)
            << name;
      }
    }
    EXPECT_LE(entries - kFiles, strays + kKilledRunThreads)
        << "killed at " << delay.count() << " us: stray files in src/";
    strays = entries - kFiles;
    if (rewritten == 0) {
      delay = delay * 3 / 2;
    } else if (rewritten == kFiles) {
      delay = delay * 2 / 3;
    } else {
      ++landedInside;
      delay = delay * 11 / 10;
    }
  }
  EXPECT_EQ(landedInside, 3) << "too few kills landed inside the write loop";
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory needs no limit
// Under a limit on the address space (`ulimit -v`, in KB), a target of 64 MB
// can be read but its new content can no longer be built. The run must end
// there with one line and status 1, not abort: the target before it is
// written whole, that one and the ones after it are untouched, nothing is
// left half-written, and the description file is not removed. A target too
// large to read at all is reported and skipped; the run goes on.
TEST(FaultTest, RunningOutOfMemoryEndsTheRunWithOneLine) {
  const std::string limit = "ulimit -v 100000; ";
  Tree tree;
  std::string first = tree.write("src/a.cpp", "int a;\n");
  std::string big = tree.write("src/big.txt", "");
  std::string last = tree.write("src/c.cpp", "int c;\n");
  auto describe = [&](off_t bigSize) {
    ASSERT_EQ(::truncate(big.c_str(), bigSize), 0);  // sparse: costs no disk
    tree.setModified("src/big.txt", Tree::kSourcesAt);
    tree.write("fixes/d.yaml", replacementsDocument({{first, 4, 1, "b"},
                                                     {big, 0, 0, "x"},
                                                     {last, 4, 1, "d"}}));
    tree.write("src/a.cpp", "int a;\n");
    tree.write("src/c.cpp", "int c;\n");
  };
  struct stat info {};

  // The limit leaves room for a run with a small target.
  describe(10);
  RunResult fits = tree.run({"fixes"}, "", limit);
  ASSERT_EQ(fits.status, 0) << fits.err;
  EXPECT_EQ(tree.read("src/big.txt"), std::string("x") + std::string(10, '\0'));

  describe(off_t{64} << 20);
  FileStamp before = stampOf(big);
  // On one thread the targets go in order, so the one after the failure is
  // untouched; on several, each target is wholly old or wholly new.
  RunResult run = tree.run({"-j", "1", "-remove-change-desc-files", "fixes"}, "", limit);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Out of memory: the run stopped; every file written so far is complete, "
            "the others are untouched\n");
  EXPECT_EQ(tree.read("src/a.cpp"), "int b;\n");
  EXPECT_EQ(stampOf(big), before);
  ASSERT_EQ(::stat(big.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, off_t{64} << 20);
  EXPECT_EQ(tree.read("src/c.cpp"), "int c;\n");
  EXPECT_EQ(entriesOf(tree.path("src")),
            (std::vector<std::string>{"a.cpp", "big.txt", "c.cpp"}));
  EXPECT_TRUE(tree.exists("fixes/d.yaml"));

  describe(off_t{64} << 20);
  before = stampOf(big);
  // The threads' stacks take address space too, so under the same limit the
  // large target's read may fail first, which is reported and skipped.
  RunResult threaded = tree.run({"-j", "4", "fixes"}, "", limit);
  if (threaded.status == 1) {
    EXPECT_EQ(threaded.err, run.err);
  } else {
    EXPECT_EQ(threaded.status, 0);
    EXPECT_EQ(threaded.err, "Could not read " + big + ": " +
                                std::error_code(ENOMEM, std::system_category()).message() +
                                "\n");
  }
  EXPECT_EQ(stampOf(big), before);
  EXPECT_TRUE(tree.read("src/a.cpp") == "int a;\n" || tree.read("src/a.cpp") == "int b;\n");
  EXPECT_TRUE(tree.read("src/c.cpp") == "int c;\n" || tree.read("src/c.cpp") == "int d;\n");
  EXPECT_EQ(entriesOf(tree.path("src")),
            (std::vector<std::string>{"a.cpp", "big.txt", "c.cpp"}));

  describe(off_t{512} << 20);
  RunResult tooLarge = tree.run({"fixes"}, "", limit);
  EXPECT_EQ(tooLarge.status, 0);
  EXPECT_EQ(tooLarge.err, "Could not read " + big + ": " +
                              std::error_code(ENOMEM, std::system_category()).message() +
                              "\n");
  EXPECT_EQ(tree.read("src/a.cpp"), "int b;\n");
  EXPECT_EQ(tree.read("src/c.cpp"), "int d;\n");
}

// Many description files and targets, each target given one insertion from
// each file: a run's memory is spread over many small records.
struct SpreadRun {
  std::vector<std::string> targets;
  std::vector<std::string> before;  // each target's content
  std::vector<std::string> after;   // the same once every file is applied
};

// "<n>", the text replacement n inserts. Appended: g++ 12 at -O3 reports a
// false overlap (-Wrestrict) in "<" + std::to_string(n).
std::string marker(int n) {
  std::string text(1, '<');
  text += std::to_string(n);
  text += '>';
  return text;
}

SpreadRun plantSpreadRun(const Tree& tree, int files, int targets, int perFile) {
  SpreadRun spread;
  for (int t = 0; t < targets; ++t) {
    spread.before.push_back(std::string(1000, 'y'));
    spread.targets.push_back(
        tree.write("t/" + std::to_string(t) + ".txt", spread.before.back()));
  }
  spread.after = spread.before;
  for (int f = 0; f < files; ++f) {
    std::vector<Edit> edits;
    for (int i = 0; i < perFile; ++i) {
      int n = f * perFile + i;
      edits.push_back({spread.targets[n % targets], static_cast<unsigned>(n / targets), 0,
                       marker(n)});
    }
    tree.write("fixes/" + std::to_string(f) + ".yaml", replacementsDocument(edits));
  }
  // Offsets grow with n for each target, so applying them in order of n
  // from the end leaves the earlier offsets valid.
  for (int n = files * perFile - 1; n >= 0; --n)
    spread.after[n % targets].insert(n / targets, marker(n));
  return spread;
}

// A limit on the address space far above what a run needs must not fail
// it: the heap's growth in large steps (for huge pages) is cut down to fit
// the limit, and threads share arenas rather than each reserve its own.
TEST(FaultTest, RunUnderAModestMemoryLimitAppliesEverything) {
  for (const char* threads : {"1", "8"}) {
    SCOPED_TRACE(std::string("-j ") + threads);
    Tree tree;
    SpreadRun spread = plantSpreadRun(tree, 40, 40, 400);
    RunResult run = tree.run({"-j", threads, "-remove-change-desc-files", "fixes"}, "",
                             "ulimit -v 200000; ");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (size_t t = 0; t < spread.targets.size(); ++t)
      ASSERT_EQ(tree.read("t/" + std::to_string(t) + ".txt"), spread.after[t]) << t;
    EXPECT_EQ(entriesOf(tree.path("fixes")), std::vector<std::string>{});
  }
}

// By default a run takes a thread per processor, unless a limit on the
// address space leaves too little room for their stacks: then fewer, so
// that a run that fits the limit on one thread is not failed by the others.
TEST(FaultTest, DefaultThreadsFitAnAddressSpaceLimit) {
  Tree tree;
  SpreadRun spread = plantSpreadRun(tree, 200, 300, 500);
  RunResult run = tree.run({"fixes"}, "", "ulimit -v 100000; ");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  for (size_t t = 0; t < spread.targets.size(); ++t)
    ASSERT_EQ(tree.read("t/" + std::to_string(t) + ".txt"), spread.after[t]) << t;
}

// Limits at which a run on eight threads runs out of memory somewhere: in
// decoding, merging, applying or writing. Many threads may fail at once;
// the run must still end with one line, leave each target wholly old or
// wholly new and no temporary file, and keep the description files. A
// description file whose read finds no memory is reported and skipped
// before that, so a target may also hold the insertions of the others.
TEST(FaultTest, ThreadsRunningOutOfMemoryTogetherEndTheRunOnce) {
  const std::string outOfMemory =
      "Out of memory: the run stopped; every file written so far is complete, "
      "the others are untouched\n";
  int stopped = 0;
  for (int limit = 30000; limit <= 140000; limit += 10000) {
    SCOPED_TRACE("ulimit -v " + std::to_string(limit));
    Tree tree;
    SpreadRun spread = plantSpreadRun(tree, 100, 100, 500);
    // Several targets hard-linked, so rewritten in place.
    for (int t = 0; t < 100; t += 10)
      ASSERT_EQ(::link(spread.targets[t].c_str(),
                       tree.path("t/link" + std::to_string(t)).c_str()),
                0);
    RunResult run = tree.run({"-j", "8", "-remove-change-desc-files", "fixes"}, "",
                             "ulimit -v " + std::to_string(limit) + "; ");
    // A stopped run's last line is its end; every other line is a skip.
    std::string skipped = run.err;
    std::string last;
    if (run.status == 1 && run.err.size() > 1) {
      size_t end = run.err.rfind('\n', run.err.size() - 2);
      size_t start = end == std::string::npos ? 0 : end + 1;
      skipped = run.err.substr(0, start);
      last = run.err.substr(start);
    }
    for (const std::string& line : linesStartingWith(skipped, ""))
      EXPECT_TRUE(line.rfind("Error reading fixes/", 0) == 0 &&
                  line.ends_with(".yaml: Cannot allocate memory"))
          << line;
    if (run.status == 1) {
      ++stopped;
      EXPECT_EQ(last, outOfMemory);
      EXPECT_EQ(entriesOf(tree.path("fixes")).size(), 100u);
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err.find("Out of memory"), std::string::npos) << run.err;
    }
    // Whatever was applied, each target holds its old bytes and whole
    // insertions only: nothing half-written.
    for (size_t t = 0; t < spread.targets.size(); ++t) {
      std::string now = tree.read("t/" + std::to_string(t) + ".txt");
      if (now == spread.before[t] || now == spread.after[t]) continue;
      std::string stripped;
      for (size_t i = 0; i < now.size(); ++i) {
        if (now[i] != '<') {
          stripped += now[i];
          continue;
        }
        size_t close = now.find('>', i);
        ASSERT_NE(close, std::string::npos) << t << ": " << now;
        i = close;
      }
      ASSERT_EQ(stripped, spread.before[t]) << t;
    }
    for (const std::string& name : entriesOf(tree.path("t")))
      ASSERT_EQ(name.find(".patchfold-"), std::string::npos) << name;
  }
  EXPECT_GT(stopped, 0) << "no limit was tight enough to stop a run";
}
#endif

}  // namespace
}  // namespace patchfold::testing
