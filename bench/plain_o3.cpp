// Built at -O3, where GCC vectorises the subtractions and divisions.
#include "plain.h"

namespace zarn::bench::o3 {
#include "plain.inc"
}  // namespace zarn::bench::o3
