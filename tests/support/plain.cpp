#include "plain.h"

#include <zarn.h>

namespace zarn::test::plain {
#include "plain.inc"
}  // namespace zarn::test::plain
