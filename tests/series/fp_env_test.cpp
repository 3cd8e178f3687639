// The host's floating-point environment: a call leaves the control bits
// (rounding, exception masks, flush-to-zero, denormals-are-zero; on x86 also
// the x87 control word) and the raised status flags as it found them, and
// under a host's non-default rounding or flushing every kernel and export
// gives what the scalar kernel gives under the same mode.
#include <zarn.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "support/call_paths.h"
#include "dispatch/dispatch.h"
#include "support/test_support.h"

#if defined(ZARN_X86)
#include <xmmintrin.h>
#endif

namespace zarn::test {
namespace {

// The bits a call must not change. x86: MXCSR without its sticky flags,
// and the x87 control word. AArch64: FPCR (its flags live in FPSR).
struct control_state {
    std::uint32_t word = 0;
    std::uint16_t x87 = 0;
    bool operator==(const control_state&) const = default;
};

#if defined(ZARN_X86)
constexpr std::uint32_t mxcsr_flags = 0x003F;
constexpr std::uint32_t mxcsr_control = 0xFFC0;
constexpr std::uint32_t round_down = 1u << 13, round_up = 2u << 13, round_toward_zero = 3u << 13;
constexpr std::uint32_t rounding_bits = 3u << 13;
constexpr std::uint32_t flush_to_zero = 1u << 15, denormals_are_zero = 1u << 6;

control_state read_control() {
    control_state s;
    s.word = _mm_getcsr() & mxcsr_control;
#if defined(__GNUC__)
    __asm__ volatile("fnstcw %0" : "=m"(s.x87));
#endif
    return s;
}

void write_control(const control_state& s) {
    _mm_setcsr((_mm_getcsr() & mxcsr_flags) | s.word);
#if defined(__GNUC__)
    __asm__ volatile("fldcw %0" : : "m"(s.x87));
#endif
}

std::uint32_t raised_flags() { return _mm_getcsr() & mxcsr_flags; }
void raise_all_flags() { _mm_setcsr(_mm_getcsr() | mxcsr_flags); }
void clear_flags() { _mm_setcsr(_mm_getcsr() & ~mxcsr_flags); }
constexpr std::uint32_t all_flags = mxcsr_flags;
constexpr std::uint32_t overflow_flag = 1u << 3, inexact_flag = 1u << 5;

#elif defined(ZARN_AARCH64)
constexpr std::uint32_t round_up = 1u << 22, round_down = 2u << 22, round_toward_zero = 3u << 22;
constexpr std::uint32_t rounding_bits = 3u << 22;
constexpr std::uint32_t flush_to_zero = 1u << 24;  // FZ flushes inputs and results alike
constexpr std::uint32_t denormals_are_zero = 0;
constexpr std::uint64_t fpsr_flags = 0x9F;  // IOC DZC OFC UFC IXC, IDC

control_state read_control() {
    std::uint64_t fpcr = 0;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    return {static_cast<std::uint32_t>(fpcr), 0};
}

void write_control(const control_state& s) {
    const std::uint64_t fpcr = s.word;
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
}

std::uint32_t raised_flags() {
    std::uint64_t fpsr = 0;
    __asm__ volatile("mrs %0, fpsr" : "=r"(fpsr));
    return static_cast<std::uint32_t>(fpsr & fpsr_flags);
}

void set_fpsr_flags(bool raised) {
    std::uint64_t fpsr = 0;
    __asm__ volatile("mrs %0, fpsr" : "=r"(fpsr));
    fpsr = raised ? fpsr | fpsr_flags : fpsr & ~fpsr_flags;
    __asm__ volatile("msr fpsr, %0" : : "r"(fpsr));
}
void raise_all_flags() { set_fpsr_flags(true); }
void clear_flags() { set_fpsr_flags(false); }
constexpr std::uint32_t all_flags = fpsr_flags;
constexpr std::uint32_t overflow_flag = 1u << 2, inexact_flag = 1u << 4;
#endif

#if defined(ZARN_X86) || defined(ZARN_AARCH64)
#define ZARN_TEST_FP_CONTROL 1

// Restores the environment a test found, whatever the test does.
class scoped_environment {
public:
    scoped_environment() : saved_(read_control()) {}
    ~scoped_environment() { write_control(saved_); }
    scoped_environment(const scoped_environment&) = delete;
    scoped_environment& operator=(const scoped_environment&) = delete;
    const control_state& saved() const { return saved_; }

private:
    control_state saved_;
};
#endif

struct fp_mode {
    const char* name;
    std::uint32_t rounding;  // 0: to nearest
    std::uint32_t flush;     // bits set on top
};

void PrintTo(const fp_mode& m, std::ostream* os) { *os << m.name; }

// The host settings under test. A mode whose bits do not exist on this
// processor (denormals-are-zero alone on AArch64) is skipped there.
const fp_mode host_modes[] = {
#if defined(ZARN_TEST_FP_CONTROL)
    {"toward_zero", round_toward_zero, 0},
    {"up", round_up, 0},
    {"down", round_down, 0},
    {"flush_to_zero", 0, flush_to_zero},
    {"denormals_are_zero", 0, denormals_are_zero},
    {"flush_and_denormals_are_zero", 0, flush_to_zero | denormals_are_zero},
    {"up_and_flush", round_up, flush_to_zero | denormals_are_zero},
#else
    {"none_on_this_processor", 0, 0},
#endif
};

#if defined(ZARN_TEST_FP_CONTROL)
std::optional<control_state> with_mode(control_state base, const fp_mode& m) {
    if (m.rounding == 0 && m.flush == 0) return std::nullopt;
    base.word = (base.word & ~rounding_bits) | m.rounding | m.flush;
    return base;
}
#endif

// Series whose results depend on the mode: ordinary prices (rounding of
// every quotient and sum), values near the top of the range (overflow goes
// to infinity or to the largest finite value), and tiny and subnormal
// values (flushed or not).
struct mode_input {
    const char* name;
    std::vector<float> values;
};

const std::vector<mode_input>& mode_inputs() {
    static const std::vector<mode_input> inputs = [] {
        // Alternating signs from 2^126 to 1.5 x 2^127: differences stay
        // finite, sums of their quotients overflow.
        auto huge = random_walk(200, 3, 0.5f, 0.25f);
        for (std::size_t j = 0; j < huge.size(); ++j)
            huge[j] = (j % 2 ? -0x1p126f : 0x1p126f) * (1.0f + std::fabs(huge[j]) / 4.0f);
        return std::vector<mode_input>{{"prices", random_walk(200, 1, 1200.0f, 9.0f)},
                                       {"huge", huge},
                                       {"tiny", random_walk(200, 2, 4e-39f, 1e-39f)},
                                       {"near 2^-37", random_walk(200, 4, 0x1p-36f, 0x1p-38f)}};
    }();
    return inputs;
}

struct lengths {
    int length, smooth;
};
// Lengths around the vector widths, each with enough bars for both
// functions to reach their smoothed values.
const lengths mode_lengths[] = {{1, 3}, {3, 2}, {4, 3}, {5, 1}, {8, 3}, {9, 7}, {16, 3}, {17, 4}, {33, 3}};

class HostMode : public ::testing::TestWithParam<fp_mode> {};

TEST_P(HostMode, EveryKernelAndExportGivesScalarBitsUnderTheMode) {
#if !defined(ZARN_TEST_FP_CONTROL)
    GTEST_SKIP() << "no floating-point control register known on this processor";
#else
    scoped_environment env;
    const auto mode = with_mode(env.saved(), GetParam());
    if (!mode) GTEST_SKIP() << GetParam().name << " does not exist on this processor";

    bool mode_changed_something = false;
    for (const auto& input : mode_inputs())
        for (const auto& [length, smooth] : mode_lengths) {
            const auto& in = input.values;
            write_control(env.saved());
            const auto vel_nearest =
                run_path(call_path::vel, series::kernel::scalar, in, length, smooth, poison_a);
            const auto acc_nearest =
                run_path(call_path::acc, series::kernel::scalar, in, length, smooth, poison_a);

            write_control(*mode);
            const auto vel =
                run_path(call_path::vel, series::kernel::scalar, in, length, smooth, poison_a);
            const auto acc =
                run_path(call_path::acc, series::kernel::scalar, in, length, smooth, poison_a);
            mode_changed_something |= first_difference(vel_nearest.output, vel.output) ||
                                      first_difference(acc_nearest.output, acc.output);

            // Copies: clang 14 cannot capture structured bindings.
            auto check = [&, length = length, smooth = smooth](call_path p, series::kernel k) {
                const auto got = run_path(p, k, in, length, smooth, poison_b);
                EXPECT_TRUE(same_series(is_acceleration(p) ? acc.output : vel.output, got.output))
                    << path_name(p) << " on " << series::kernel_name(k) << ", " << input.name
                    << " L=" << length << " S=" << smooth;
            };
            for (const auto k : series::available_kernels())
                for (const auto p : kernel_paths) check(p, k);
            for (const auto p : export_paths) check(p, series::kernel::scalar);
        }
    EXPECT_TRUE(mode_changed_something)
        << GetParam().name << " left every scalar result as under the default mode: the inputs "
        << "no longer show the mode";
#endif
}

INSTANTIATE_TEST_SUITE_P(Modes, HostMode, ::testing::ValuesIn(host_modes),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(HostEnvironment, CallsLeaveControlBitsAndRaisedFlagsAsFound) {
#if !defined(ZARN_TEST_FP_CONTROL)
    GTEST_SKIP() << "no floating-point control register known on this processor";
#else
    scoped_environment env;
    std::vector<control_state> starts = {env.saved()};
    for (const auto& m : host_modes)
        if (const auto s = with_mode(env.saved(), m)) starts.push_back(*s);
#if defined(ZARN_X86)
    // 53-bit x87 precision, as Windows starts a process; and x87 rounding
    // toward zero.
    for (const std::uint16_t x87 : {std::uint16_t{0x027F}, std::uint16_t{0x0C7F}}) {
        control_state s = env.saved();
        s.x87 = x87;
        starts.push_back(s);
    }
#endif
    const auto& inputs = mode_inputs();
    for (const auto& start : starts)
        for (const auto& input : {inputs[0], inputs[1], inputs[2]})
            for (const int length : {1, 8, 17}) {
                auto check = [&](call_path p, series::kernel k) {
                    write_control(start);
                    raise_all_flags();
                    run_path(p, k, input.values, length, 3, poison_a);
                    const auto after = read_control();
                    const auto flags = raised_flags();
                    write_control(env.saved());
                    EXPECT_EQ(after, start)
                        << path_name(p) << " on " << series::kernel_name(k) << ", "
                        << input.name << " L=" << length << ": control " << std::hex
                        << start.word << "/" << start.x87 << " became " << after.word << "/"
                        << after.x87;
                    EXPECT_EQ(flags, all_flags)
                        << path_name(p) << " on " << series::kernel_name(k)
                        << " cleared raised flags";
                };
                for (const auto k : series::available_kernels())
                    for (const auto p : kernel_paths) check(p, k);
                for (const auto p : export_paths) check(p, series::kernel::scalar);
            }
#endif
}

// The flags a slope pass raises are those of its arithmetic: a kernel that
// saved and restored the register would hide them from the host. (Checked
// at the kernel, since the smoothing and scaling after it raise flags of
// their own.)
TEST(HostEnvironment, SlopePassRaisesTheFlagsOfItsArithmetic) {
#if !defined(ZARN_TEST_FP_CONTROL)
    GTEST_SKIP() << "no floating-point control register known on this processor";
#else
    scoped_environment env;
    bool saw_overflow = false;
    for (const auto& input : {mode_inputs()[0], mode_inputs()[1]})
        for (const int length : {1, 3, 8, 17}) {
            const auto& x = input.values;
            auto flags_of = [&](series::kernel k) {
                std::vector<float> y(x.size());
                clear_flags();
                series::avg_slope_pass(k, x.data(), y.data(), static_cast<std::size_t>(length),
                                       x.size(), length, series::arrays::apart);
                return raised_flags() & (overflow_flag | inexact_flag);
            };
            const auto expected = flags_of(series::kernel::scalar);
            saw_overflow |= (expected & overflow_flag) != 0;
            for (const auto k : series::available_kernels())
                EXPECT_EQ(flags_of(k) & expected, expected)
                    << series::kernel_name(k) << ", " << input.name << " L=" << length
                    << ": flags raised " << std::hex << flags_of(k) << ", scalar " << expected;
        }
    EXPECT_TRUE(saw_overflow) << "no input made the scalar slope pass overflow";
#endif
}

}  // namespace
}  // namespace zarn::test
