// The engine's C interface: each entry point sets the defined arithmetic,
// takes the stream's busy flag, checks its arguments and calls the inside.
#include <zarn_engine.h>
#include <zarn_fenv.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "engine.h"

namespace zarn::engine {
namespace {

// One thread-local object, so that a call finds it with one look-up (in a
// shared library each thread-local variable costs a call to find).
struct last_error {
    char text[256];
    // Stays -1 unless the thread's latest failure was a gap, when it holds the gap's bar.
    long long index = -1;
};
thread_local last_error error;

// Shared by all threads: -1 leaves the choice to the dispatch, any other value is a kernel id cast
// to int.
std::atomic<int> forced_kernel{-1};

// One thread on a stream at a time: a second is refused, never waited for.
class hold {
public:
    // Swaps busy from 0 to 1 in one atomic step, so of two threads arriving together only one gets
    // the stream. The acquire pairs with the release in the destructor: the new holder sees what
    // the last one wrote to the state.
    explicit hold(zarn_stream* s) : s_(s) {
        int expected = 0;
        held_ = s != nullptr && s->busy.compare_exchange_strong(expected, 1, std::memory_order_acquire);
    }
    // A refused hold must leave busy alone: clearing it would let a third thread in beside the one
    // still working.
    ~hold() {
        if (held_) s_->busy.store(0, std::memory_order_release);
    }
    hold(const hold&) = delete;
    hold& operator=(const hold&) = delete;
    // ZARN_OK when held; otherwise the status for a null or busy stream.
    int status() const {
        if (held_) return ZARN_OK;
        if (s_ == nullptr) return fail(ZARN_E_ARGUMENT, "stream is null");
        return fail(ZARN_E_BUSY, "stream is in use by another thread (a stream takes one thread at a time)");
    }

private:
    zarn_stream* s_;
    bool held_;
};

}  // namespace

// Records the message for this thread and hands status back, so a caller can return the result
// directly. An argument may point into error.text itself, as when the last message is passed on as
// a kernel name, so the text is formatted in a local buffer first. Anything past 255 characters is
// cut.
int fail(int status, const char* format, ...) {
    char text[sizeof error.text];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    last_error& e = error;
    std::memcpy(e.text, text, sizeof text);
    e.index = -1;
    return status;
}

int fail_gap(unsigned long long bar, const char* where) {
    // fail sets the index to -1, so the bar has to be stored after it; the other order would lose
    // it.
    fail(ZARN_E_GAP, "gap (NaN) at bar %llu of the %s, refused by gaps=error", bar, where);
    error.index = static_cast<long long>(bar);
    return ZARN_E_GAP;
}

series::kernel current_kernel(int length, int count) {
    // A forced kernel is used whatever the length and count. With avx512 forced, a call that
    // computes 100 bars runs it, though the dispatch would pick it only from 256.
    const int forced = forced_kernel.load(std::memory_order_relaxed);
    return forced < 0 ? series::selected_kernel(length, count) : static_cast<series::kernel>(forced);
}

series::kernel current_kernel() { return current_kernel(0, INT_MAX); }

int check_kind(int kind) {
    if (kind != ZARN_VELOCITY && kind != ZARN_ACCELERATION)
        return fail(ZARN_E_ARGUMENT, "kind %d is neither ZARN_VELOCITY nor ZARN_ACCELERATION", kind);
    return ZARN_OK;
}

int check_settings(int length, int smooth, int gaps, int seed) {
    if (length < 1 || length > ZARN_MAX_LENGTH)
        return fail(ZARN_E_ARGUMENT, "length %d is outside 1 ... %d", length, ZARN_MAX_LENGTH);
    if (smooth < 1)
        return fail(ZARN_E_ARGUMENT, "smooth %d is outside 1 ... %d", smooth, ZARN_MAX_SMOOTH);
    if (gaps != ZARN_GAPS_PROPAGATE && gaps != ZARN_GAPS_SKIP && gaps != ZARN_GAPS_ERROR)
        return fail(ZARN_E_ARGUMENT, "gaps %d is not a gap policy (propagate 0, skip 1, error 2)", gaps);
    if (seed != ZARN_SEED_VALUE && seed != ZARN_SEED_EMPTY)
        return fail(ZARN_E_ARGUMENT, "seed %d is neither ZARN_SEED_VALUE nor ZARN_SEED_EMPTY", seed);
    return ZARN_OK;
}

}  // namespace zarn::engine

using namespace zarn::engine;

// A 32-bit host guarantees only 4-byte stack alignment: realign on entry,
// as the two functions do.
#if defined(__i386__) && defined(__GNUC__)
#define ZARN_ENGINE_EXPORT extern "C" ZARN_ENGINE_API __attribute__((force_align_arg_pointer))
#else
#define ZARN_ENGINE_EXPORT extern "C" ZARN_ENGINE_API
#endif

// The pointer leads to this thread's own buffer: the next failing call on the thread overwrites
// it, and nothing here clears it on success, so the text means something only after an error
// status.
ZARN_ENGINE_EXPORT const char* zarn_last_error(void) { return error.text; }

