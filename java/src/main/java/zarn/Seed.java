package zarn;

/**
 * What the velocity gives at bar {@code length}, where its smoothing starts.
 * The acceleration has no such bar.
 */
public enum Seed {
    /**
     * The seed of the smoothing: the mean slope itself, neither smoothed nor
     * scaled (what the library's C functions write). The default.
     */
    VALUE(0),
    /**
     * The {@code empty} value, so that every value is in the scaled units:
     * the first value is then at bar {@code length + 1}.
     */
    EMPTY(1);

    /** The engine's code (ZARN_SEED_*). */
    final int code;

    Seed(int code) {
        this.code = code;
    }
}
