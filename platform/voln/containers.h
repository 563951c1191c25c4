// The support library's container names, as the standard containers.
#ifndef VOLN_CONTAINERS_H
#define VOLN_CONTAINERS_H

#include <string>
#include <unordered_map>
#include <vector>

namespace voln {

template <typename T>
using StringMap = std::unordered_map<std::string, T>;

// The inline capacity is a hint only.
template <typename T, unsigned InlineCapacity = 0>
using SmallVector = std::vector<T>;

}  // namespace voln

#endif  // VOLN_CONTAINERS_H
