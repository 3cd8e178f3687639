/* A minimal host: loads the Zarn module by name at run time, as a charting
 * platform does, and prints both indicators for a short built-in series.
 * Usage: zarn_host [path-to-module] */
#include <stdio.h>
#include <string.h>

#include <zarn.h>

#if defined(_WIN32)
#include <windows.h>
/* Opens the module, looks up both exports by name, runs them over the same closes and prints one
   row per bar. The two platform branches supply the same three names and module_t, so main has no
   conditional code. A module that cannot be opened or lacks an export ends the program with status
   1 before any call. */
#define MODULE_NAME "Zarn.dll"
typedef HMODULE module_t;
static module_t open_module(const char *name) { return LoadLibraryA(name); }
static void *find_symbol(module_t m, const char *name) {
    FARPROC p = GetProcAddress(m, name);
    void *q;
    /* Copies the pointer's bytes, since ISO C defines no conversion from a function pointer to
       void *. */
    memcpy(&q, &p, sizeof q);
    return q;
}
#else
#include <dlfcn.h>
#define MODULE_NAME "libzarn.so"
typedef void *module_t;
/* RTLD_NOW resolves the module's symbols at once, so an unresolved one fails here rather than in a
   later call. */
static module_t open_module(const char *name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }
static void *find_symbol(module_t m, const char *name) { return dlsym(m, name); }
#endif

/* Must match the exports' calling convention, __cdecl on 32-bit Windows. */
typedef void(ZARN_CALL *indicator_fn)(const float *, int, int, int, float *);

static const float closes[] = {
    100.00f, 101.25f, 102.50f, 101.75f, 103.00f, 104.50f, 106.00f, 105.25f,
    104.00f, 105.50f, 107.25f, 108.00f, 109.75f, 109.00f, 110.50f, 112.00f,
};
enum { COUNT = sizeof closes / sizeof closes[0], LENGTH = 3, SMOOTH = 3 };

static void print_cell(float v) {
    if (v == Empty_Value)
        printf(" %12s", "-");
    else
        printf(" %12.6g", (double)v);
}

int main(int argc, char **argv) {
    const char *name = argc > 1 ? argv[1] : MODULE_NAME;
    module_t module = open_module(name);
    if (!module) {
        fprintf(stderr, "zarn_host: cannot load %s\n", name);
        return 1;
    }
    indicator_fn vel, acc;
    void *p = find_symbol(module, "Zarn_Avg_Vel");
    memcpy(&vel, &p, sizeof vel);
    p = find_symbol(module, "Zarn_Avg_Acc");
    memcpy(&acc, &p, sizeof acc);
    if (!vel || !acc) {
        fprintf(stderr, "zarn_host: %s lacks Zarn_Avg_Vel or Zarn_Avg_Acc\n", name);
        return 1;
    }

    float v[COUNT], a[COUNT];
    /* Values start at bar 3 with the unscaled seed: (-0.75 + 0.5 / 2 + 1.75 / 3) / 3, about
       0.0278. The acceleration starts at bar 2 * 3 + 1 = 7. */
    vel(closes, LENGTH, SMOOTH, COUNT, v);
    acc(closes, LENGTH, SMOOTH, COUNT, a);

    printf("Length %d, Smooth %d ('-' marks a bar without a value)\n", LENGTH, SMOOTH);
    printf("%4s %12s %12s %12s\n", "bar", "close", "avg_vel", "avg_acc");
    for (int j = 0; j < COUNT; ++j) {
        printf("%4d %12.6g", j, (double)closes[j]);
        print_cell(v[j]);
        print_cell(a[j]);
        printf("\n");
    }
    return 0;
}
