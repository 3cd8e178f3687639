package zarn;

/**
 * A gap (a NaN price) that {@link Gaps#ERROR} refuses. Nothing was written or
 * fed: the output array and the stream are as they were before the call.
 */
public class GapException extends IllegalArgumentException {
    private static final long serialVersionUID = 1L;

    /** The gap's bar. */
    private final long bar;

    /**
     * A gap at {@code bar} of the argument named {@code argument}.
     *
     * @param argument the argument that holds the gap, as the method names it
     * @param bar the gap's index: into a batch call's input, or the number of
     *     bars fed to a stream before it
     */
    public GapException(String argument, long bar) {
        super(argument + ": gap (NaN) at bar " + bar + ", refused by Gaps.ERROR (Gaps.SKIP computes over the bars"
                + " with a value, Gaps.PROPAGATE takes it as a number)");
        this.bar = bar;
    }

    /**
     * The gap's index: into a batch call's input, or among the bars fed to a
     * stream (its {@link IndicatorStream#count()} when it was refused).
     *
     * @return the bar
     */
    public long getBar() {
        return bar;
    }
}
