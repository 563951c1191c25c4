// Namespaces nested in the ways that compacting and closing comments meet.
namespace outer {
namespace inner {
int first = 1;
int second = 2;
}
}

namespace one { namespace two { namespace three {
int deep = 3;
}}}

namespace apart {
namespace inside {
int value = 4;
}
int after = 5;
}  // namespace apart

namespace {
namespace hidden {
int secret = 6;
}  // namespace hidden
}  // namespace

namespace wrong::name {
int a = 7;
int b = 8;
}  // namespace right::name

inline namespace v1 {
namespace detail {
int c = 9;
}
}
