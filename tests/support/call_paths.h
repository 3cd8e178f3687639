// Every way into the two indicators: the pipelines on a given kernel, the
// acceleration with and without scratch and in place, and the exports. Free
// of GoogleTest, so that the fuzz target shares it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dispatch/dispatch.h"
#include "support/bits.h"

namespace zarn::test {

enum class call_path {
    vel,
    acc,
    acc_no_scratch,
    acc_in_place,
    acc_in_place_no_scratch,
    vel_export,
    acc_export,
    acc_export_in_place,
};

inline constexpr call_path kernel_paths[] = {call_path::vel, call_path::acc,
                                             call_path::acc_no_scratch, call_path::acc_in_place,
                                             call_path::acc_in_place_no_scratch};
inline constexpr call_path export_paths[] = {call_path::vel_export, call_path::acc_export,
                                             call_path::acc_export_in_place};

const char* path_name(call_path p);

// Whether the path computes the acceleration (else the velocity).
bool is_acceleration(call_path p);

struct path_result {
    std::vector<float> output;
    bool input_intact;  // Input read only, as the contract says
};

// One call on arrays of exactly in.size() elements, freshly allocated so
// that a sanitizer sees any access outside them. Output and any scratch
// start as `poison`. Exports run on their own kernel; k is ignored there.
path_result run_path(call_path p, series::kernel k, const std::vector<float>& in, int length,
                     int smooth, std::uint32_t poison);

}  // namespace zarn::test
