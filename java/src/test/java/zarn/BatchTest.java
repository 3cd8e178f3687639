package zarn;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static zarn.Support.E;
import static zarn.Support.assertSameBits;
import static zarn.Support.bits;

import java.util.Arrays;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The batch calls: known answers, gaps, fills, the seed, doubles, outputs over the input. */
class BatchTest {
    static final float NAN = Float.NaN;

    /** Small series whose answers are known, each catching a wrong argument order, grouping or prefix. */
    static Stream<Arguments> knownAnswers() {
        float[] squares = {0, 1, 4, 9, 16, 25};
        return Stream.of(
                Arguments.of("velocity of squares, length 1, smooth 1", true, squares, 1, 1,
                        new float[] {E, 1, 600, 1000, 1400, 1800}),
                Arguments.of("acceleration of squares, length 1, smooth 1", false, squares, 1, 1,
                        new float[] {E, E, E, 200, 200, 200}),
                Arguments.of("velocity of a line, length 2, smooth 3", true, new float[] {0, 1, 2, 3, 4, 5}, 2, 3,
                        new float[] {E, E, 1, 100, 100, 100}),
                Arguments.of("acceleration, length 1, smooth 3", false, new float[] {0, 1, 4, 9, 16, 25, 36}, 1, 3,
                        new float[] {E, E, E, 150, 175, 187.5f, 193.75f}),
                Arguments.of("the look-back sum from the nearest bar (seed 0x3E638E39)", true,
                        new float[] {0, 0, 3, 2}, 3, 1, new float[] {E, E, E, Float.intBitsToFloat(0x3E638E39)}),
                Arguments.of("the scaling's grouping (0x42F471C8)", true, new float[] {0, 1, 3, 0, 4}, 3, 1,
                        new float[] {E, E, E, -3.5f / 3f, Float.intBitsToFloat(0x42F471C8)}));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("knownAnswers")
    void knownAnswers(String name, boolean velocity, float[] input, int length, int smooth, float[] expected) {
        float[] got = velocity ? Indicators.avgVel(input, length, smooth, Gaps.SKIP, E, Seed.VALUE)
                : Indicators.avgAcc(input, length, smooth, Gaps.SKIP, E);
        assertSameBits(expected, got, name);
    }

    @Test
    void theMarker() {
        assertEquals(Indicators.EMPTY_VALUE_BITS, bits(Indicators.EMPTY_VALUE));
        assertTrue(Indicators.isEmpty(Indicators.avgVel(new float[] {1, 2}, 1, 1, Gaps.SKIP, E, Seed.VALUE)[0]));
    }

    /** A series with gaps: at the start, in a run, alone, and its skip answer from the series without them. */
    @Test
    void gapPolicies() {
        float[] closes = Arrays.copyOf(Support.sp500Closes(), 300);
        int[] gaps = {0, 40, 41, 42, 199};
        float[] withGaps = closes.clone();
        for (int g : gaps) withGaps[g] = NAN;
        float[] compact = new float[closes.length - gaps.length];
        for (int j = 0, k = 0; j < withGaps.length; j++) if (!Float.isNaN(withGaps[j])) compact[k++] = withGaps[j];

        for (boolean velocity : new boolean[] {true, false}) {
            String what = velocity ? "velocity" : "acceleration";
            // SKIP: the indicator of the series without its gaps, each value at its bar, gaps NaN.
            float[] over = velocity ? Indicators.avgVel(compact, 5, 3) : Indicators.avgAcc(compact, 5, 3);
            float[] expected = new float[withGaps.length];
            for (int j = 0, k = 0; j < withGaps.length; j++) expected[j] = Float.isNaN(withGaps[j]) ? NAN : over[k++];
            assertSameBits(expected, velocity ? Indicators.avgVel(withGaps, 5, 3) : Indicators.avgAcc(withGaps, 5, 3),
                    what + ", Gaps.SKIP (the default)");

            // PROPAGATE: NaN is a number; from the first gap on the smoothing carries it.
            float[] propagated = velocity ? Indicators.avgVel(withGaps, 5, 3, Gaps.PROPAGATE)
                    : Indicators.avgAcc(withGaps, 5, 3, Gaps.PROPAGATE);
            assertTrue(Float.isNaN(propagated[299]), what + ", Gaps.PROPAGATE");
            assertEquals(0x7FC00000, bits(propagated[299]), what + ": the one NaN the library writes");

            // ERROR: refused at the first gap, the output as it was.
            float[] output = new float[withGaps.length];
            Arrays.fill(output, -7f);
            GapException e = assertThrows(GapException.class, () -> {
                if (velocity) Indicators.avgVel(withGaps, output, 5, 3, Gaps.ERROR, NAN, Seed.VALUE);
                else Indicators.avgAcc(withGaps, output, 5, 3, Gaps.ERROR, NAN);
            });
            assertEquals(0, e.getBar(), what);
            assertTrue(e.getMessage().startsWith("input: gap (NaN) at bar 0"), e.getMessage());
            float[] untouched = new float[output.length];
            Arrays.fill(untouched, -7f);
            assertArrayEquals(untouched, output, what + ": nothing written");
        }
        float[] late = closes.clone();
        late[123] = NAN;
        assertEquals(123, assertThrows(GapException.class,
                () -> Indicators.avgVelAcc(late, 4, 2, Gaps.ERROR, NAN, Seed.VALUE)).getBar());
        double[] lateDoubles = new double[late.length];
        for (int j = 0; j < late.length; j++) lateDoubles[j] = late[j];
        assertEquals(123, assertThrows(GapException.class, () -> Indicators.avgAcc(lateDoubles, 4, 2, Gaps.ERROR)).getBar());
    }

    /** The fill of bars without a value, and the velocity's seed bar. */
    @Test
    void emptyAndSeed() {
        float[] line = {0, 1, 2, 3, 4, 5};
        for (float empty : new float[] {NAN, E, 0f, -1f}) {
            float[] vel = Indicators.avgVel(line, 2, 3, Gaps.SKIP, empty, Seed.VALUE);
            assertSameBits(new float[] {empty, empty, 1, 100, 100, 100}, vel, "empty " + empty);
            float[] noSeed = Indicators.avgVel(line, 2, 3, Gaps.SKIP, empty, Seed.EMPTY);
            assertSameBits(new float[] {empty, empty, empty, 100, 100, 100}, noSeed, "Seed.EMPTY, empty " + empty);
        }
        float payloadNaN = Float.intBitsToFloat(0xFFC00123);
        assertEquals(0x7FC00000, bits(Indicators.avgAcc(line, 2, 3, Gaps.SKIP, payloadNaN)[0]),
                "a NaN fill is written as the quiet NaN");
    }

    /** Doubles are rounded to binary32 first, beyond its range to an infinity. */
    @Test
    void doubles() {
        double[] prices = {100.1, 100.7, 99.3, 101.9, 102.2, 101.05, 1e39};
        float[] rounded = new float[prices.length];
        for (int j = 0; j < prices.length; j++) rounded[j] = (float) prices[j];
        assertEquals(Float.POSITIVE_INFINITY, rounded[6]);
        assertSameBits(Indicators.avgVel(rounded, 2, 2), Indicators.avgVel(prices, 2, 2), "avgVel(double[])");
        assertSameBits(Indicators.avgAcc(rounded, 1, 2), Indicators.avgAcc(prices, 1, 2), "avgAcc(double[])");
        Indicators.VelAcc both = Indicators.avgVelAcc(prices, 1, 2);
        assertSameBits(Indicators.avgVel(rounded, 1, 2), both.velocity(), "avgVelAcc(double[]).velocity");
        assertSameBits(Indicators.avgAcc(rounded, 1, 2), both.acceleration(), "avgVelAcc(double[]).acceleration");
    }

    /** An output over its input gives what a separate output gets; no input is not an error. */
    @Test
    void outputsOverTheInputAndNoBars() {
        float[] closes = Arrays.copyOf(Support.sp500Closes(), 500);
        for (boolean velocity : new boolean[] {true, false}) {
            float[] expected = velocity ? Indicators.avgVel(closes, 9, 4) : Indicators.avgAcc(closes, 9, 4);
            float[] same = closes.clone();
            if (velocity) Indicators.avgVel(same, same, 9, 4);
            else Indicators.avgAcc(same, same, 9, 4);
            assertSameBits(expected, same, velocity ? "velocity over its input" : "acceleration over its input");
        }
        assertEquals(0, Indicators.avgVel(new float[0], 3, 3).length);
        assertEquals(0, Indicators.avgVelAcc(new double[0], 3, 3).acceleration().length);
    }
}
