package zarn;

import java.util.Objects;

/**
 * Average velocity and average acceleration of a price series, oldest bar
 * first, computed by the native engine with the same bits on every platform.
 *
 * <p>Every result has one value per bar. Bars without a value (the look-back
 * is not complete yet, or a gap skipped) hold {@code empty}: NaN by default,
 * or {@link #EMPTY_VALUE} for the library's own marker, or any value given.
 * Gaps (NaN prices) are skipped by default; see {@link Gaps}. The methods keep
 * no state and may be called from any number of threads at once, on shared
 * input too; an output array must not be written by another call at the same
 * time.
 *
 * <p>Errors: {@link NullPointerException} for a null array or setting,
 * {@link IllegalArgumentException} naming the argument for a length, smooth or
 * output length out of range, {@link GapException} for a gap under
 * {@link Gaps#ERROR} (nothing is written then), {@link UnsatisfiedLinkError}
 * when the native library cannot be loaded on this platform.
 */
public final class Indicators {
    /** The library's version. */
    public static final String VERSION = "0.2.0";

    /**
     * The library's marker for a bar without a value: 3.4e38 rounded to
     * binary32, bit pattern 0x7F7FC99E. Pass it as {@code empty} to get the C
     * functions' raw output; test for it with {@code ==}.
     */
    public static final float EMPTY_VALUE = 3.4e38f;

    /** The bit pattern of {@link #EMPTY_VALUE}, as {@link Float#floatToRawIntBits} gives it. */
    public static final int EMPTY_VALUE_BITS = 0x7F7FC99E;

    /** The largest look-back length: 2^30 - 1. */
    public static final int MAX_LENGTH = (1 << 30) - 1;

    /** The largest smoothing length: 2^31 - 1. */
    public static final int MAX_SMOOTH = Integer.MAX_VALUE;

    private Indicators() {
    }

    /**
     * Whether a value is the marker {@link #EMPTY_VALUE}.
     *
     * @param value a value of a result
     * @return {@code value == EMPTY_VALUE}
     */
    public static boolean isEmpty(float value) {
        return value == EMPTY_VALUE;
    }

    /**
     * The name of the kernel the engine runs on this CPU ("avx2", "sse2",
     * "neon", "scalar", ...). Every kernel gives the same bits.
     *
     * @return the kernel's name
     */
    public static String kernel() {
        Native.ensureLoaded();
        return Native.kernelName();
    }

    /**
     * Both indicators of one series, as {@link #avgVelAcc(float[], int, int)} gives them.
     *
     * @param velocity the average velocity, one value per bar
     * @param acceleration the average acceleration, one value per bar
     */
    public record VelAcc(float[] velocity, float[] acceleration) {
    }

    // ---- average velocity

    /**
     * Average velocity: for each bar the mean of the slopes over 1 ...
     * {@code length} bars back, smoothed exponentially over {@code smooth} bars
     * and scaled by 200 / length. Bar {@code length} holds the unscaled seed of
     * the smoothing; gaps are skipped; bars without a value are NaN.
     *
     * @param input prices, oldest bar first
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link #MAX_SMOOTH}; the factor is 2 / (smooth + 1)
     * @return one value per bar of input
     * @throws NullPointerException if input is null
     * @throws IllegalArgumentException if length or smooth is out of range
     */
    public static float[] avgVel(float[] input, int length, int smooth) {
        return avgVel(input, length, smooth, Gaps.SKIP, Float.NaN, Seed.VALUE);
    }

    /**
     * Average velocity under a gap policy. See {@link #avgVel(float[], int, int)}.
     *
     * @param input prices, oldest bar first
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link #MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @return one value per bar of input
     * @throws NullPointerException if input or gaps is null
     * @throws IllegalArgumentException if length or smooth is out of range
     * @throws GapException if input has a NaN and gaps is {@link Gaps#ERROR}
     */
    public static float[] avgVel(float[] input, int length, int smooth, Gaps gaps) {
        return avgVel(input, length, smooth, gaps, Float.NaN, Seed.VALUE);
    }

