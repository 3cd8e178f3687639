package zarn;

/**
 * Average velocity one bar at a time, for live bars, from the native engine:
 * {@link #update(float)} returns the value that
 * {@link Indicators#avgVel(float[], int, int, Gaps, float, Seed)} gives for
 * that bar of the whole series fed so far, with the same bits. See
 * {@link IndicatorStream} for memory, closing and threads.
 *
 * <pre>{@code
 * try (VelocityStream velocity = new VelocityStream(14, 3)) {
 *     for (float close : closes) {
 *         float v = velocity.update(close);
 *     }
 * }
 * }</pre>
 */
public final class VelocityStream extends IndicatorStream {
    private VelocityStream(long handle) {
        super(handle, Native.VELOCITY, "VelocityStream");
    }

    /**
     * A stream with gaps skipped, NaN for bars without a value and the seed kept.
     *
     * @param length look-back length, 1 ... {@link Indicators#MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link Indicators#MAX_SMOOTH}
     * @throws IllegalArgumentException if length or smooth is out of range
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public VelocityStream(int length, int smooth) {
        this(length, smooth, Gaps.SKIP, Float.NaN, Seed.VALUE);
    }

    /**
     * A stream under a gap policy.
     *
     * @param length look-back length, 1 ... {@link Indicators#MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link Indicators#MAX_SMOOTH}
     * @param gaps with {@link Gaps#SKIP} a NaN price returns {@code empty} and
     *     changes nothing; with {@link Gaps#ERROR} it throws {@link GapException}
     *     and changes nothing
     * @throws NullPointerException if gaps is null
     * @throws IllegalArgumentException if length or smooth is out of range
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public VelocityStream(int length, int smooth, Gaps gaps) {
        this(length, smooth, gaps, Float.NaN, Seed.VALUE);
    }

    /**
     * A stream with the settings of the batch call.
     *
     * @param length look-back length, 1 ... {@link Indicators#MAX_LENGTH}
     * @param smooth smoothing length, 1 ... {@link Indicators#MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @param empty the value of bars without one: NaN, {@link Indicators#EMPTY_VALUE} or any other
     * @param seed whether bar {@code length} gives the unscaled seed or {@code empty}
     * @throws NullPointerException if gaps or seed is null
     * @throws IllegalArgumentException if length or smooth is out of range
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public VelocityStream(int length, int smooth, Gaps gaps, float empty, Seed seed) {
        this(create(Native.VELOCITY, length, smooth, gaps, empty, seed));
    }

    /**
     * A velocity stream from the bytes of {@link #save()}, of this binding or
     * any other, in the state it was saved in.
     *
     * @param state the saved bytes
     * @return the stream, to close
     * @throws NullPointerException if state is null
     * @throws IllegalArgumentException if the bytes are truncated, altered, of
     *     a newer format, or of an acceleration stream
     */
    public static VelocityStream load(byte[] state) {
        return new VelocityStream(loaded(state));
    }

    /**
     * Whether bar {@code length} gives the unscaled seed or {@code empty}.
     *
     * @return the seed choice
     */
    public Seed seed() {
        return seedCode == Seed.EMPTY.code ? Seed.EMPTY : Seed.VALUE;
    }

    @Override
    public VelocityStream copy() {
        return new VelocityStream(copied());
    }

    @Override
    public String toString() {
        String s = super.toString();
        return s.substring(0, s.length() - 1) + ", seed " + seed() + ")";
    }
}
