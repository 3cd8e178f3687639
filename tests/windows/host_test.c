/* Zarn.dll as a Windows host uses it: loaded with LoadLibrary, both
 * functions found by name and by ordinal, called through cdecl pointers.
 * On 32-bit Windows a host guarantees only 4-byte stack alignment, so every
 * call is made with the stack 0, 4, 8 and 12 bytes below a 16-byte boundary,
 * with known values in the registers the callee must preserve. The results
 * are compared with the unit suite's golden cases or, with --sp500, its
 * S&P digests.
 * Usage: zarn_windows_tests [--sp500] [path-to-Zarn.dll] */
#include <inttypes.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <xmmintrin.h>

#include <zarn.h>

#include "host_reference.h"

typedef void(ZARN_CALL *indicator_fn)(const float *, int, int, int, float *);

static int failures = 0;

#define CHECK(cond, ...)                   \
    do {                                   \
        if (!(cond)) {                     \
            ++failures;                    \
            fprintf(stderr, "FAILED: ");   \
            fprintf(stderr, __VA_ARGS__);  \
            fprintf(stderr, "\n");         \
        }                                  \
    } while (0)

/* The floating-point controls a call must leave alone: MXCSR without its
 * sticky exception flags and, on 32-bit x86, the x87 control word. */
static uint32_t fp_controls(void) {
    uint32_t controls = _mm_getcsr() & ~0x3Fu;
#if defined(__i386__)
    uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    controls |= (uint32_t)cw << 16;
#endif
    return controls;
}

#if defined(__i386__)
enum { MISALIGNMENTS = 4 };
static const unsigned misalignments[MISALIGNMENTS] = {0, 4, 8, 12};

/* What call_misaligned reads (fn ... misalign) and records. The offsets are
 * the assembly's. */
struct call_frame {
    indicator_fn fn;        /* 0 */
    const float *input;     /* 4 */
    int length;             /* 8 */
    int smooth;             /* 12 */
    int count;              /* 16 */
    float *output;          /* 20 */
    uint32_t misalign;      /* 24 */
    uint32_t saved_esp;     /* 28 */
    uint32_t after[4];      /* 32: ebx, esi, edi, ebp after the call */
    uint32_t esp_at_call;   /* 48 */
    uint32_t esp_after;     /* 52 */
};
typedef char frame_layout_is_the_assembly_s[offsetof(struct call_frame, misalign) == 24 &&
                                                    offsetof(struct call_frame, esp_after) == 52
                                                ? 1
                                                : -1];

static const uint32_t sentinels[4] = {0x1B1B1B1Bu, 0x2E2E2E2Eu, 0x3D3D3D3Du, 0x4BEB4BEBu};

/* Pushes the five arguments with the stack pointer at the call `misalign`
 * bytes below a 16-byte boundary, loads the sentinels into ebx, esi, edi and
 * ebp, calls, and records those registers and the stack pointer after. */
__attribute__((naked)) static void call_misaligned(struct call_frame *f __attribute__((unused))) {
    __asm__(
        "push %ebp\n\t"
        "push %ebx\n\t"
        "push %esi\n\t"
        "push %edi\n\t"
        "mov 20(%esp), %eax\n\t"
        "mov %esp, 28(%eax)\n\t"
        "lea -64(%esp), %ecx\n\t"
        "and $-16, %ecx\n\t"
        "sub 24(%eax), %ecx\n\t"
        "mov %ecx, %esp\n\t"
        "mov %eax, 20(%esp)\n\t" /* the frame, above the arguments */
        "mov 4(%eax), %edx\n\t"
        "mov %edx, 0(%esp)\n\t"
        "mov 8(%eax), %edx\n\t"
        "mov %edx, 4(%esp)\n\t"
        "mov 12(%eax), %edx\n\t"
        "mov %edx, 8(%esp)\n\t"
        "mov 16(%eax), %edx\n\t"
        "mov %edx, 12(%esp)\n\t"
        "mov 20(%eax), %edx\n\t"
        "mov %edx, 16(%esp)\n\t"
        "mov %esp, 48(%eax)\n\t"
        "mov (%eax), %edx\n\t"
        "mov $0x1B1B1B1B, %ebx\n\t"
        "mov $0x2E2E2E2E, %esi\n\t"
        "mov $0x3D3D3D3D, %edi\n\t"
        "mov $0x4BEB4BEB, %ebp\n\t"
        "call *%edx\n\t"
        "mov 20(%esp), %eax\n\t"
        "mov %ebx, 32(%eax)\n\t"
        "mov %esi, 36(%eax)\n\t"
        "mov %edi, 40(%eax)\n\t"
        "mov %ebp, 44(%eax)\n\t"
        "mov %esp, 52(%eax)\n\t"
        "mov 28(%eax), %esp\n\t"
        "pop %edi\n\t"
        "pop %esi\n\t"
        "pop %ebx\n\t"
        "pop %ebp\n\t"
        "ret\n\t");
}

