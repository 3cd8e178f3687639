// The kernel table, and the slope passes run on a kernel picked from it.
// The indicators call these; the kernels below know nothing of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kernels/kernels.h"
#include "series/series.h"

namespace zarn::series {

struct kernel_row {
    kernel id;
    const char* name;
    bool (*runnable)();  // on this CPU
    slope_pass_fn pass;
    slope_smooth_fn pass_smooth;
    admission_fn admits;  // null: the kernel never takes the fast quotient
};

// The kernels this build has, from the plainest to the fastest.
std::span<const kernel_row> kernel_table();

// For tests and tools: in a unit of their own, which the library never links.
const char* kernel_name(kernel k);
std::vector<kernel> available_kernels();  // runnable here, scalar first

// The fastest kernel this CPU runs, chosen once.
kernel selected_kernel();

// Whether what a pass writes shares elements with what it reads: decided
// once by the pipeline that calls the pass, for the whole pass.
enum class arrays { apart, shared };

// The slope pass on kernel k: the contract and bits of avg_slope_pass_scalar.
// A kernel the CPU lacks runs as the scalar one.
void avg_slope_pass(kernel k, const float* x, float* y, std::size_t begin, std::size_t end,
                    std::int32_t length, arrays a);

// avg_slope_pass into y[begin, end), then y smoothed there from s. Apart,
// the kernels run the two block by block, each block smoothed while its
// slopes are in cache; shared, one after the other.
void avg_slope_smooth(kernel k, const float* x, float* y, std::size_t begin, std::size_t end,
                      std::int32_t length, arrays a, smoothing& s);

}  // namespace zarn::series
