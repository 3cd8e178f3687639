// Built at -O2 -fno-tree-vectorize.
#include "plain.h"

#include <zarn.h>

#include <bit>

namespace zarn::bench::o2 {
#include "support/plain.inc"
}  // namespace zarn::bench::o2
