// The plain algorithm of plain.inc: the tests' oracle.
#pragma once

#include <cstddef>

namespace zarn::test::plain {

void slope(const float* x, float* y, std::size_t begin, std::size_t end, int length);
void ema(float* y, std::size_t begin, std::size_t end, int smooth);
void vel(const float* in, int length, int smooth, int count, float* out);
void acc(const float* in, int length, int smooth, int count, float* out, float* v);

}  // namespace zarn::test::plain
