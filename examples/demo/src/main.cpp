/*
 * Prints a square's area, 4.000000, twice, since 4.0 exceeds 1.0.
 */
#include <cstdio>

#include "../include/shapes.h"

int main() {
  Square sq(2.0);
  double a = sq.area();
  if (a > 1.0)
    for (int i = 0; i < 2; ++i)
      std::printf("%f\n", a);
  return 0;
}
