#!/bin/sh
# Fails when ctest lists a parameterised test's case as a byte dump, which
# is what gtest prints for a parameter type without a PrintTo.
#   readable_test_names.sh CTEST BUILD_DIR
listing=$("$1" --test-dir "$2" -N) || exit 2
# The listing must show the parameters at all, or the check below sees nothing.
printf '%s\n' "$listing" | grep -q 'GetParam() = ' || {
  echo "ctest -N shows no test parameters" >&2
  exit 2
}
if printf '%s\n' "$listing" | grep -- '-byte object <'; then
  echo "give these tests' parameter types a PrintTo" >&2
  exit 1
fi
