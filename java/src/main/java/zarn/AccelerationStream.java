package zarn;

/**
 * Average acceleration one bar at a time, for live bars, from the native
 * engine: {@link #update(float)} returns the value that
 * {@link Indicators#avgAcc(float[], int, int, Gaps, float)} gives for that bar
 * of the whole series fed so far, with the same bits; the first value comes
 * at bar 2 length + 1. See {@link IndicatorStream} for memory, closing and
 * threads.
 */
public final class AccelerationStream extends IndicatorStream {
    private AccelerationStream(long handle) {
        super(handle, Native.ACCELERATION, "AccelerationStream");
    }

    /**
     * A stream with gaps skipped and NaN for bars without a value.
     *
     * @param length look-back length, 1 ... {@link Indicators#MAX_LENGTH}
     * @param smooth smoothing length of the velocity, 1 ... {@link Indicators#MAX_SMOOTH}
     * @throws IllegalArgumentException if length or smooth is out of range
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public AccelerationStream(int length, int smooth) {
        this(length, smooth, Gaps.SKIP, Float.NaN);
    }

    /**
     * A stream under a gap policy.
     *
     * @param length look-back length, 1 ... {@link Indicators#MAX_LENGTH}
     * @param smooth smoothing length of the velocity, 1 ... {@link Indicators#MAX_SMOOTH}
     * @param gaps what a NaN price does, as for {@link VelocityStream}
     * @throws NullPointerException if gaps is null
     * @throws IllegalArgumentException if length or smooth is out of range
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public AccelerationStream(int length, int smooth, Gaps gaps) {
        this(length, smooth, gaps, Float.NaN);
    }

    /**
     * A stream with the settings of the batch call.
     *
     * @param length look-back length, 1 ... {@link Indicators#MAX_LENGTH}
     * @param smooth smoothing length of the velocity, 1 ... {@link Indicators#MAX_SMOOTH}
     * @param gaps what a NaN price does
     * @param empty the value of bars without one: NaN, {@link Indicators#EMPTY_VALUE} or any other
     * @throws NullPointerException if gaps is null
     * @throws IllegalArgumentException if length or smooth is out of range
     * @throws UnsatisfiedLinkError if the native library cannot be loaded
     */
    public AccelerationStream(int length, int smooth, Gaps gaps, float empty) {
        this(create(Native.ACCELERATION, length, smooth, gaps, empty, Seed.VALUE));
    }

    /**
     * An acceleration stream from the bytes of {@link #save()}, of this
     * binding or any other, in the state it was saved in.
     *
     * @param state the saved bytes
     * @return the stream, to close
     * @throws NullPointerException if state is null
     * @throws IllegalArgumentException if the bytes are truncated, altered, of
     *     a newer format, or of a velocity stream
     */
    public static AccelerationStream load(byte[] state) {
        return new AccelerationStream(loaded(state));
    }

    @Override
    public AccelerationStream copy() {
        return new AccelerationStream(copied());
    }
}
