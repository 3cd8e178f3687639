/*
 * Overwrites a range with Empty_Value; begin >= end writes nothing.
 */
#include "series.h"

#include <zarn.h>

namespace zarn::series {

void fill_empty(float* y, std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j) y[j] = Empty_Value;
}

}  // namespace zarn::series
