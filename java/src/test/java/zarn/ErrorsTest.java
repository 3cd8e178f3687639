package zarn;

import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.function.Consumer;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Bad input: the exception type, and the argument it names. */
class ErrorsTest {
    static final float[] X = {1, 2, 3, 4, 5, 6, 7, 8};
    static final double[] XD = {1, 2, 3, 4, 5, 6, 7, 8};

    private static Arguments bad(Class<? extends Throwable> type, String message, String name, Executable call) {
        return Arguments.of(name, type, message, call);
    }

    /** Each case: what it calls, the exception, the start of its message. */
    static Stream<Arguments> badCalls() {
        return Stream.of(
                bad(NullPointerException.class, "input", "avgVel(null)", () -> Indicators.avgVel((float[]) null, 3, 3)),
                bad(NullPointerException.class, "input", "avgAcc(null doubles)", () -> Indicators.avgAcc((double[]) null, 3, 3)),
                bad(NullPointerException.class, "input", "avgVelAcc(null)", () -> Indicators.avgVelAcc((float[]) null, 3, 3)),
                bad(NullPointerException.class, "output", "avgVel into null", () -> Indicators.avgVel(X, null, 3, 3)),
                bad(NullPointerException.class, "output", "avgAcc of doubles into null", () -> Indicators.avgAcc(XD, null, 3, 3)),
                bad(NullPointerException.class, "gaps", "null gaps", () -> Indicators.avgVel(X, 3, 3, null)),
                bad(NullPointerException.class, "seed", "null seed", () -> Indicators.avgVel(X, 3, 3, Gaps.SKIP, 0f, null)),
                bad(NullPointerException.class, "acceleration", "avgVelAcc into null",
                        () -> Indicators.avgVelAcc(X, new float[8], null, 3, 3, Gaps.SKIP, 0f, Seed.VALUE)),
                bad(IllegalArgumentException.class, "length 0 is outside 1 ... 1073741823", "length 0",
                        () -> Indicators.avgVel(X, 0, 3)),
                bad(IllegalArgumentException.class, "length -1 ", "length -1", () -> Indicators.avgAcc(X, -1, 3)),
                bad(IllegalArgumentException.class, "length 1073741824 ", "length 2^30",
                        () -> Indicators.avgAcc(XD, Indicators.MAX_LENGTH + 1, 3)),
                bad(IllegalArgumentException.class, "smooth 0 is outside 1 ... 2147483647", "smooth 0",
                        () -> Indicators.avgVel(XD, 3, 0)),
                bad(IllegalArgumentException.class, "smooth -1 ", "smooth -1",
                        () -> Indicators.avgVelAcc(X, 3, -1)),
                bad(IllegalArgumentException.class, "output has 7 elements, the input 8", "a short output",
                        () -> Indicators.avgVel(X, new float[7], 3, 3)),
                bad(IllegalArgumentException.class, "velocity has 9 elements", "a long velocity output",
                        () -> Indicators.avgVelAcc(X, new float[9], new float[8], 3, 3, Gaps.SKIP, 0f, Seed.VALUE)),
                bad(IllegalArgumentException.class, "velocity, acceleration:", "avgVelAcc into its input",
                        () -> Indicators.avgVelAcc(X, X, new float[8], 3, 3, Gaps.SKIP, 0f, Seed.VALUE)),
                bad(IllegalArgumentException.class, "length 0 ", "a stream of length 0", () -> new VelocityStream(0, 3)),
                bad(IllegalArgumentException.class, "smooth 0 ", "a stream of smooth 0", () -> new AccelerationStream(3, 0)),
                bad(NullPointerException.class, "gaps", "a stream with null gaps", () -> new AccelerationStream(3, 3, null)),
                bad(NullPointerException.class, "state", "load(null)", () -> AccelerationStream.load(null)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badCalls")
    void refused(String name, Class<? extends Throwable> type, String message, Executable call) {
        Throwable e = assertThrows(type, call, name);
        assertEquals(type, e.getClass(), name + ": " + e);
        assertTrue(e.getMessage() != null && e.getMessage().startsWith(message), name + ": " + e.getMessage());
    }

    /** Every method of a closed stream throws IllegalStateException; closing again does nothing. */
    @Test
    void closedStreams() {
        VelocityStream v = new VelocityStream(3, 3);
        v.update(1f);
        v.close();
        assertDoesNotThrow(v::close);
        Stream.<Consumer<VelocityStream>>of(s -> s.update(1f), s -> s.update(1.0), s -> s.preview(1f),
                s -> s.updateMany(new float[2]), s -> s.updateMany(new double[2]), IndicatorStream::reset,
                IndicatorStream::save, IndicatorStream::count, IndicatorStream::isReady, VelocityStream::copy)
                .forEach(call -> {
                    IllegalStateException e = assertThrows(IllegalStateException.class, () -> call.accept(v));
                    assertEquals("zarn: the VelocityStream is closed", e.getMessage());
                });
        // What the stream knows of itself is still there.
        assertEquals("VelocityStream(length 3, smooth 3, gaps SKIP, empty NaN, seed VALUE)", v.toString());
    }

    @Test
    void badStreamArguments() {
        try (AccelerationStream a = new AccelerationStream(3, 3)) {
            assertEquals("values", assertThrows(NullPointerException.class, () -> a.updateMany((float[]) null)).getMessage());
            assertEquals("output", assertThrows(NullPointerException.class, () -> a.updateMany(X, null)).getMessage());
            assertTrue(assertThrows(IllegalArgumentException.class, () -> a.updateMany(X, new float[3])).getMessage()
                    .startsWith("output has 3 elements"));
            assertEquals(0, a.count(), "nothing fed");
            GapException e = assertThrows(GapException.class, () -> {
                try (AccelerationStream strict = new AccelerationStream(3, 3, Gaps.ERROR)) {
                    strict.update(1f);
                    strict.update(Float.NaN);
                }
            });
            assertEquals(1, e.getBar());
            assertTrue(e.getMessage().startsWith("x: gap (NaN) at bar 1"), e.getMessage());
        }
    }
}
