// The dispatch's decisions on made-up processors: CPUID and XGETBV words to
// features, and features and a call's shape to a kernel, which must never be
// one the processor cannot run; and the kernels found by name.
#include <gtest/gtest.h>

#include <string>

#include "dispatch/cpu.h"
#include "dispatch/dispatch.h"

namespace zarn::test {
namespace {

using series::kernel;

// CPUID bits: leaf 1 ECX, leaf 7 EBX.
constexpr std::uint32_t fma = 1u << 12, osxsave = 1u << 27, avx = 1u << 28;
constexpr std::uint32_t avx2 = 1u << 5, avx512f = 1u << 16, avx512vl = 1u << 31;
constexpr std::uint32_t haswell_ecx = fma | osxsave | avx;
// Both names hold the AVX2 and FMA bit, since AVX-512 is reported only on top of it; a set with
// series::cpu_avx512 alone is tried separately below.
constexpr unsigned avx2_fma = series::cpu_avx2_fma, avx512 = series::cpu_avx2_fma | series::cpu_avx512;

// The id lists the highest CPUID leaf, leaf 1 ECX, leaf 7 EBX and the XGETBV word, in that order;
// features is the exact set expected from them.
struct cpu_case {
    const char* name;
    series::x86_cpuid id;
    unsigned features;
};

// In the last word 0x7 means the OS saves x87, SSE and YMM state, and 0x3 lacks the YMM bit. 0xE7
// adds bits 5 to 7 for opmask and ZMM; 0x67 lacks bit 7, ZMM16-31, so AVX-512 must be refused
// while AVX2 stays.
const cpu_case cpus[] = {
    {"Nehalem: no AVX", {11, 0x80982201u, 0, 0}, 0},
    {"Sandy Bridge: AVX without FMA or AVX2", {13, osxsave | avx, 0, 0x7}, 0},
    {"Haswell", {13, haswell_ecx, avx2, 0x7}, avx2_fma},
    {"Haswell, the OS saves no YMM state", {13, haswell_ecx, avx2, 0x3}, 0},
    {"Haswell, OSXSAVE clear", {13, fma | avx, avx2, 0}, 0},
    {"leaf 7 beyond the maximum", {6, haswell_ecx, avx2 | avx512f | avx512vl, 0xE7}, 0},
    {"Skylake-SP, the OS saves opmask and ZMM state", {22, haswell_ecx, avx2 | avx512f | avx512vl, 0xE7}, avx512},
    {"Skylake-SP as qemu 7.2 reports it (no AVX-512)", {22, 0xFED83203u, 0x019803A9u, 0x207}, avx2_fma},
    {"Knights Landing: AVX-512F without VL", {13, haswell_ecx, avx2 | avx512f, 0xE7}, avx2_fma},
    {"AVX-512, the OS saves no ZMM state", {22, haswell_ecx, avx2 | avx512f | avx512vl, 0x7}, avx2_fma},
    {"AVX-512, the OS saves opmask and ZMM0-15 but not ZMM16-31", {22, haswell_ecx, avx2 | avx512f | avx512vl, 0x67},
     avx2_fma},
    {"AVX-512 without FMA (no such CPU)", {22, osxsave | avx, avx2 | avx512f | avx512vl, 0xE7}, 0},
};

TEST(CpuFeatures, FromTheCpuidAndXgetbvWords) {
    for (const cpu_case& c : cpus) EXPECT_EQ(series::cpu_features_of(c.id), c.features) << c.name;
}

// Calls at the edges of the least bars a row asks for, and beyond the contract.
struct call_shape {
    // Signed, so that a negative Length can be passed as well.
    std::int32_t length, count;
};
// Count - Length decides: {14, 269} and {5, 260} leave 255 bars, {14, 270} and {100, 356} leave
// 256. The last rows put both values near the top of the 32-bit range.
const call_shape calls[] = {{0, 0},     {14, 0},      {14, 10},       {1, 100},      {5, 260},
                            {14, 269},  {14, 270},    {100, 356},     {100, 10000},  {-1, 1000000},
                            {1, 1 << 30}, {(1 << 30) - 1, 1 << 30}, {INT32_MAX, INT32_MAX}};

// Only the choice is made here and no kernel runs, so processors unlike the host can be checked.
TEST(KernelChoice, NeverAKernelTheCpuCannotRun) {
    for (const cpu_case& c : cpus)
        for (const call_shape& call : calls) {
            const auto* row = series::find_kernel(series::choose_kernel(c.features, call.length, call.count));
            // Stops the test before a null row is dereferenced below.
            ASSERT_NE(row, nullptr);
            EXPECT_TRUE(series::runnable(*row, c.features))
                << c.name << ": " << row->name << " at Length " << call.length << ", Count " << call.count;
        }
}

TEST(KernelChoice, TheFastestForTheCall) {
#if defined(ZARN_X86)
    struct expectation {
        unsigned features;
        call_shape call;
        kernel k;
    };
    // {100, 10} has fewer bars than its Length, so the difference is -90 and the choice falls to
    // avx2 as for any short call.
    const expectation expected[] = {
        {0, {14, 100000}, kernel::sse2},
        {avx2_fma, {14, 100000}, kernel::avx2},
        {avx512, {14, 100000}, kernel::avx512},
        {avx512, {1, 100000}, kernel::avx512},
        // AVX-512 from 256 bars (Count - Length) on.
        {avx512, {14, 269}, kernel::avx2},
        {avx512, {14, 270}, kernel::avx512},
        {avx512, {100, 10}, kernel::avx2},
        {series::cpu_avx512, {14, 100000}, kernel::sse2},  // AVX-512 without the AVX2 it needs
    };
    for (const auto& e : expected)
        EXPECT_EQ(series::choose_kernel(e.features, e.call.length, e.call.count), e.k)
            << "features " << e.features << ", Length " << e.call.length << ", Count " << e.call.count;
#else
    // One vector kernel or none: the same for every call and every feature bit.
    for (const call_shape& call : calls)
        EXPECT_EQ(series::choose_kernel(avx512, call.length, call.count), series::available_kernels().back());
#endif
}

// Ties the choice tested above on made-up features to the one made for the host, by kernel and by
// name.
TEST(KernelChoice, ThisCpuTakesItsOwnFeatures) {
    for (const call_shape& call : calls) {
        const kernel k = series::choose_kernel(series::cpu_features(), call.length, call.count);
        EXPECT_EQ(series::selected_kernel(call.length, call.count), k);
        EXPECT_STREQ(series::selected_kernel_name(call.length, call.count), series::kernel_name(k));
    }
}

// Addresses are compared, so both lookups must return the table's own row and not a copy.
TEST(KernelNames, EachRowIsFoundByItsNameAndNothingElseIs) {
    for (const auto& row : series::kernel_table()) {
        EXPECT_EQ(series::find_kernel(row.name), &row);
        EXPECT_EQ(series::find_kernel(row.id), &row);
        // A longer name must fail, which a prefix comparison would let through.
        EXPECT_EQ(series::find_kernel(std::string(row.name) + "x"), nullptr);
    }
    // Names match whole and by case: "avx" is only the start of a real name, and "scalar " has a
    // trailing space.
    for (const char* name : {"", "AVX2", "avx", "fastest", "scalar "})
        EXPECT_EQ(series::find_kernel(name), nullptr) << name;
}

}  // namespace
}  // namespace zarn::test