ZARN_ENGINE_EXPORT long long zarn_last_error_index(void) { return error.index; }

ZARN_ENGINE_EXPORT const char* zarn_engine_version(void) { return ZARN_VERSION_STRING; }

ZARN_ENGINE_EXPORT int zarn_batch(int kind, const float* input, size_t count, int length,
                                  int smooth, int gaps, int seed, float empty, float* output) {
    defined_arithmetic mode;
    return batch(kind, input, count, length, smooth, gaps, seed, empty, output);
}

ZARN_ENGINE_EXPORT int zarn_batch_interruptible(int kind, const float* input, size_t count,
                                                int length, int smooth, int gaps, int seed,
                                                float empty, float* output,
                                                int (*interrupted)(void*), void* context) {
    defined_arithmetic mode;
    if (interrupted == nullptr) return fail(ZARN_E_ARGUMENT, "interrupted is null");
    // The callback is asked between blocks of bars and not after the last, so a series that fits
    // one block never calls it. A nonzero answer ends the run with ZARN_E_INTERRUPTED, and output
    // may be partly written by then.
    const interrupt stop{interrupted, context};
    return batch(kind, input, count, length, smooth, gaps, seed, empty, output, &stop);
}

ZARN_ENGINE_EXPORT int zarn_batch_f64(int kind, const double* input, size_t count, int length,
                                      int smooth, int gaps, int seed, float empty, float* output) {
    defined_arithmetic mode;
    if (count > 0 && input == nullptr) return fail(ZARN_E_ARGUMENT, "input is null");
    if (count > static_cast<size_t>(ZARN_MAX_COUNT))
        return fail(ZARN_E_ARGUMENT, "count %zu is beyond ZARN_MAX_COUNT (2^31 - 1)", count);
    // At least one float, since malloc(0) may return null and would then pass for a lack of
    // memory.
    auto* values = static_cast<float*>(std::malloc((count > 0 ? count : 1) * sizeof(float)));
    if (values == nullptr) return fail(ZARN_E_MEMORY, "out of memory for the float copy of the input");
    // NaN stays NaN, so the gaps keep their bars. batch compares output with this copy and not
    // with input, which has been read to its end by then.
    for (size_t j = 0; j < count; ++j) values[j] = static_cast<float>(input[j]);
    const int status = batch(kind, values, count, length, smooth, gaps, seed, empty, output);
    std::free(values);
    return status;
}

ZARN_ENGINE_EXPORT int zarn_batch_vel_acc(const float* input, size_t count, int length,
                                          int smooth, int gaps, int seed, float empty,
                                          float* velocity, float* acceleration) {
    defined_arithmetic mode;
    return batch_vel_acc(input, count, length, smooth, gaps, seed, empty, velocity, acceleration);
}

ZARN_ENGINE_EXPORT size_t zarn_find_gap(const float* values, size_t count) {
    return values == nullptr ? count : find_gap(values, count);
}

ZARN_ENGINE_EXPORT int zarn_stream_new(int kind, int length, int smooth, int gaps, int seed,
                                       float empty, zarn_stream** out) {
    // Once out is known not to be null it is cleared, so each failure below leaves the caller a
    // null stream and never a half-built one.
    if (out == nullptr) return fail(ZARN_E_ARGUMENT, "out is null");
    *out = nullptr;
    if (const int status = check_kind(kind); status != ZARN_OK) return status;
    if (const int status = check_settings(length, smooth, gaps, seed); status != ZARN_OK)
        return status;
    auto* s = new (std::nothrow) zarn_stream;
    if (s == nullptr) return fail(ZARN_E_MEMORY, "out of memory for a stream");
    defined_arithmetic mode;
    init(s->state, kind, length, smooth, gaps, seed, empty);
    *out = s;
    return ZARN_OK;
}

ZARN_ENGINE_EXPORT void zarn_stream_free(zarn_stream* stream) {
    if (stream == nullptr) return;
    release(stream->state);
    delete stream;
}

ZARN_ENGINE_EXPORT int zarn_stream_copy(zarn_stream* stream, zarn_stream** out) {
    if (out == nullptr) return fail(ZARN_E_ARGUMENT, "out is null");
    *out = nullptr;
    // Holds the source only, since no other thread knows the new stream yet. Without the hold, an
    // update elsewhere could change the state halfway through the copy.
    hold h(stream);
    if (const int status = h.status(); status != ZARN_OK) return status;
    auto* s = new (std::nothrow) zarn_stream;
    if (s == nullptr) return fail(ZARN_E_MEMORY, "out of memory for a stream");
    if (const int status = copy(stream->state, s->state); status != ZARN_OK) {
        delete s;
        return status;
    }
    *out = s;
    return ZARN_OK;
}

ZARN_ENGINE_EXPORT int zarn_stream_update(zarn_stream* stream, float x, float* out) {
    // The hold comes before the argument check, so a null or busy stream is reported ahead of a
    // null out. It is also destroyed last, after mode.
    hold h(stream);
    if (const int status = h.status(); status != ZARN_OK) return status;
    if (out == nullptr) return fail(ZARN_E_ARGUMENT, "out is null");
    defined_arithmetic mode;
    return update(stream->state, x, out);
}

