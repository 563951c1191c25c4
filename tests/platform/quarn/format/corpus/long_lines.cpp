// Lines that renames and inserted code leave too long: one-line bodies,
// control statements with their bodies on the head's line, long heads,
// nested templates, lambdas, initialiser lists and string arguments.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace long_lines {

enum class SeverityOfTheDiagnostic { kNoteForTheReader, kWarningForTheReader, kErrorForTheReader };

struct Rectangle {
  int area() const { return width_of_the_rectangle_in_pixels * height_of_the_rectangle_in_pixels; }
  // One zero side is enough: 0 by 5 counts as empty.
  bool empty() const { return width_of_the_rectangle_in_pixels == 0 || height_of_the_rectangle_in_pixels == 0; }
  // The initialisers follow the order in which the members are declared, which is the order they
  // run in whatever is written here.
  Rectangle(int width, int height) : width_of_the_rectangle_in_pixels(width), height_of_the_rectangle_in_pixels(height) {}
  int width_of_the_rectangle_in_pixels;
  int height_of_the_rectangle_in_pixels;
};

static std::map<std::string, std::vector<std::pair<std::string, std::string>>> groupTheReplacementsByFile(const std::vector<std::string>& paths);

// The earlier static declaration gives this definition internal linkage too, though the word is
// not repeated.
std::map<std::string, std::vector<std::pair<std::string, std::string>>> groupTheReplacementsByFile(const std::vector<std::string>& paths) {
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> grouped_replacements_by_file;
  // The subscript creates a file's list the first time its path is seen. The paths "a", "" and "a"
  // give one key, "a", holding two pairs.
  for (const std::string& path_of_the_file : paths) if (!path_of_the_file.empty()) grouped_replacements_by_file[path_of_the_file].push_back({path_of_the_file, path_of_the_file});
  return grouped_replacements_by_file;
}

int sumOfTheSquaresOfTheElements(const std::vector<int>& elements_of_the_vector, int starting_value_of_the_sum) {
  int running_total_of_the_squares = starting_value_of_the_sum;
  for (int element_of_the_vector : elements_of_the_vector) running_total_of_the_squares += element_of_the_vector * element_of_the_vector;
  // Starting at -10 with elements 1 and 2, the total is -5 and the result 5 - 20 = -15. Starting
  // at 3, the total 8 is returned as it is.
  if (running_total_of_the_squares < 0) return -running_total_of_the_squares + starting_value_of_the_sum * 2;
  else if (running_total_of_the_squares == 0) return starting_value_of_the_sum + elements_of_the_vector.size();
  else return running_total_of_the_squares;
}

void sortTheRectanglesByArea(std::vector<Rectangle>& rectangles_to_sort, bool descending_order) {
  // The flag is captured by value, so the stored closure does not refer to the parameter. Both
  // comparisons are strict, so equal areas give false in either direction.
  std::function<bool(const Rectangle&, const Rectangle&)> compare = [descending_order](const Rectangle& a, const Rectangle& b) { return descending_order ? a.area() > b.area() : a.area() < b.area(); };
  while (!rectangles_to_sort.empty() && rectangles_to_sort.back().empty()) rectangles_to_sort.pop_back();
  std::vector<std::string> names_of_the_rectangles = {"the first rectangle", "the second rectangle", "the third"};
  reportTheProgressToTheUser("sorting the rectangles by their area, largest first", rectangles_to_sort.size());
  do rectangles_to_sort.erase(rectangles_to_sort.begin()); while (rectangles_to_sort.size() > 1000000);
  auto first_large_one = std::partition_point(rectangles_to_sort.begin(), rectangles_to_sort.end(), [](const Rectangle& r) { return r.area() < 1000; });
  // The comments name the bare booleans, so each has to stay beside its own argument when the call
  // is wrapped.
  auto buffer = openTheFileForReading(path_of_the_file, /*requiresNullTerminator=*/true, /*isVolatile=*/false);
  int weighted_total = first_value_of_the_sum /* before scaling */ + second_value_of_the_sum * scaling_factor;
}

class Change {
 public:
  // The parentheses close at column 80, so with that limit just the trailing const falls outside.
  const std::vector<std::string> &getTheInsertedHeadersOfTheChangeInTheirOrder() const;
};

}  // namespace long_lines
