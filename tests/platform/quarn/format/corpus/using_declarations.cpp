// Using-declarations in blocks that sort, and lines that look like them.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace app {
using std::vector;
using std::string;  // names
using std::chrono::seconds;
using ::size_t;

using namespace std::chrono;
using Seconds = seconds;

struct Base {
  using type = int;
};
template <class T>
struct Derived : T {
  using typename T::type;
  type value = 0;
};

inline string label(const vector<string>& parts, seconds wait, size_t n) {
  return parts.empty() || n == 0 || wait.count() < 0 ? string() : parts[0];
}
}  // namespace app
