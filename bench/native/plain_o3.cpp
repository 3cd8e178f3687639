// Built at -O3, where GCC vectorises the subtractions and divisions.
#include "plain.h"

#include <zarn.h>

#include <bit>

namespace zarn::bench::o3 {
#include "support/plain.inc"
}  // namespace zarn::bench::o3
