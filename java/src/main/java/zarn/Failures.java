package zarn;

import java.util.ConcurrentModificationException;

/** The exceptions for the engine's statuses, from its error text on this thread. */
final class Failures {
    private Failures() {
    }

    /**
     * The exception for a failed engine call, made right after it on the same
     * thread (the engine's text is the calling thread's). {@code argument} names
     * the argument a gap is in; the engine's text names any other argument it
     * refuses. Out of memory is thrown here, as an {@link OutOfMemoryError}.
     */
    static RuntimeException of(int status, String argument) {
        String text = Native.lastError();
        switch (status) {
            case Native.E_GAP:
                return new GapException(argument, Native.lastErrorIndex());
            case Native.E_BUSY:
                return new ConcurrentModificationException("zarn: " + text);
            case Native.E_MEMORY:
                throw new OutOfMemoryError("zarn: " + text);
            case Native.E_STATE:
            case Native.E_VERSION:
                return new IllegalArgumentException("state: not a saved stream this library reads: " + text);
            default:
                // The engine's text starts with the argument's name: "length 0 is outside 1 ... 1073741823".
                return new IllegalArgumentException(text);
        }
    }

    /** The status of a call that returns a handle or a size, or the status negated. */
    static int status(long handleOrSize) {
        return handleOrSize < 0 ? (int) -handleOrSize : Native.OK;
    }
}
