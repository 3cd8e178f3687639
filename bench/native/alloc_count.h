// Bytes the process takes from malloc, counted where the C library lets
// the program interpose it (glibc); elsewhere the count stays unknown.
#pragma once

#include <cstddef>

namespace zarn::bench {

bool counting_allocations();
std::size_t allocated_bytes();

}  // namespace zarn::bench
