package zarn;

import java.lang.invoke.MethodHandles;
import java.lang.invoke.VarHandle;
import java.lang.ref.Cleaner;
import java.util.ConcurrentModificationException;
import java.util.Objects;

/**
 * What both streams do: an indicator one bar at a time, for live bars, kept
 * by the native engine.
 *
 * <p>{@link #update(float)} returns the value the batch call gives for that
 * bar of the whole series fed so far, with the same bits, in O(length) time.
 * A stream's memory grows with the bars fed, up to the last {@code length}
 * values (twice that for the acceleration): a stream at
 * {@link Indicators#MAX_LENGTH} costs little until bars arrive. Its state
 * can be saved as bytes and loaded again, by this binding or any other of the
 * library's, on any platform.
 *
 * <p>A stream holds native memory: close it (try-with-resources), after
 * which its methods throw {@link IllegalStateException}. A stream that is
 * never closed is released once it is unreachable, by a {@link Cleaner}.
 *
 * <p>Threads: a stream takes one thread at a time. A call while another
 * thread is in a call on the same stream (or a {@code close} then) throws
 * {@link ConcurrentModificationException} and changes nothing; it is never
 * waited for. Different streams may be used from different threads at once.
 */
public abstract sealed class IndicatorStream implements AutoCloseable permits VelocityStream, AccelerationStream {
    private static final Cleaner CLEANER = Cleaner.create();
    private static final VarHandle GUARD;
    private static final int FREE = 0;
    private static final int IN_CALL = 1;
    private static final int CLOSED = 2;

    static {
        try {
            GUARD = MethodHandles.lookup().findVarHandle(IndicatorStream.class, "guard", int.class);
        } catch (ReflectiveOperationException e) {
            throw new ExceptionInInitializerError(e);
        }
    }

    /** The engine's stream; valid until closed. */
    private final long handle;
    private final Cleaner.Cleanable cleanable;
    /** FREE, IN_CALL or CLOSED: one call at a time, and none once closed. */
    @SuppressWarnings("unused")
    private int guard;
    private final int length;
    private final int smooth;
    private final Gaps gaps;
    private final float empty;
    /** The engine's ZARN_SEED_* (the velocity's; the acceleration's is VALUE). */
    final int seedCode;

    /** Wraps a new engine stream of the given kind, freeing it if its kind is not that. */
    IndicatorStream(long handle, int kind, String type) {
        this.handle = handle;
        this.cleanable = CLEANER.register(this, new Release(handle));
        long[] info = info();
        if (info[0] != kind) {
            close();
            String other = kind == Native.VELOCITY ? "AccelerationStream" : "VelocityStream";
            throw new IllegalArgumentException("state: a saved " + other + "; load it with " + other
                    + ".load, not " + type + ".load");
        }
        length = (int) info[1];
        smooth = (int) info[2];
        gaps = Gaps.of((int) info[3]);
        seedCode = (int) info[4];
        empty = Float.intBitsToFloat((int) info[5]);
    }

    /** Frees the engine's stream; holds no reference to the stream object. */
    private static final class Release implements Runnable {
        private final long handle;

        Release(long handle) {
            this.handle = handle;
        }

        @Override
        public void run() {
            Native.streamFree(handle);
        }
    }

    // ---- making engine streams

    static long create(int kind, int length, int smooth, Gaps gaps, float empty, Seed seed) {
        Objects.requireNonNull(gaps, "gaps");
        Objects.requireNonNull(seed, "seed");
        Native.ensureLoaded();
        long handle = Native.streamNew(kind, length, smooth, gaps.code, seed.code, Indicators.canonical(empty));
        if (handle <= 0) throw Failures.of(Failures.status(handle), "x");
        return handle;
    }

    static long loaded(byte[] state) {
        Objects.requireNonNull(state, "state");
        Native.ensureLoaded();
        long handle = Native.streamLoad(state, state.length);
        if (handle <= 0) throw Failures.of(Failures.status(handle), "state");
        return handle;
    }

    /** An engine copy of this stream. */
    final long copied() {
        enter();
        long copy;
        try {
            copy = Native.streamCopy(handle);
        } finally {
            leave();
        }
        if (copy <= 0) throw Failures.of(Failures.status(copy), "x");
        return copy;
    }

    // ---- the guard