static void call(indicator_fn fn, const float *in, int length, int smooth, int count,
                 float *out, unsigned misalign) {
    static const char *const names[4] = {"ebx", "esi", "edi", "ebp"};
    struct call_frame f = {fn, in, length, smooth, count, out, misalign, 0, {0}, 0, 0};
    call_misaligned(&f);
    CHECK((f.esp_at_call + misalign) % 16 == 0, "stack not %u bytes off at the call", misalign);
    CHECK(f.esp_after == f.esp_at_call, "stack pointer moved by %d (not cdecl)",
          (int)(f.esp_after - f.esp_at_call));
    for (int r = 0; r < 4; ++r)
        CHECK(f.after[r] == sentinels[r], "%s not preserved: %08" PRIX32 " (stack %u off)",
              names[r], f.after[r], misalign);
}
#else
/* The 64-bit ABI fixes the stack alignment at every call. */
enum { MISALIGNMENTS = 1 };
static const unsigned misalignments[MISALIGNMENTS] = {0};

static void call(indicator_fn fn, const float *in, int length, int smooth, int count,
                 float *out, unsigned misalign) {
    (void)misalign;
    fn(in, length, smooth, count, out);
}
#endif

static indicator_fn as_indicator(FARPROC p) {
    indicator_fn fn;
    memcpy(&fn, &p, sizeof fn);
    return fn;
}

static void golden_cases(indicator_fn fns[2]) {
    int rows = 0;
    struct zarn_ref_row c;
    for (int i = 0; zarn_ref_case(i, &c); ++i, ++rows)
        for (int m = 0; m < MISALIGNMENTS; ++m) {
            float *out = zarn_ref_poisoned(c.count);
            call(fns[c.acceleration], c.input, c.length, c.smooth, c.count, out, misalignments[m]);
            CHECK(zarn_ref_same(c.expected, out, c.count), "%s (stack %u off)", c.reason,
                  misalignments[m]);
            free(out);
        }
    CHECK(rows > 0, "no golden cases");
    printf("golden cases: %d, each at %d stack alignments\n", rows, MISALIGNMENTS);
}

struct golden {
    int length, smooth;
    uint64_t vel, acc;
};
static const struct golden goldens[] = {
#include "sp500_digests.inc"
};

/* Returns 0, or 77 (skipped) without the reference data. */
static int sp500_digests(indicator_fn fns[2]) {
    int n = 0;
    const float *closes = zarn_ref_sp500(&n);
    if (!closes) {
        printf("skipped: no reference data at %s\n", zarn_ref_data_dir());
        return 77;
    }
    float *out = zarn_ref_poisoned(n);
    for (size_t g = 0; g < sizeof goldens / sizeof goldens[0]; ++g)
        for (int m = 0; m < MISALIGNMENTS; ++m)
            for (int f = 0; f < 2; ++f) {
                call(fns[f], closes, goldens[g].length, goldens[g].smooth, n, out,
                     misalignments[m]);
                const uint64_t expected = f ? goldens[g].acc : goldens[g].vel;
                CHECK(zarn_ref_digest(out, n) == expected,
                      "%s Length %d Smooth %d drifted (stack %u off)",
                      f ? "Zarn_Avg_Acc" : "Zarn_Avg_Vel", goldens[g].length, goldens[g].smooth,
                      misalignments[m]);
            }
    free(out);
    printf("S&P digests: %d settings, both functions, at %d stack alignments\n",
           (int)(sizeof goldens / sizeof goldens[0]), MISALIGNMENTS);
    return 0;
}

int main(int argc, char **argv) {
    int sp500 = 0;
    const char *path = "Zarn.dll";
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--sp500") == 0)
            sp500 = 1;
        else
            path = argv[i];
    }

    const uint32_t controls = fp_controls();
    HMODULE module = LoadLibraryA(path);
    if (!module) {
        fprintf(stderr, "FAILED: cannot load %s (error %lu)\n", path, GetLastError());
        return 1;
    }
    CHECK(fp_controls() == controls, "loading changed the floating-point controls");

    /* Ordinals follow name order: 1 is Zarn_Avg_Acc, 2 is Zarn_Avg_Vel. */
    static const char *const names[2] = {"Zarn_Avg_Vel", "Zarn_Avg_Acc"};
    static const WORD ordinals[2] = {2, 1};
    indicator_fn fns[2];
    for (int f = 0; f < 2; ++f) {
        fns[f] = as_indicator(GetProcAddress(module, names[f]));
        const indicator_fn by_ordinal =
            as_indicator(GetProcAddress(module, MAKEINTRESOURCEA(ordinals[f])));
        if (!fns[f] || fns[f] != by_ordinal) {
            fprintf(stderr, "FAILED: %s by name and by ordinal %u differ or are missing\n",
                    names[f], ordinals[f]);
            return 1;
        }
    }
    CHECK(!GetProcAddress(module, MAKEINTRESOURCEA(3)), "an export at ordinal 3");

    int rc = 0;
    if (sp500)
        rc = sp500_digests(fns);
    else
        golden_cases(fns);
    CHECK(fp_controls() == controls, "the calls changed the floating-point controls");

    FreeLibrary(module);
    if (failures) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    return rc;
}
