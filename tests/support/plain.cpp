#include "plain.h"

#include <zarn.h>

#include <bit>

namespace zarn::test::plain {
#include "plain.inc"
}  // namespace zarn::test::plain