    /**
     * Average velocity with every setting. See {@link #avgVel(float[], int, int)}.
     *
     * @param input prices, oldest bar first
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link #MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @param empty the value of bars without one: NaN, {@link #EMPTY_VALUE} or any other
     * @param seed whether bar {@code length} holds the unscaled seed or {@code empty}
     * @return one value per bar of input
     * @throws NullPointerException if input, gaps or seed is null
     * @throws IllegalArgumentException if length or smooth is out of range
     * @throws GapException if input has a NaN and gaps is {@link Gaps#ERROR}
     */
    public static float[] avgVel(float[] input, int length, int smooth, Gaps gaps, float empty, Seed seed) {
        Objects.requireNonNull(input, "input");
        float[] output = new float[input.length];
        avgVel(input, output, length, smooth, gaps, empty, seed);
        return output;
    }

    /**
     * Average velocity into an array of the caller's, which allocates
     * nothing: gaps skipped, NaN where there is no value. See
     * {@link #avgVel(float[], int, int)}.
     *
     * @param input prices, oldest bar first
     * @param output as many elements as input; may be input itself
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link #MAX_SMOOTH}
     * @throws NullPointerException if input or output is null
     * @throws IllegalArgumentException if length or smooth is out of range, or
     *     output's length is not input's
     */
    public static void avgVel(float[] input, float[] output, int length, int smooth) {
        avgVel(input, output, length, smooth, Gaps.SKIP, Float.NaN, Seed.VALUE);
    }

    /**
     * Average velocity into an array of the caller's, with every setting. See
     * {@link #avgVel(float[], int, int, Gaps, float, Seed)}.
     *
     * @param input prices, oldest bar first
     * @param output as many elements as input; may be input itself (which costs a copy of it)
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link #MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @param empty the value of bars without one
     * @param seed whether bar {@code length} holds the unscaled seed or {@code empty}
     * @throws NullPointerException if input, output, gaps or seed is null
     * @throws IllegalArgumentException if length or smooth is out of range, or
     *     output's length is not input's
     * @throws GapException if input has a NaN and gaps is {@link Gaps#ERROR};
     *     output is not written
     */
    public static void avgVel(float[] input, float[] output, int length, int smooth, Gaps gaps, float empty,
                              Seed seed) {
        checkArrays(input, output);
        // The velocity reads its input while it writes: over itself, from a copy.
        float[] source = input == output ? input.clone() : input;
        compute(Native.VELOCITY, source, output, length, smooth, gaps, empty, seed);
    }

    /**
     * Average velocity of prices given as doubles, each rounded to binary32
     * first (beyond its range to an infinity). See {@link #avgVel(float[], int, int)}.
     *
     * @param input prices, oldest bar first
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link #MAX_SMOOTH}
     * @return one value per bar of input
     * @throws NullPointerException if input is null
     * @throws IllegalArgumentException if length or smooth is out of range
     */
    public static float[] avgVel(double[] input, int length, int smooth) {
        return avgVel(input, length, smooth, Gaps.SKIP, Float.NaN, Seed.VALUE);
    }

    /**
     * Average velocity of doubles under a gap policy. See {@link #avgVel(double[], int, int)}.
     *
     * @param input prices, oldest bar first
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link #MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @return one value per bar of input
     * @throws NullPointerException if input or gaps is null
     * @throws IllegalArgumentException if length or smooth is out of range
     * @throws GapException if input has a NaN and gaps is {@link Gaps#ERROR}
     */
    public static float[] avgVel(double[] input, int length, int smooth, Gaps gaps) {
        return avgVel(input, length, smooth, gaps, Float.NaN, Seed.VALUE);
    }

    /**
     * Average velocity of doubles with every setting. See
     * {@link #avgVel(float[], int, int, Gaps, float, Seed)}.
     *
     * @param input prices, oldest bar first, each rounded to binary32
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link #MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @param empty the value of bars without one
     * @param seed whether bar {@code length} holds the unscaled seed or {@code empty}
     * @return one value per bar of input
     * @throws NullPointerException if input, gaps or seed is null
     * @throws IllegalArgumentException if length or smooth is out of range
     * @throws GapException if input has a NaN and gaps is {@link Gaps#ERROR}
     */
    public static float[] avgVel(double[] input, int length, int smooth, Gaps gaps, float empty, Seed seed) {
        Objects.requireNonNull(input, "input");
        float[] output = new float[input.length];
        avgVel(input, output, length, smooth, gaps, empty, seed);
        return output;
    }

