// Compiled with -mavx2 -mfma: the path a program takes on CPUs with AVX2.
// It uses nothing of the standard library's templates, whose AVX2 copies
// would be the program's own problem; only zarn.hpp.
#include <zarn.hpp>

void streamed_fast(const float* x, std::size_t n, float* out) {
    zarn::vel_stream s(14, 3);
    for (std::size_t j = 0; j < n; ++j) out[j] = s.update(x[j]);
}
