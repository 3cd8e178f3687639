package zarn;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static zarn.Support.E;
import static zarn.Support.digest;

import java.util.stream.Stream;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/** tests/data/sp500_digests.csv over the S&P 500 closes, through every way in. */
class DigestsTest {
    static Stream<Support.Digests> rows() {
        return Support.goldenDigests().stream();
    }

    static Stream<Support.Digests> streamRows() {
        return rows().filter(r -> r.length() >= 1 && r.smooth() >= 1 && r.length() <= 250);
    }

    private static void assertDigests(Support.Digests row, float[] vel, float[] acc, String how) {
        assertEquals(String.format("%016x %016x", row.vel(), row.acc()),
                String.format("%016x %016x", digest(vel), digest(acc)), row + ": " + how);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("rows")
    void batchCalls(Support.Digests row) {
        float[] closes = Support.sp500Closes();
        int length = row.length();
        int smooth = row.smooth();
        if (length < 1 || smooth < 1) {
            // The engine's one rule for every binding: no Length or Smooth below 1.
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                    () -> Indicators.avgVel(closes, length, smooth));
            assertTrue(e.getMessage().startsWith(length < 1 ? "length " : "smooth "), e.getMessage());
            return;
        }
        assertDigests(row, Indicators.avgVel(closes, length, smooth, Gaps.SKIP, E, Seed.VALUE),
                Indicators.avgAcc(closes, length, smooth, Gaps.SKIP, E), "avgVel, avgAcc");

        double[] doubles = new double[closes.length];
        for (int j = 0; j < closes.length; j++) doubles[j] = closes[j];
        float[] vel = new float[closes.length];
        float[] acc = new float[closes.length];
        Indicators.avgVel(doubles, vel, length, smooth, Gaps.SKIP, E, Seed.VALUE);
        Indicators.avgAcc(doubles, acc, length, smooth, Gaps.SKIP, E);
        assertDigests(row, vel, acc, "doubles into the caller's arrays");

        Indicators.VelAcc both = Indicators.avgVelAcc(closes, length, smooth, Gaps.ERROR, E, Seed.VALUE);
        assertDigests(row, both.velocity(), both.acceleration(), "avgVelAcc");

        float[] velInPlace = closes.clone();
        float[] accInPlace = closes.clone();
        Indicators.avgVel(velInPlace, velInPlace, length, smooth, Gaps.PROPAGATE, E, Seed.VALUE);
        Indicators.avgAcc(accInPlace, accInPlace, length, smooth, Gaps.PROPAGATE, E);
        assertDigests(row, velInPlace, accInPlace, "over the input itself");
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("streamRows")
    void streams(Support.Digests row) {
        float[] closes = Support.sp500Closes();
        try (VelocityStream velocity = new VelocityStream(row.length(), row.smooth(), Gaps.SKIP, E, Seed.VALUE);
             AccelerationStream acceleration = new AccelerationStream(row.length(), row.smooth(), Gaps.SKIP, E)) {
            float[] vel = new float[closes.length];
            for (int j = 0; j < closes.length; j++) vel[j] = velocity.update(closes[j]);
            assertDigests(row, vel, acceleration.updateMany(closes), "update, updateMany");
        }
    }
}
