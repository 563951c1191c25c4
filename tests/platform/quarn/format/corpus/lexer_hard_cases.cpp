// Tokens that are easy to get wrong; formatting must not change a byte of
// any literal or comment here.
#include <cstdint>
#include <string>

#define STRINGIFY(x) #x
#define JOIN(a, b) a##b
#define LONG_MACRO(a, b) \
  do {                   \
    (a) += (b);          \
  } while (0)

namespace lexer_cases {

const char *const kRaw = R"delim(a "quoted" )" and ) paren)delim";
const char *const kRawLines = R"(first
  second   
third)";
const char8_t *kUtf8 = u8"\u00e9t\u00e9";
const char16_t *kUtf16 = u"wide";
const char32_t *kUtf32 = U"wider";
const wchar_t *kWide = L"wide \"esc\"";
const char *kRawPrefixed = u8R"x(raw)x" == nullptr ? "a" : "b";
char32_t kChars[] = {U'x', u'y', L'z', '\'', '\\', '"'};

unsigned long long kMillion = 1'000'000ull;
double kSmall = 1.5e-3, kHex = 0x1.8p+1, kDot = .25;
int kBin = 0b1010'0101, kOct = 0'17;
auto kMinus = 1 - -1;

int spliced() {
  int a = 1; // a line comment that ends in a backslash \
                continues here
  /* a block comment
     over lines */ int b = a;
  return a /* inline */ + b;
}

std::string spaceship(int a, int b) {
  auto c = a <=> b;
  int x = a->*b, y = (a << 2) >> 1;
  return c < 0 ? "less" : "more";
}

} // namespace lexer_cases
