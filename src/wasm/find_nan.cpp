// zarn_find_nan, an export of the two WebAssembly modules only (not of the
// native library): the JavaScript package finds a series' gaps with it in
// the copy it has already made in the module's memory, which is much
// quicker than a loop over the values in JavaScript. A comparison, no
// arithmetic: NaN is the one value unequal to itself, whatever its bits.
// Nothing elsewhere: a build that compiles every file of src/ for a native
// target gets no zarn_find_nan.
#if defined(__wasm__)
#include <cstdint>

// The library's float model: IEEE semantics whatever the flags (so that the
// NaN tests are not folded away), and the refusal of x87 arithmetic.
#include "series/float_model.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

inline int is_nan(float v) { return __builtin_isnan(v) ? 1 : 0; }

}  // namespace

// The index of the first NaN of values[0 ... count-1]; count if there is
// none (0 for a count below 1).
extern "C" __attribute__((visibility("default"))) std::int32_t zarn_find_nan(const float* values,
                                                                            std::int32_t count) {
    std::int32_t i = 0;
#if defined(__wasm_simd128__)
    // 16 values a step: four lanes each of four comparisons, one test.
    for (; i + 16 <= count; i += 16) {
        const v128_t a = wasm_v128_load(values + i), b = wasm_v128_load(values + i + 4);
        const v128_t c = wasm_v128_load(values + i + 8), d = wasm_v128_load(values + i + 12);
        const v128_t nan = wasm_v128_or(wasm_v128_or(wasm_f32x4_ne(a, a), wasm_f32x4_ne(b, b)),
                                        wasm_v128_or(wasm_f32x4_ne(c, c), wasm_f32x4_ne(d, d)));
        if (wasm_v128_any_true(nan)) break;
    }
#else
    // 4 values a step, one branch.
    for (; i + 4 <= count; i += 4) {
        if (is_nan(values[i]) | is_nan(values[i + 1]) | is_nan(values[i + 2]) | is_nan(values[i + 3])) break;
    }
#endif
    for (; i < count; ++i) {
        if (is_nan(values[i])) return i;
    }
    return i;
}
#endif  // __wasm__
