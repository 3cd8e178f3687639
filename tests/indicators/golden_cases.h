// Worked examples with known results, compared bit for bit: the table of
// the unit suite, also replayed by the Windows host test through Zarn.dll.
#pragma once

#include <zarn.h>

#include <ostream>
#include <vector>

#include "support/bits.h"

namespace zarn::test {

// Holds a table of short input series with their exact expected output, for the slope pass and the
// smoothing on their own as well as for the complete indicators. The op of a row selects which
// stage a test runs on its input, so a failure can be traced to one stage: an acceleration row,
// for example, has a companion row for the intermediate series it is built from. The table is
// built once and handed out by reference.
enum class golden_op {
    slope,              // empty prefix, then the mean-slope pass
    smoothing,          // smoothing alone, on the input as given
    smoothed_velocity,  // slope then smoothing: the acceleration's scratch series
    vel,                // Zarn_Avg_Vel
    acc,                // Zarn_Avg_Acc
};

// One row of the table. The input and expected series have the same number of bars, since the
// stages write one output for each input bar.
struct golden_case {
    const char* reason;
    golden_op op;
    std::vector<float> input;
    // Number of look-backs averaged into a slope. Slope and velocity rows have their first value
    // at this index, acceleration rows at 2 * length + 1, and smoothing rows take the element at
    // this index as the seed.
    int length;
    // Sets Alpha to 2 / (smooth + 1): 3 gives 0.5, 1 gives 1, and -1 divides by zero and gives
    // +inf. The slope op ignores it.
    int smooth;
    std::vector<float> expected;
};

// GoogleTest finds this overload by argument lookup and prints the reason in place of the raw
// bytes of the row.
inline void PrintTo(const golden_case& c, std::ostream* os) { *os << c.reason; }

inline const std::vector<golden_case>& golden_cases() {
    const float E = Empty_Value;
    const float NaN = nan_value;
    const float inf = inf_value;
    // Acceleration of squares with length 1 and smooth 3: the slopes are 1, 3, 5, 7, 9, 11; the
    // seed 1 is kept and Alpha 0.5 gives 2, 3.5, 5.25, 7.125, 9.0625 after it. The first output,
    // at bar 3, is (3.5 - 2) x 100 = 150; bar 2, whose look-back would reach the seed, stays a
    // marker. In the scaling row with length 3, the last slope is (4/1 + 1/2 + 3/3) / 3 = 5.5 / 3,
    // which scales to about 122.22.
    static const std::vector<golden_case> cases = {
        {"squares: consecutive slopes are the odd numbers", golden_op::slope,
         {0, 1, 4, 9, 16, 25}, 1, 1, {E, 1, 3, 5, 7, 9}},
        {"a line: (1/1 + 2/2) / 2 at every bar", golden_op::slope,
         {0, 1, 2, 3, 4, 5}, 2, 1, {E, E, 1, 1, 1, 1}},
        {"a constant series has slope +0.0", golden_op::slope,
         {5, 5, 5, 5, 5}, 3, 1, {E, E, E, 0.0f, 0.0f}},
        {"Smooth 1 is Alpha 1: values kept; y[0] below the seed is not read", golden_op::smoothing,
         {NaN, 2, 4, 4}, 1, 1, {NaN, 2, 4, 4}},
        {"Smooth 3 is Alpha 0.5: 2, 4, 4 smooth to 2, 3, 3.5", golden_op::smoothing,
         {NaN, 2, 4, 4}, 1, 3, {NaN, 2, 3, 3.5f}},
        {"Smooth -1 is Alpha +inf: inf - inf from the first step", golden_op::smoothing,
         {NaN, 2, 4, 4}, 1, -1, {NaN, 2, NaN, NaN}},

        {"velocity of squares: seed 1 unscaled, then slopes x 200", golden_op::vel,
         {0, 1, 4, 9, 16, 25}, 1, 1, {E, 1, 600, 1000, 1400, 1800}},
        {"velocity of a line, smoothed and scaled by 100 / 2 x 2", golden_op::vel,
         {0, 1, 2, 3, 4, 5}, 2, 3, {E, E, 1, 100, 100, 100}},
        {"constant input: +0.0 after the markers", golden_op::vel,
         {7, 7, 7, 7, 7}, 2, 5, {E, E, 0.0f, 0.0f, 0.0f}},
        {"constant input, Smooth -1: NaN from the first smoothed bar", golden_op::vel,
         {7, 7, 7, 7, 7}, 2, -1, {E, E, 0.0f, NaN, NaN}},
        {"velocity, Count == Length: markers only", golden_op::vel,
         {1, 2, 3}, 3, 1, {E, E, E}},
        {"velocity, Count < Length: markers only", golden_op::vel,
         {1, 2, 3}, 5, 1, {E, E, E}},
        {"Count == Length + 1; look-back summed from k = 1 up (else 0x3E638E3B)", golden_op::vel,
         {0, 0, 3, 2}, 3, 1, {E, E, E, from_bits(0x3E638E39)}},
        {"scaling grouped ((100 e) / 3) x 2 (a factor 200/3 gives 0x42F471C7)", golden_op::vel,
         {0, 1, 3, 0, 4}, 3, 1, {E, E, E, -3.5f / 3.0f, from_bits(0x42F471C8)}},
        {"near FLT_MAX: 100 e / 2 x 2 stays finite where 200 e would overflow", golden_op::vel,
         {0, 2e36f, 4e36f, 6e36f}, 2, 1, {E, E, 2e36f, from_bits(0x7F16769A)}},
        {"Length 0: 0/0 everywhere, no marker", golden_op::vel,
         {1, 2, 3}, 0, 3, {NaN, NaN, NaN}},
        {"Smooth 1 with an infinite slope: NaN (0 x inf) after it", golden_op::vel,
         {0, 1, 3, inf, 5, 6}, 1, 1, {E, 1, 400, inf, NaN, NaN}},
        {"Empty_Value in the input is a number: the seed overflows, all later inf", golden_op::vel,
         {0, 1, E, 3, 4, 5}, 2, 3, {E, E, inf, inf, inf, inf}},

        {"acceleration of squares: constant slope change 2 x 100", golden_op::acc,
         {0, 1, 4, 9, 16, 25}, 1, 1, {E, E, E, 200, 200, 200}},
        {"the acceleration's smoothed velocity, seed unsmoothed", golden_op::smoothed_velocity,
         {0, 1, 4, 9, 16, 25, 36}, 1, 3, {E, 1, 2, 3.5f, 5.25f, 7.125f, 9.0625f}},
        {"acceleration over that smoothed velocity", golden_op::acc,
         {0, 1, 4, 9, 16, 25, 36}, 1, 3, {E, E, E, 150, 175, 187.5f, 193.75f}},
        {"acceleration of a line: markers up to 2 Length, then 0", golden_op::acc,
         {0, 1, 2, 3, 4, 5}, 2, 3, {E, E, E, E, E, 0.0f}},
        {"acceleration, Count == 2 Length + 1: markers only", golden_op::acc,
         {1, 2, 3, 4, 5}, 2, 3, {E, E, E, E, E}},
        {"acceleration, Count < Length: markers only", golden_op::acc,
         {1, 2, 3}, 4, 3, {E, E, E}},
        {"acceleration, Length 0: a marker at 0, then NaN", golden_op::acc,
         {1, 2, 3}, 0, 3, {E, NaN, NaN}},
        {"steady rise by 3, Smooth 1: +0.0 from 2 Length + 1", golden_op::acc,
         {7, 10, 13, 16, 19, 22, 25, 28}, 2, 1, {E, E, E, E, E, 0.0f, 0.0f, 0.0f}},
        {"steady rise by 3, Smooth 3: smoothing keeps the velocity exact", golden_op::acc,
         {7, 10, 13, 16, 19, 22, 25, 28}, 2, 3, {E, E, E, E, E, 0.0f, 0.0f, 0.0f}},
        {"steady rise by 3, Smooth -1: NaN from 2 Length + 1", golden_op::acc,
         {7, 10, 13, 16, 19, 22, 25, 28}, 2, -1, {E, E, E, E, E, NaN, NaN, NaN}},
    };
    return cases;
}

}  // namespace zarn::test
