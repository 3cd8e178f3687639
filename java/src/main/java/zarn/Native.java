package zarn;

/**
 * The engine's calls, one native method each (java/src/main/c/zarn_jni.c).
 * The callers pass non-null arrays that hold {@code count} elements; an
 * output given as null means the results go over the input. Statuses are
 * the engine's (ZARN_OK is 0); {@link Failures} turns them into exceptions.
 */
final class Native {
    static final int OK = 0;
    static final int E_ARGUMENT = 1;
    static final int E_GAP = 2;
    static final int E_MEMORY = 3;
    static final int E_BUSY = 4;
    static final int E_STATE = 5;
    static final int E_VERSION = 6;

    static final int VELOCITY = 0;
    static final int ACCELERATION = 1;

    /** Why the library could not be loaded, or null when it was. */
    private static final UnsatisfiedLinkError FAILURE = NativeLibrary.load();

    private Native() {
    }

    /** Throws the loading's failure again, with its message, if there was one. */
    static void ensureLoaded() {
        if (FAILURE != null) {
            UnsatisfiedLinkError e = new UnsatisfiedLinkError(FAILURE.getMessage());
            e.initCause(FAILURE.getCause());
            throw e;
        }
    }

    static native int batch(int kind, float[] input, int count, int length, int smooth, int gaps, int seed,
                            float empty, float[] output);

    static native int batchF64(int kind, double[] input, int count, int length, int smooth, int gaps, int seed,
                               float empty, float[] output);

    static native int batchVelAcc(float[] input, int count, int length, int smooth, int gaps, int seed,
                                  float empty, float[] velocity, float[] acceleration);

    /** The new stream's handle, or the status negated. */
    static native long streamNew(int kind, int length, int smooth, int gaps, int seed, float empty);

    static native long streamCopy(long handle);

    static native long streamLoad(byte[] state, int size);

    static native void streamFree(long handle);

    /** The status in the upper 32 bits, the value's float bits in the lower. */
    static native long streamUpdate(long handle, float x);

    /** As {@link #streamUpdate}. */
    static native long streamPreview(long handle, float x);

    static native int streamUpdateMany(long handle, float[] values, int count, float[] out);

    static native int streamReset(long handle);

    /** info[0 ... 8]: kind, length, smooth, gaps, seed, the bits of empty, fed, taken, ready. */
    static native int streamInfo(long handle, long[] info);

    /** The bytes a save takes, or the status negated. */
    static native long streamSaveSize(long handle);

    static native int streamSave(long handle, byte[] buffer, int capacity);

    static native String lastError();

    static native long lastErrorIndex();

    static native String engineVersion();

    static native String kernelName();
}
