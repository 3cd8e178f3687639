// Built at -O2 -fno-tree-vectorize.
#include "plain.h"

namespace zarn::bench::o2 {
#include "plain.inc"
}  // namespace zarn::bench::o2
