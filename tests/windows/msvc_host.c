/* A host as an MSVC toolchain builds one: compiled by clang-cl, linked by
 * lld-link against Zarn.lib (the import library made from the .def file)
 * with no C runtime at all. Its entry point calls both functions on the
 * worked example and returns 0 when every bit is right. */
#include <zarn.h>

/* MSVC code that uses floating point refers to this symbol of the C
 * runtime, which this program does without. */
int _fltused = 0;

static unsigned bits_of(float v) {
    union {
        float f;
        unsigned u;
    } b;
    b.f = v;
    return b.u;
}

int start(void) {
    static const float x[6] = {0, 1, 4, 9, 16, 25};
    /* Empty_Value, 1, 600, 1000, 1400, 1800 and Empty_Value x 3, 200 x 3 */
    static const unsigned vel_bits[6] = {0x7F7FC99Eu, 0x3F800000u, 0x44160000u,
                                         0x447A0000u, 0x44AF0000u, 0x44E10000u};
    static const unsigned acc_bits[6] = {0x7F7FC99Eu, 0x7F7FC99Eu, 0x7F7FC99Eu,
                                         0x43480000u, 0x43480000u, 0x43480000u};
    float vel[6], acc[6];
    int j, wrong = 0;
    Zarn_Avg_Vel(x, 1, 1, 6, vel);
    Zarn_Avg_Acc(x, 1, 1, 6, acc);
    for (j = 0; j < 6; ++j) {
        if (bits_of(vel[j]) != vel_bits[j]) wrong |= 1;
        if (bits_of(acc[j]) != acc_bits[j]) wrong |= 2;
    }
    return wrong;
}
