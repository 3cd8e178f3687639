package zarn.bench;

import zarn.Gaps;
import zarn.Indicators;
import zarn.Seed;

/**
 * The indicators as plain Java float loops, written the obvious way: the
 * mean slope (x[j] - x[j-k]) / k summed for k = 1 ... length in that order,
 * divided by length; the smoothing y * alpha + (1 - alpha) * previous with
 * alpha = 2 / (smooth + 1); the velocity scaled ((100 e) / length) * 2, the
 * acceleration 100 times the mean slope of the smoothed velocity. Java
 * never contracts or reorders float arithmetic, so these give the library's
 * bits, which {@link #check} proves before anything is timed.
 */
final class Plain {
    private Plain() {
    }

    static float avgSlope(float[] x, int j, int length) {
        float s = 0f;
        for (int k = 1; k <= length; k++) {
            s = (x[j] - x[j - k]) / (float) k + s;
        }
        return s / (float) length;
    }

    /** The smoothed, unscaled velocity: empty before bar length, the seed at length. */
    static void smoothedVelocity(float[] x, int length, int smooth, float[] v) {
        float alpha = 2.0f / ((float) smooth + 1.0f);
        for (int j = 0; j < x.length; j++) {
            v[j] = j < length ? Indicators.EMPTY_VALUE : avgSlope(x, j, length);
        }
        for (int j = length + 1; j < x.length; j++) {
            v[j] = v[j] * alpha + (1.0f - alpha) * v[j - 1];
        }
    }

    static void avgVel(float[] x, int length, int smooth, float[] out) {
        smoothedVelocity(x, length, smooth, out);
        for (int j = length + 1; j < x.length; j++) {
            out[j] = ((100.0f * out[j]) / (float) length) * 2.0f;
        }
    }

    static void avgAcc(float[] x, int length, int smooth, float[] scratch, float[] out) {
        smoothedVelocity(x, length, smooth, scratch);
        for (int j = 0; j < x.length; j++) {
            out[j] = j > 2 * length ? 100.0f * avgSlope(scratch, j, length) : Indicators.EMPTY_VALUE;
        }
    }

    /** The plain loops give the library's bits on this series, or the benchmark stops. */
    static void check(float[] x, int length, int smooth) {
        float[] plain = new float[x.length];
        float[] scratch = new float[x.length];
        float[] library = Indicators.avgVel(x, length, smooth, Gaps.SKIP, Indicators.EMPTY_VALUE, Seed.VALUE);
        avgVel(x, length, smooth, plain);
        same(library, plain, "velocity", length);
        library = Indicators.avgAcc(x, length, smooth, Gaps.SKIP, Indicators.EMPTY_VALUE);
        avgAcc(x, length, smooth, scratch, plain);
        same(library, plain, "acceleration", length);
    }

    private static void same(float[] expected, float[] actual, String what, int length) {
        for (int j = 0; j < expected.length; j++) {
            if (Float.floatToRawIntBits(expected[j]) != Float.floatToRawIntBits(actual[j])) {
                throw new AssertionError(String.format("plain %s, length %d, bar %d: %08x, the library %08x", what,
                        length, j, Float.floatToRawIntBits(actual[j]), Float.floatToRawIntBits(expected[j])));
            }
        }
    }

    /**
     * A random walk from 1000, the same floats as bench/java/c_call.c makes:
     * a 64-bit LCG's top 24 bits as a step in [-1, 1).
     */
    static float[] randomWalk(int count) {
        float[] x = new float[count];
        long state = 2024;
        float price = 1000f;
        for (int j = 0; j < count; j++) {
            state = state * 6364136223846793005L + 1442695040888963407L;
            float u = (float) (state >>> 40) / 16777216f;
            price = price + (u - 0.5f) * 2f;
            x[j] = price;
        }
        return x;
    }
}