ZARN_ENGINE_EXPORT int zarn_stream_update_many(zarn_stream* stream, const float* values,
                                               size_t count, float* out) {
    hold h(stream);
    if (const int status = h.status(); status != ZARN_OK) return status;
    if (count > 0 && (values == nullptr || out == nullptr))
        return fail(ZARN_E_ARGUMENT, values == nullptr ? "values is null" : "out is null");
    // Identical arrays pass, shifted ones do not: with count 4 and out at values + 1, three
    // elements are shared and the call is refused before the state changes.
    if (count > 0 && values != out && zarn::series::overlap({values, count}, {out, count}))
        return fail(ZARN_E_ARGUMENT, "out partly overlaps values (it may be values itself)");
    defined_arithmetic mode;
    return update_many(stream->state, values, count, out);
}

ZARN_ENGINE_EXPORT int zarn_stream_preview(zarn_stream* stream, float x, float* out) {
    hold h(stream);
    if (const int status = h.status(); status != ZARN_OK) return status;
    if (out == nullptr) return fail(ZARN_E_ARGUMENT, "out is null");
    defined_arithmetic mode;
    return preview(stream->state, x, out);
}

ZARN_ENGINE_EXPORT int zarn_stream_reset(zarn_stream* stream) {
    hold h(stream);
    if (const int status = h.status(); status != ZARN_OK) return status;
    reset(stream->state);
    return ZARN_OK;
}

ZARN_ENGINE_EXPORT int zarn_stream_get_info(zarn_stream* stream, zarn_stream_info* info) {
    hold h(stream);
    if (const int status = h.status(); status != ZARN_OK) return status;
    if (info == nullptr) return fail(ZARN_E_ARGUMENT, "info is null");
    // Read under the hold, so fed, taken and ready belong to the same moment and not to either
    // side of an update.
    const stream_state& s = stream->state;
    info->kind = s.kind;
    info->length = s.length;
    info->smooth = s.smooth;
    info->gaps = s.gaps;
    info->seed = s.seed;
    info->empty = s.empty;
    info->fed = s.fed;
    info->taken = s.taken;
    info->ready = s.ready ? 1 : 0;
    return ZARN_OK;
}

ZARN_ENGINE_EXPORT int zarn_stream_save(zarn_stream* stream, void* buffer, size_t capacity,
                                        size_t* size) {
    hold h(stream);
    if (const int status = h.status(); status != ZARN_OK) return status;
    if (size == nullptr) return fail(ZARN_E_ARGUMENT, "size is null");
    // The size goes out before the buffer is looked at: a first call with a null buffer asks for
    // it, a second one saves. A buffer too small also gets the needed size back, with nothing
    // written into it.
    const size_t needed = saved_size(stream->state);
    *size = needed;
    if (buffer == nullptr) return ZARN_OK;
    if (capacity < needed)
        return fail(ZARN_E_ARGUMENT, "capacity %zu is below the %zu bytes of the state", capacity, needed);
    save(stream->state, static_cast<unsigned char*>(buffer));
    return ZARN_OK;
}

ZARN_ENGINE_EXPORT int zarn_stream_load(const void* buffer, size_t size, zarn_stream** out) {
    if (out == nullptr) return fail(ZARN_E_ARGUMENT, "out is null");
    *out = nullptr;
    if (buffer == nullptr) return fail(ZARN_E_ARGUMENT, "buffer is null");
    auto* s = new (std::nothrow) zarn_stream;
    if (s == nullptr) return fail(ZARN_E_MEMORY, "out of memory for a stream");
    // When load fails, the new stream is deleted and *out keeps its null.
    if (const int status = load(static_cast<const unsigned char*>(buffer), size, s->state);
        status != ZARN_OK) {
        delete s;
        return status;
    }
    *out = s;
    return ZARN_OK;
}

// find_kernel cannot return null here: a forced id was taken from a table row, and the dispatch
// picks only from the same table.
ZARN_ENGINE_EXPORT const char* zarn_kernel_name(void) {
    // The choice for a long series: shorter ones may take a narrower kernel.
    return zarn::series::find_kernel(current_kernel())->name;
}

// Forces one kernel on every thread, or with null or auto gives the choice back to the dispatch.
// Either refusal returns before the store, so the earlier choice stays. A batch already computing
// keeps the kernel it started with.
ZARN_ENGINE_EXPORT int zarn_set_kernel(const char* name) {
    if (name == nullptr || std::strcmp(name, "auto") == 0) {
        forced_kernel.store(-1);
        return ZARN_OK;
    }
    const zarn::series::kernel_row* r = zarn::series::find_kernel(std::string_view(name));
    if (r == nullptr) return fail(ZARN_E_ARGUMENT, "kernel %.64s is not in this build", name);
    // Without this test the dispatch would quietly run the scalar kernel under the forced name,
    // since it falls back to that for a kernel the CPU lacks.
    if (!zarn::series::runnable(*r)) return fail(ZARN_E_ARGUMENT, "kernel %s does not run on this CPU", name);
    forced_kernel.store(static_cast<int>(r->id));
    return ZARN_OK;
}
