#include "call_paths.h"

#include <zarn.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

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
    return "unknown";
}

bool is_acceleration(call_path p) { return p != call_path::vel && p != call_path::vel_export; }

path_result run_path(call_path p, series::kernel k, const std::vector<float>& in, int length,
                     int smooth, std::uint32_t poison) {
    const int count = static_cast<int>(in.size());
    const float poison_value = std::bit_cast<float>(poison);
    std::vector<float> input(in);
    std::vector<float> output(in.size(), poison_value);
    std::vector<float> scratch(in.size(), poison_value);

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
    if (in_place) return {std::move(input), true};
    const bool intact = std::equal(input.begin(), input.end(), in.begin(), [](float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    });
    return {std::move(output), intact};
}

std::vector<float> price_walk(std::size_t n, float start, float step, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> delta(0.0f, step);
    std::vector<float> x(n);
    float v = start;
    for (auto& e : x) e = v += delta(rng);
    return x;
}

std::optional<std::size_t> first_difference(const std::vector<float>& expected,
                                            const std::vector<float>& actual) {
    const std::size_t n = std::min(expected.size(), actual.size());
    for (std::size_t j = 0; j < n; ++j) {
        const float a = expected[j], b = actual[j];
        if (std::bit_cast<std::uint32_t>(a) != std::bit_cast<std::uint32_t>(b) &&
            !(std::isnan(a) && std::isnan(b)))
            return j;
    }
    if (expected.size() != actual.size()) return n;
    return std::nullopt;
}

}  // namespace zarn::test
