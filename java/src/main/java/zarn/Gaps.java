package zarn;

/**
 * What the indicators do with a gap: a bar whose price is NaN. Without gaps
 * all three give the same values.
 */
public enum Gaps {
    /**
     * Gap bars are left out: the indicator is computed over the bars with a
     * value, each result goes back to its bar, and gap bars get the
     * {@code empty} value. A stream returns {@code empty} for a gap and keeps
     * its state. The default.
     */
    SKIP(1),
    /** A gap is a number like any other: every later value it reaches is NaN. */
    PROPAGATE(0),
    /**
     * A gap is refused with a {@link GapException} naming its bar; nothing is
     * written or fed.
     */
    ERROR(2);

    /** The engine's code (ZARN_GAPS_*). */
    final int code;

    Gaps(int code) {
        this.code = code;
    }

    static Gaps of(int code) {
        for (Gaps g : values()) {
            if (g.code == code) return g;
        }
        throw new IllegalArgumentException("gaps: no policy has the code " + code);
    }
}
