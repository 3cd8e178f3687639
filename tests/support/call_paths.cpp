/*
 * Runs one velocity or acceleration call along a chosen route and reports what it wrote and
 * whether it left its input alone. Each run copies the input and poisons fresh output and scratch
 * buffers, then a switch picks the pipeline or export and its buffers. For in-place routes the
 * output pointer is the input copy itself, so that copy becomes the result.
 */
#include "support/call_paths.h"

#include <zarn.h>

#include <algorithm>

#include "indicators/pipelines.h"

namespace zarn::test {

const char* path_name(call_path p) {
    switch (p) {
    case call_path::vel: return "vel";
    case call_path::acc: return "acc";
    case call_path::acc_no_scratch: return "acc without scratch";
    case call_path::acc_in_place: return "acc in place";
    case call_path::acc_in_place_no_scratch: return "acc in place without scratch";
    case call_path::vel_export: return "Zarn_Avg_Vel";
    case call_path::acc_export: return "Zarn_Avg_Acc";
    case call_path::acc_export_in_place: return "Zarn_Avg_Acc in place";
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, so
    // compilers can warn when a new one lacks a case.
    return "unknown";
}

bool is_acceleration(call_path p) { return p != call_path::vel && p != call_path::vel_export; }

path_result run_path(call_path p, series::kernel k, const std::vector<float>& in, int length,
                     int smooth, std::uint32_t poison) {
    const int count = static_cast<int>(in.size());
    // A private copy: in-place calls overwrite it, and the others are checked against the caller's
    // untouched vector afterwards.
    std::vector<float> input(in);
    std::vector<float> output = poisoned(in.size(), poison);
    std::vector<float> scratch = poisoned(in.size(), poison);

    const bool in_place = p == call_path::acc_in_place ||
                          p == call_path::acc_in_place_no_scratch ||
                          p == call_path::acc_export_in_place;
    float* out = in_place ? input.data() : output.data();
    switch (p) {
    case call_path::vel:
        indicators::avg_vel(input.data(), length, smooth, count, out, k);
        break;
    case call_path::acc:
    case call_path::acc_in_place:
        indicators::avg_acc(input.data(), length, smooth, count, out, scratch.data(), k);
        break;
    case call_path::acc_no_scratch:
    case call_path::acc_in_place_no_scratch:
        indicators::avg_acc(input.data(), length, smooth, count, out, nullptr, k);
        break;
    case call_path::vel_export:
        Zarn_Avg_Vel(input.data(), length, smooth, count, out);
        break;
    case call_path::acc_export:
    case call_path::acc_export_in_place:
        Zarn_Avg_Acc(input.data(), length, smooth, count, out);
        break;
    }
    // The input was meant to be overwritten here, so there is nothing to compare and it is
    // reported as intact.
    if (in_place) return {std::move(input), true};
    // Compared by bits, because a NaN in the input would differ from itself under float equality.
    const bool intact = std::equal(input.begin(), input.end(), in.begin(),
                                   [](float a, float b) { return bits_of(a) == bits_of(b); });
    return {std::move(output), intact};
}

}  // namespace zarn::test
