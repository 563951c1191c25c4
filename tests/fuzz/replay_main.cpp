// The main program of every fuzz target.
//
// Given directories or files, runs each file (a directory's regular files in
// name order) through the target once and prints how many inputs it ran.
// Without arguments it runs standard input once, or, when built for the
// fuzzer's persistent mode (PATCHFOLD_FUZZ_PERSISTENT), takes input after
// input from the fuzzer in one process.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"

namespace {

using patchfold::fuzz::fuzzOneInput;

bool runFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  // An exact-size heap copy, so that reading one byte past the input shows up
  // under the address sanitizer.
  std::vector<uint8_t> input(bytes.begin(), bytes.end());
  fuzzOneInput(input.data(), input.size());
  return true;
}

// The regular files directly in `directory`, sorted; false if unreadable.
bool filesOf(const std::string& directory, std::vector<std::string>& files) {
  DIR* handle = ::opendir(directory.c_str());
  if (!handle) return false;
  while (const dirent* entry = ::readdir(handle)) {
    std::string path = directory + "/" + entry->d_name;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      files.push_back(path);
  }
  ::closedir(handle);
  std::sort(files.begin(), files.end());
  return true;
}

int runStandardInput() {
  std::vector<uint8_t> input((std::istreambuf_iterator<char>(std::cin.rdbuf())),
                             std::istreambuf_iterator<char>());
  fuzzOneInput(input.data(), input.size());
  return 0;
}

}  // namespace

#ifdef PATCHFOLD_FUZZ_PERSISTENT
__AFL_FUZZ_INIT();
#endif

int main(int argc, char** argv) {
  if (argc < 2) {
#ifdef PATCHFOLD_FUZZ_PERSISTENT
    __AFL_INIT();
    const unsigned char* buffer = __AFL_FUZZ_TESTCASE_BUF;
    while (__AFL_LOOP(10000)) {
      size_t size = __AFL_FUZZ_TESTCASE_LEN;
      std::vector<uint8_t> input(buffer, buffer + size);
      fuzzOneInput(input.data(), input.size());
    }
    return 0;
#else
    return runStandardInput();
#endif
  }
  size_t ran = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    std::string path = argv[i];
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
      std::fprintf(stderr, "cannot find %s\n", path.c_str());
      ok = false;
      continue;
    }
    std::vector<std::string> files;
    if (!S_ISDIR(info.st_mode))
      files.push_back(path);
    else if (!filesOf(path, files)) {
      std::fprintf(stderr, "cannot list %s\n", path.c_str());
      ok = false;
    }
    for (const std::string& file : files) {
      if (runFile(file))
        ++ran;
      else
        ok = false;
    }
  }
  std::fprintf(stderr, "ran %zu inputs\n", ran);
  // An empty corpus would make the replay test pass without running anything.
  return ok && ran > 0 ? 0 : 1;
}