    /**
     * Average velocity of doubles into an array of the caller's. See
     * {@link #avgVel(double[], int, int)}.
     *
     * @param input prices, oldest bar first, each rounded to binary32
     * @param output as many elements as input
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link #MAX_SMOOTH}
     * @throws NullPointerException if input or output is null
     * @throws IllegalArgumentException if length or smooth is out of range, or
     *     output's length is not input's
     */
    public static void avgVel(double[] input, float[] output, int length, int smooth) {
        avgVel(input, output, length, smooth, Gaps.SKIP, Float.NaN, Seed.VALUE);
    }

    /**
     * Average velocity of doubles into an array of the caller's, with every
     * setting. See {@link #avgVel(float[], int, int, Gaps, float, Seed)}.
     *
     * @param input prices, oldest bar first, each rounded to binary32
     * @param output as many elements as input
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link #MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @param empty the value of bars without one
     * @param seed whether bar {@code length} holds the unscaled seed or {@code empty}
     * @throws NullPointerException if input, output, gaps or seed is null
     * @throws IllegalArgumentException if length or smooth is out of range, or
     *     output's length is not input's
     * @throws GapException if input has a NaN and gaps is {@link Gaps#ERROR};
     *     output is not written
     */
    public static void avgVel(double[] input, float[] output, int length, int smooth, Gaps gaps, float empty,
                              Seed seed) {
        checkArrays(input, output);
        computeDoubles(Native.VELOCITY, input, output, length, smooth, gaps, empty, seed);
    }

    // ---- average acceleration

    /**
     * Average acceleration: 100 times the mean slope, over 1 ... {@code length}
     * bars back, of the smoothed (unscaled) velocity. The first value is at bar
     * 2 length + 1; gaps are skipped; bars without a value are NaN.
     *
     * @param input prices, oldest bar first
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length of the velocity, 1 ... {@link #MAX_SMOOTH}
     * @return one value per bar of input
     * @throws NullPointerException if input is null
     * @throws IllegalArgumentException if length or smooth is out of range
     */
    public static float[] avgAcc(float[] input, int length, int smooth) {
        return avgAcc(input, length, smooth, Gaps.SKIP, Float.NaN);
    }

    /**
     * Average acceleration under a gap policy. See {@link #avgAcc(float[], int, int)}.
     *
     * @param input prices, oldest bar first
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length of the velocity, 1 ... {@link #MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @return one value per bar of input
     * @throws NullPointerException if input or gaps is null
     * @throws IllegalArgumentException if length or smooth is out of range
     * @throws GapException if input has a NaN and gaps is {@link Gaps#ERROR}
     */
    public static float[] avgAcc(float[] input, int length, int smooth, Gaps gaps) {
        return avgAcc(input, length, smooth, gaps, Float.NaN);
    }

    /**
     * Average acceleration with every setting. See {@link #avgAcc(float[], int, int)}.
     *
     * @param input prices, oldest bar first
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length of the velocity, 1 ... {@link #MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @param empty the value of bars without one: NaN, {@link #EMPTY_VALUE} or any other
     * @return one value per bar of input
     * @throws NullPointerException if input or gaps is null
     * @throws IllegalArgumentException if length or smooth is out of range
     * @throws GapException if input has a NaN and gaps is {@link Gaps#ERROR}
     */
    public static float[] avgAcc(float[] input, int length, int smooth, Gaps gaps, float empty) {
        Objects.requireNonNull(input, "input");
        float[] output = new float[input.length];
        avgAcc(input, output, length, smooth, gaps, empty);
        return output;
    }

