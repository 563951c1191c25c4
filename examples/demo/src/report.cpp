/*
 * Prints a shape's area through the virtual call, whatever its type.
 */
#include <cstdio>

#include "../include/shapes.h"

void report(const Shape &s) {
  std::printf("area: %f\n", s.area());
}
