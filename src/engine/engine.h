// The engine's inside: the streams, the batch calls under gap policies, and
// the saved-state format. Nothing here throws or aborts: every failure is a
// status (zarn_engine.h's codes) with its text set by fail().
#pragma once

#include <zarn_engine.h>
#include <zarn_fenv.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dispatch/dispatch.h"
#include "series/series.h"

namespace zarn::engine {

// The defined arithmetic (round to nearest, no FTZ/DAZ) for the scope of
// an entry point, the caller's mode back after it.
class defined_arithmetic {
public:
    defined_arithmetic() { zarn_fp_enter(&env_); }
    ~defined_arithmetic() { zarn_fp_leave(&env_); }
    defined_arithmetic(const defined_arithmetic&) = delete;
    defined_arithmetic& operator=(const defined_arithmetic&) = delete;

private:
    zarn_fp_env env_;
};

// Records this thread's last error (printf-style) and returns status.
int fail(int status, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// A gap error: its bar goes to zarn_last_error_index().
int fail_gap(unsigned long long bar, const char* where);

// The kernel a call of Length length over count values runs on: the CPU's
// choice for it (series::selected_kernel) or a forced one.
series::kernel current_kernel(int length, int count);
// The same for a long series, for a caller without a call's shape.
series::kernel current_kernel();

inline bool is_gap(float v) { return series::is_nan(v); }

int check_kind(int kind);
int check_settings(int length, int smooth, int gaps, int seed);

// The last n values fed, contiguous and oldest first, in a buffer that grows
// while they come (a huge n costs only the values fed) and, once full,
// slides its values back to the front when it runs out. values[end] is
// where the next value goes: a bar's slope reads the n values before it
// and the value itself there.
struct window {
    float* values = nullptr;
    std::size_t capacity = 0;
    std::size_t end = 0;     // one past the newest value
    std::size_t filled = 0;  // values fed, counted up to n
    std::size_t n = 0;

    // Room for one more value at values[end], the values kept as they are;
    // false when memory runs out (nothing changed).
    bool make_room();
    void push(float v) {  // after make_room()
        values[end++] = v;
        if (filled < n) ++filled;
    }
    void clear();
    bool assign(const float* v, std::size_t count);  // the values, oldest first
    bool copy_from(const window& other);
    const float* begin() const { return values + end - filled; }
};

struct stream_state {
    int kind;
    std::int32_t length;
    std::int32_t smooth;
    int gaps;
    int seed;
    float empty;
    unsigned long long fed = 0;
    unsigned long long taken = 0;
    bool ready = false;
    series::smoothing smoothing;  // the velocity's, its previous the unscaled e
    window inputs;                // the last Length values taken
    window velocities;            // acceleration: the last Length velocities
};

}  // namespace zarn::engine

struct zarn_stream {
    zarn::engine::stream_state state;
    std::atomic<int> busy{0};  // an int: a byte-wide compare-and-swap needs libatomic on RISC-V
};

namespace zarn::engine {

// On a stream the caller holds (busy set).
void init(stream_state& s, int kind, int length, int smooth, int gaps, int seed, float empty);
void release(stream_state& s);
int update(stream_state& s, float x, float* out);
int update_many(stream_state& s, const float* x, std::size_t count, float* out);
int preview(stream_state& s, float x, float* out);
void reset(stream_state& s);
int copy(const stream_state& from, stream_state& to);

std::size_t saved_size(const stream_state& s);
void save(const stream_state& s, unsigned char* out);
int load(const unsigned char* bytes, std::size_t size, stream_state& s);

// What zarn_batch_interruptible asks between blocks of bars.
struct interrupt {
    int (*check)(void*);
    void* context;
};

int batch(int kind, const float* input, std::size_t count, int length, int smooth, int gaps,
          int seed, float empty, float* output, const interrupt* stop = nullptr);
int batch_vel_acc(const float* input, std::size_t count, int length, int smooth, int gaps,
                  int seed, float empty, float* velocity, float* acceleration);
std::size_t find_gap(const float* values, std::size_t count);

}  // namespace zarn::engine