    /**
     * Average acceleration into an array of the caller's: gaps skipped, NaN
     * where there is no value. See {@link #avgAcc(float[], int, int)}.
     *
     * @param input prices, oldest bar first
     * @param output as many elements as input; may be input itself
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length of the velocity, 1 ... {@link #MAX_SMOOTH}
     * @throws NullPointerException if input or output is null
     * @throws IllegalArgumentException if length or smooth is out of range, or
     *     output's length is not input's
     */
    public static void avgAcc(float[] input, float[] output, int length, int smooth) {
        avgAcc(input, output, length, smooth, Gaps.SKIP, Float.NaN);
    }

    /**
     * Average acceleration into an array of the caller's, with every setting.
     * See {@link #avgAcc(float[], int, int, Gaps, float)}.
     *
     * @param input prices, oldest bar first
     * @param output as many elements as input; may be input itself
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length of the velocity, 1 ... {@link #MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @param empty the value of bars without one
     * @throws NullPointerException if input, output or gaps is null
     * @throws IllegalArgumentException if length or smooth is out of range, or
     *     output's length is not input's
     * @throws GapException if input has a NaN and gaps is {@link Gaps#ERROR};
     *     output is not written
     */
    public static void avgAcc(float[] input, float[] output, int length, int smooth, Gaps gaps, float empty) {
        checkArrays(input, output);
        // The acceleration may write over its input: the engine is told so by a null output.
        compute(Native.ACCELERATION, input, input == output ? null : output, length, smooth, gaps, empty,
                Seed.VALUE);
    }

    /**
     * Average acceleration of prices given as doubles, each rounded to
     * binary32 first. See {@link #avgAcc(float[], int, int)}.
     *
     * @param input prices, oldest bar first
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length of the velocity, 1 ... {@link #MAX_SMOOTH}
     * @return one value per bar of input
     * @throws NullPointerException if input is null
     * @throws IllegalArgumentException if length or smooth is out of range
     */
    public static float[] avgAcc(double[] input, int length, int smooth) {
        return avgAcc(input, length, smooth, Gaps.SKIP, Float.NaN);
    }

    /**
     * Average acceleration of doubles under a gap policy. See {@link #avgAcc(double[], int, int)}.
     *
     * @param input prices, oldest bar first
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length of the velocity, 1 ... {@link #MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @return one value per bar of input
     * @throws NullPointerException if input or gaps is null
     * @throws IllegalArgumentException if length or smooth is out of range
     * @throws GapException if input has a NaN and gaps is {@link Gaps#ERROR}
     */
    public static float[] avgAcc(double[] input, int length, int smooth, Gaps gaps) {
        return avgAcc(input, length, smooth, gaps, Float.NaN);
    }

    /**
     * Average acceleration of doubles with every setting. See
     * {@link #avgAcc(float[], int, int, Gaps, float)}.
     *
     * @param input prices, oldest bar first, each rounded to binary32
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length of the velocity, 1 ... {@link #MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @param empty the value of bars without one
     * @return one value per bar of input
     * @throws NullPointerException if input or gaps is null
     * @throws IllegalArgumentException if length or smooth is out of range
     * @throws GapException if input has a NaN and gaps is {@link Gaps#ERROR}
     */
    public static float[] avgAcc(double[] input, int length, int smooth, Gaps gaps, float empty) {
        Objects.requireNonNull(input, "input");
        float[] output = new float[input.length];
        avgAcc(input, output, length, smooth, gaps, empty);
        return output;
    }

    /**
     * Average acceleration of doubles into an array of the caller's. See
     * {@link #avgAcc(double[], int, int)}.
     *
     * @param input prices, oldest bar first, each rounded to binary32
     * @param output as many elements as input
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length of the velocity, 1 ... {@link #MAX_SMOOTH}
     * @throws NullPointerException if input or output is null
     * @throws IllegalArgumentException if length or smooth is out of range, or
     *     output's length is not input's
     */
    public static void avgAcc(double[] input, float[] output, int length, int smooth) {
        avgAcc(input, output, length, smooth, Gaps.SKIP, Float.NaN);
    }

