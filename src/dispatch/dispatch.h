// The kernel table, and the slope passes run on a kernel picked from it.
// The indicators call these; the kernels below know nothing of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kernels/kernels.h"
#include "series/series.h"

namespace zarn::series {

struct kernel_row {
    kernel id;
    const char* name;
    unsigned needs;  // the cpu_feature bits (dispatch/cpu.h) it runs on
    // The least bars a call computes (Count - Length) for dispatch to choose
    // this row over the ones before it: where it is the faster. A caller
    // that names the kernel gets it for any call.
    std::int32_t least_bars;
    slope_pass_fn pass;
    slope_smooth_fn pass_smooth;
    admission_fn admits;  // null: the kernel never takes the fast quotient
};

// The kernels this build has, from the plainest to the fastest.
std::span<const kernel_row> kernel_table();

// The row of kernel k, or of the kernel named name ("scalar", "avx2", ...):
// null if this build has no such kernel.
const kernel_row* find_kernel(kernel k);
const kernel_row* find_kernel(std::string_view name);

// Whether a CPU with these features runs the row's kernel; runnable(r) on
// this CPU.
bool runnable(const kernel_row& r, unsigned cpu_features);
bool runnable(const kernel_row& r);

// The kernel a call of Length length over count bars takes on a CPU with
// these features: of the rows it runs, the last whose least_bars the call
// reaches. Every kernel gives the same bits, so the choice is one of speed
// alone.
kernel choose_kernel(unsigned cpu_features, std::int32_t length, std::int32_t count);

// On this CPU: the kernel that call takes, and the fastest kernel on long
// series.
kernel selected_kernel(std::int32_t length, std::int32_t count);
kernel selected_kernel();

// The name of the kernel that call takes on this CPU: for a caller that
// reports it.
const char* selected_kernel_name(std::int32_t length, std::int32_t count);

// For tests and tools: in a unit of their own, which the library never links.
const char* kernel_name(kernel k);
std::vector<kernel> available_kernels();  // runnable here, scalar first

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