    private void enter() {
        if (!GUARD.compareAndSet(this, FREE, IN_CALL)) refuse((int) GUARD.getVolatile(this));
    }

    private void leave() {
        GUARD.setRelease(this, FREE);
    }

    private void refuse(int state) {
        if (state == CLOSED) throw new IllegalStateException("zarn: the " + getClass().getSimpleName() + " is closed");
        throw new ConcurrentModificationException("zarn: the " + getClass().getSimpleName()
                + " is in use by another thread (a stream takes one thread at a time)");
    }

    // ---- the calls

    /**
     * Takes the next bar's price and returns the indicator at that bar.
     *
     * @param x the bar's price
     * @return the bar's value, or {@code empty} while there is none (and for a gap under {@link Gaps#SKIP})
     * @throws GapException if x is NaN and the policy is {@link Gaps#ERROR}; nothing is fed
     * @throws ConcurrentModificationException if another thread is in a call on this stream
     * @throws IllegalStateException if the stream is closed
     */
    public final float update(float x) {
        enter();
        long result;
        try {
            result = Native.streamUpdate(handle, x);
        } finally {
            leave();
        }
        return value(result);
    }

    /**
     * Takes the next bar's price as a double, rounded to binary32 first. See {@link #update(float)}.
     *
     * @param x the bar's price
     * @return the bar's value
     * @throws GapException if x is NaN and the policy is {@link Gaps#ERROR}; nothing is fed
     * @throws ConcurrentModificationException if another thread is in a call on this stream
     * @throws IllegalStateException if the stream is closed
     */
    public final float update(double x) {
        return update(Indicators.narrow(x));
    }

    /**
     * The value the stream would give if its next bar closed at {@code x},
     * without feeding it: for a live chart's forming bar. The state is unchanged.
     *
     * @param x the forming bar's price
     * @return what {@link #update(float)} would return for it
     * @throws GapException if x is NaN and the policy is {@link Gaps#ERROR}
     * @throws ConcurrentModificationException if another thread is in a call on this stream
     * @throws IllegalStateException if the stream is closed
     */
    public final float preview(float x) {
        enter();
        long result;
        try {
            result = Native.streamPreview(handle, x);
        } finally {
            leave();
        }
        return value(result);
    }

    /** The float of a call that returns its status in the upper half, or its exception. */
    private static float value(long statusAndValue) {
        int status = (int) (statusAndValue >>> 32);
        if (status != Native.OK) throw Failures.of(status, "x");
        return Float.intBitsToFloat((int) statusAndValue);
    }

    /**
     * The preview of a price given as a double, rounded to binary32 first. See {@link #preview(float)}.
     *
     * @param x the forming bar's price
     * @return what {@link #update(double)} would return for it
     * @throws GapException if x is NaN and the policy is {@link Gaps#ERROR}
     * @throws ConcurrentModificationException if another thread is in a call on this stream
     * @throws IllegalStateException if the stream is closed
     */
    public final float preview(double x) {
        return preview(Indicators.narrow(x));
    }

    /**
     * Takes the next bars, oldest first, and returns their values: what
     * {@link #update(float)} gives for each, in one native call. Under
     * {@link Gaps#ERROR} a gap among them is refused before any is fed.
     *
     * @param values the bars' prices
     * @return one value per bar
     * @throws NullPointerException if values is null
     * @throws GapException if values has a NaN and the policy is {@link Gaps#ERROR};
     *     its bar counts the bars fed to the stream before it
     * @throws ConcurrentModificationException if another thread is in a call on this stream
     * @throws IllegalStateException if the stream is closed
     */
    public final float[] updateMany(float[] values) {
        Objects.requireNonNull(values, "values");
        float[] output = new float[values.length];
        updateMany(values, output);
        return output;
    }

    /**
     * Takes the next bars into an array of the caller's. See {@link #updateMany(float[])}.
     *
     * @param values the bars' prices
     * @param output as many elements as values; may be values itself
     * @throws NullPointerException if values or output is null
     * @throws IllegalArgumentException if output's length is not values'
     * @throws GapException if values has a NaN and the policy is {@link Gaps#ERROR};
     *     nothing is fed or written
     * @throws ConcurrentModificationException if another thread is in a call on this stream
     * @throws IllegalStateException if the stream is closed
     */
    public final void updateMany(float[] values, float[] output) {
        Objects.requireNonNull(values, "values");
        Indicators.checkOutput(output, "output", values.length);
        enter();
        int status;
        try {
            status = Native.streamUpdateMany(handle, values, values.length, output == values ? null : output);
        } finally {
            leave();
        }
        if (status != Native.OK) throw Failures.of(status, "values");
    }