    /**
     * Average acceleration of doubles into an array of the caller's, with
     * every setting. See {@link #avgAcc(float[], int, int, Gaps, float)}.
     *
     * @param input prices, oldest bar first, each rounded to binary32
     * @param output as many elements as input
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length of the velocity, 1 ... {@link #MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @param empty the value of bars without one
     * @throws NullPointerException if input, output or gaps is null
     * @throws IllegalArgumentException if length or smooth is out of range, or
     *     output's length is not input's
     * @throws GapException if input has a NaN and gaps is {@link Gaps#ERROR};
     *     output is not written
     */
    public static void avgAcc(double[] input, float[] output, int length, int smooth, Gaps gaps, float empty) {
        checkArrays(input, output);
        computeDoubles(Native.ACCELERATION, input, output, length, smooth, gaps, empty, Seed.VALUE);
    }

    // ---- both at once

    /**
     * Average velocity and average acceleration in one pass (the velocity is
     * computed once): the values of {@link #avgVel(float[], int, int)} and
     * {@link #avgAcc(float[], int, int)}.
     *
     * @param input prices, oldest bar first
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link #MAX_SMOOTH}
     * @return both series, one value per bar of input each
     * @throws NullPointerException if input is null
     * @throws IllegalArgumentException if length or smooth is out of range
     */
    public static VelAcc avgVelAcc(float[] input, int length, int smooth) {
        return avgVelAcc(input, length, smooth, Gaps.SKIP, Float.NaN, Seed.VALUE);
    }

    /**
     * Both indicators in one pass, with every setting; the seed is the
     * velocity's. See {@link #avgVel(float[], int, int, Gaps, float, Seed)}.
     *
     * @param input prices, oldest bar first
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link #MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @param empty the value of bars without one
     * @param seed whether the velocity's bar {@code length} holds the unscaled seed or {@code empty}
     * @return both series, one value per bar of input each
     * @throws NullPointerException if input, gaps or seed is null
     * @throws IllegalArgumentException if length or smooth is out of range
     * @throws GapException if input has a NaN and gaps is {@link Gaps#ERROR}
     */
    public static VelAcc avgVelAcc(float[] input, int length, int smooth, Gaps gaps, float empty, Seed seed) {
        Objects.requireNonNull(input, "input");
        VelAcc both = new VelAcc(new float[input.length], new float[input.length]);
        avgVelAcc(input, both.velocity(), both.acceleration(), length, smooth, gaps, empty, seed);
        return both;
    }

    /**
     * Both indicators of doubles in one pass, each price rounded to binary32
     * first. See {@link #avgVelAcc(float[], int, int)}.
     *
     * @param input prices, oldest bar first
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link #MAX_SMOOTH}
     * @return both series, one value per bar of input each
     * @throws NullPointerException if input is null
     * @throws IllegalArgumentException if length or smooth is out of range
     */
    public static VelAcc avgVelAcc(double[] input, int length, int smooth) {
        return avgVelAcc(input, length, smooth, Gaps.SKIP, Float.NaN, Seed.VALUE);
    }

    /**
     * Both indicators of doubles in one pass, with every setting. See
     * {@link #avgVelAcc(float[], int, int, Gaps, float, Seed)}.
     *
     * @param input prices, oldest bar first, each rounded to binary32
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link #MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @param empty the value of bars without one
     * @param seed whether the velocity's bar {@code length} holds the unscaled seed or {@code empty}
     * @return both series, one value per bar of input each
     * @throws NullPointerException if input, gaps or seed is null
     * @throws IllegalArgumentException if length or smooth is out of range
     * @throws GapException if input has a NaN and gaps is {@link Gaps#ERROR}
     */
    public static VelAcc avgVelAcc(double[] input, int length, int smooth, Gaps gaps, float empty, Seed seed) {
        return avgVelAcc(toFloats(input, "input"), length, smooth, gaps, empty, seed);
    }

    /**
     * Both indicators in one pass into arrays of the caller's. See
     * {@link #avgVelAcc(float[], int, int, Gaps, float, Seed)}.
     *
     * @param input prices, oldest bar first
     * @param velocity as many elements as input, apart from input and acceleration
     * @param acceleration as many elements as input, apart from input and velocity
     * @param length look-back length, 1 ... {@link #MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link #MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @param empty the value of bars without one
     * @param seed whether the velocity's bar {@code length} holds the unscaled seed or {@code empty}
     * @throws NullPointerException if an array, gaps or seed is null
     * @throws IllegalArgumentException if length or smooth is out of range, an
     *     output's length is not input's, or two of the arrays are the same
     * @throws GapException if input has a NaN and gaps is {@link Gaps#ERROR};
     *     nothing is written
     */
    public static void avgVelAcc(float[] input, float[] velocity, float[] acceleration, int length, int smooth,
                                 Gaps gaps, float empty, Seed seed) {
        Objects.requireNonNull(input, "input");
        checkOutput(velocity, "velocity", input.length);
        checkOutput(acceleration, "acceleration", input.length);
        Objects.requireNonNull(gaps, "gaps");
        Objects.requireNonNull(seed, "seed");
        if (velocity == input || acceleration == input || velocity == acceleration) {
            throw new IllegalArgumentException("velocity, acceleration: the two outputs and the input must be"
                    + " three different arrays");
        }
        Native.ensureLoaded();
        int status = Native.batchVelAcc(input, input.length, length, smooth, gaps.code, seed.code,
                canonical(empty), velocity, acceleration);
        if (status != Native.OK) throw Failures.of(status, "input");
    }

    // ---- what the calls share

    /** One batch call; output null writes over the input. */
    private static void compute(int kind, float[] input, float[] output, int length, int smooth, Gaps gaps,
                                float empty, Seed seed) {
        Objects.requireNonNull(gaps, "gaps");
        Objects.requireNonNull(seed, "seed");
        Native.ensureLoaded();
        int status = Native.batch(kind, input, input.length, length, smooth, gaps.code, seed.code,
                canonical(empty), output);
        if (status != Native.OK) throw Failures.of(status, "input");
    }

    private static void computeDoubles(int kind, double[] input, float[] output, int length, int smooth,
                                       Gaps gaps, float empty, Seed seed) {
        Objects.requireNonNull(gaps, "gaps");
        Objects.requireNonNull(seed, "seed");
        Native.ensureLoaded();
        int status = Native.batchF64(kind, input, input.length, length, smooth, gaps.code, seed.code,
                canonical(empty), output);
        if (status != Native.OK) throw Failures.of(status, "input");
    }

    private static void checkArrays(float[] input, float[] output) {
        Objects.requireNonNull(input, "input");
        checkOutput(output, "output", input.length);
    }

    private static void checkArrays(double[] input, float[] output) {
        Objects.requireNonNull(input, "input");
        checkOutput(output, "output", input.length);
    }

    static void checkOutput(float[] output, String name, int count) {
        Objects.requireNonNull(output, name);
        if (output.length != count) {
            throw new IllegalArgumentException(name + " has " + output.length + " elements, the input " + count);
        }
    }

    static float[] toFloats(double[] values, String name) {
        Objects.requireNonNull(values, name);
        float[] floats = new float[values.length];
        for (int j = 0; j < values.length; j++) {
            floats[j] = narrow(values[j]);
        }
        return floats;
    }

    /**
     * A double rounded to float whatever the thread's mode: where a library
     * the host loaded has set flush-to-zero (-Ofast), the processor's
     * conversion gives 0 for a result that is subnormal. That result is a
     * multiple of 2^-149 (or 2^-126 itself), which is rounded half to even
     * here from a product that is not subnormal.
     */
    static float narrow(double x) {
        float f = (float) x;
        if ((Float.floatToRawIntBits(f) & 0x7FFFFFFF) != 0 || x == 0 || x != x) return f;
        int magnitude = (int) Math.rint(Math.abs(x) * 0x1p149);
        return Float.intBitsToFloat(x < 0 ? magnitude | Integer.MIN_VALUE : magnitude);
    }

    /** The one NaN the library writes, whatever NaN the caller passes. */
    static float canonical(float value) {
        return value != value ? Float.NaN : value;
    }
}