    /**
     * Takes the next bars given as doubles, each rounded to binary32 first. See {@link #updateMany(float[])}.
     *
     * @param values the bars' prices
     * @return one value per bar
     * @throws NullPointerException if values is null
     * @throws GapException if values has a NaN and the policy is {@link Gaps#ERROR}; nothing is fed
     * @throws ConcurrentModificationException if another thread is in a call on this stream
     * @throws IllegalStateException if the stream is closed
     */
    public final float[] updateMany(double[] values) {
        float[] floats = Indicators.toFloats(values, "values");
        updateMany(floats, floats);
        return floats;
    }

    /**
     * Back to the state of a new stream with the same settings.
     *
     * @throws ConcurrentModificationException if another thread is in a call on this stream
     * @throws IllegalStateException if the stream is closed
     */
    public final void reset() {
        enter();
        int status;
        try {
            status = Native.streamReset(handle);
        } finally {
            leave();
        }
        if (status != Native.OK) throw Failures.of(status, "x");
    }

    /**
     * The stream's state as bytes, in the engine's versioned, little-endian
     * format that every binding of the library and every platform loads
     * ({@link VelocityStream#load}, {@link AccelerationStream#load}).
     *
     * @return the saved state
     * @throws ConcurrentModificationException if another thread is in a call on this stream
     * @throws IllegalStateException if the stream is closed
     */
    public final byte[] save() {
        enter();
        try {
            long size = Native.streamSaveSize(handle);
            if (size < 0) throw Failures.of(Failures.status(size), "x");
            byte[] state = new byte[Math.toIntExact(size)];
            int status = Native.streamSave(handle, state, state.length);
            if (status != Native.OK) throw Failures.of(status, "x");
            return state;
        } finally {
            leave();
        }
    }

    /**
     * The bars fed so far, gaps included: the index of the next bar.
     *
     * @return the count of updates
     * @throws ConcurrentModificationException if another thread is in a call on this stream
     * @throws IllegalStateException if the stream is closed
     */
    public final long count() {
        return info()[6];
    }

    /**
     * Whether the last bar fed got a value (from the first bar with one, except at a skipped gap).
     *
     * @return whether the last update gave a value
     * @throws ConcurrentModificationException if another thread is in a call on this stream
     * @throws IllegalStateException if the stream is closed
     */
    public final boolean isReady() {
        return info()[8] != 0;
    }

    private long[] info() {
        long[] info = new long[9];
        enter();
        int status;
        try {
            status = Native.streamInfo(handle, info);
        } finally {
            leave();
        }
        if (status != Native.OK) throw Failures.of(status, "x");
        return info;
    }

    /**
     * The look-back length.
     *
     * @return the length
     */
    public final int length() {
        return length;
    }

    /**
     * The smoothing length.
     *
     * @return the smoothing length
     */
    public final int smooth() {
        return smooth;
    }

    /**
     * The gap policy.
     *
     * @return the policy
     */
    public final Gaps gaps() {
        return gaps;
    }

    /**
     * The value of bars without one.
     *
     * @return the empty value
     */
    public final float empty() {
        return empty;
    }

    /**
     * A stream in this one's present state that goes on by itself.
     *
     * @return the copy, a stream of its own to close
     * @throws ConcurrentModificationException if another thread is in a call on this stream
     * @throws IllegalStateException if the stream is closed
     */
    public abstract IndicatorStream copy();

    /**
     * Releases the stream's native memory. Closing again does nothing.
     *
     * @throws ConcurrentModificationException if another thread is in a call on this stream
     */
    @Override
    public final void close() {
        int was = (int) GUARD.compareAndExchange(this, FREE, CLOSED);
        if (was == IN_CALL) refuse(was);
        if (was == FREE) cleanable.clean();
    }

    /**
     * The stream's type and settings.
     *
     * @return for example {@code VelocityStream(length 14, smooth 3, gaps SKIP, empty NaN)}
     */
    @Override
    public String toString() {
        return getClass().getSimpleName() + "(length " + length + ", smooth " + smooth + ", gaps " + gaps
                + ", empty " + empty + ")";
    }
}
