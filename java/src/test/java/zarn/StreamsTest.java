package zarn;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;
import static zarn.Support.E;
import static zarn.Support.assertSameBits;
import static zarn.Support.bits;
import static zarn.Support.fromHex;
import static zarn.Support.hex;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** The streams: the shared table, the saved states, and what the Java API adds. */
class StreamsTest {
    private static IndicatorStream roundTrip(IndicatorStream s) {
        byte[] state = s.save();
        s.close();
        return s instanceof VelocityStream ? VelocityStream.load(state) : AccelerationStream.load(state);
    }

    /** tests/data/streams.csv: every row, to its bits. */
    @Test
    void sharedTable() {
        List<String> lines = Support.lines(Support.testData("streams.csv"));
        assertEquals("case,kind,length,smooth,gaps,seed,op,input,expected", lines.get(0));
        List<String> wrong = new ArrayList<>();
        IndicatorStream s = null;
        int cases = 0;
        for (int i = 1; i < lines.size(); i++) {
            if (lines.get(i).isEmpty()) continue;
            String[] f = lines.get(i).split(",", -1);
            String where = "streams.csv:" + (i + 1) + " (case " + f[0] + ", " + f[6] + ")";
            switch (f[6]) {
                case "new" -> {
                    if (s != null) s.close();
                    cases++;
                    int length = Integer.parseInt(f[2]);
                    int smooth = Integer.parseInt(f[3]);
                    Gaps gaps = Gaps.valueOf(f[4].toUpperCase());
                    s = f[1].equals("velocity")
                            ? new VelocityStream(length, smooth, gaps, E, f[5].equals("empty") ? Seed.EMPTY : Seed.VALUE)
                            : new AccelerationStream(length, smooth, gaps, E);
                }
                case "roundtrip" -> {
                    long fed = s.count();
                    s = roundTrip(s);
                    if (s.count() != fed) wrong.add(where + ": " + s.count() + " bars after loading, " + fed + " before");
                }
                case "reset" -> s.reset();
                case "update", "preview" -> {
                    float x = fromHex(f[7]);
                    String got;
                    try {
                        got = hex(f[6].equals("update") ? s.update(x) : s.preview(x));
                    } catch (GapException e) {
                        got = "gap";
                    }
                    if (!got.equals(f[8])) wrong.add(where + ": " + f[7] + " gave " + got + ", not " + f[8]);
                }
                default -> wrong.add(where + ": unknown op " + f[6]);
            }
        }
        if (s != null) s.close();
        assertTrue(cases > 0, "no cases");
        assertEquals(List.of(), wrong.subList(0, Math.min(wrong.size(), 10)), wrong.size() + " rows wrong");
    }

    /** States saved by the engine load here, give the next bars, and save back to the same bytes. */
    @Test
    void savedStates() throws IOException {
        Path folder = Support.testData("saved_states");
        Path next = folder.resolve("next.csv");
        assumeTrue(Files.isRegularFile(next), "no " + next);
        List<String[]> rows = Support.lines(next).stream().skip(1).filter(l -> !l.isEmpty()).map(l -> l.split(","))
                .toList();
        List<String> files = rows.stream().map(r -> r[0]).distinct().toList();
        assertEquals(List.of("acceleration.bin", "velocity.bin"), files.stream().sorted().toList());
        for (String file : files) {
            byte[] bytes = Files.readAllBytes(folder.resolve(file));
            try (IndicatorStream s = file.startsWith("velocity") ? VelocityStream.load(bytes)
                    : AccelerationStream.load(bytes)) {
                assertArrayEquals(bytes, s.save(), file + ": saved again");
                assertEquals(40, s.count(), file + ": bars fed");
                assertEquals(List.of(5, 3, Gaps.SKIP, bits(E)), List.of(s.length(), s.smooth(), s.gaps(), bits(s.empty())),
                        file + ": settings");
                if (s instanceof VelocityStream v) assertEquals(Seed.VALUE, v.seed());
                List<String> got = new ArrayList<>();
                List<String> want = new ArrayList<>();
                for (String[] r : rows) {
                    if (!r[0].equals(file)) continue;
                    got.add(hex(s.update(fromHex(r[1]))));
                    want.add(r[2]);
                }
                assertEquals(want, got, file + ": the next bars");
            }
        }
    }

    /** Bytes that are not a state of the kind: refused, naming what is wrong. */
    @Test
    void badStates() throws IOException {
        byte[] velocity;
        byte[] acceleration;
        try (VelocityStream v = new VelocityStream(5, 3); AccelerationStream a = new AccelerationStream(5, 3)) {
            for (int j = 0; j < 40; j++) {
                v.update(100f + j % 7);
                a.update(100f + j % 7);
            }
            velocity = v.save();
            acceleration = a.save();
        }
        byte[] newer = velocity.clone();
        newer[8] = 2;
        byte[] altered = velocity.clone();
        altered[70] ^= 1;
        Object[][] cases = {
            {"an acceleration state", acceleration, "AccelerationStream.load"},
            {"truncated", Arrays.copyOf(velocity, velocity.length - 1), "state: "},
            {"no bytes", new byte[0], "state: "},
            {"a newer format", newer, "newer"},
            {"an altered value", altered, "state: "},
        };
        for (Object[] c : cases) {
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                    () -> VelocityStream.load((byte[]) c[1]), (String) c[0]);
            assertTrue(e.getMessage().contains((String) c[2]), c[0] + ": " + e.getMessage());
        }
        assertThrows(IllegalArgumentException.class, () -> AccelerationStream.load(velocity));
        assertThrows(NullPointerException.class, () -> VelocityStream.load(null));
    }

    /** A stream gives the batch call's bits, under every gap policy, fill and seed, after a reset too. */
    @Test
    void againstTheBatch() {
        float[] series = Arrays.copyOf(Support.sp500Closes(), 400);
        series[0] = series[17] = series[18] = series[19] = series[250] = Float.NaN;
        series[100] = Float.POSITIVE_INFINITY;
        for (Gaps gaps : new Gaps[] {Gaps.SKIP, Gaps.PROPAGATE}) {
            for (float empty : new float[] {Float.NaN, E, 0f}) {
                for (Seed seed : Seed.values()) {
                    for (int length : new int[] {1, 2, 9}) {
                        String name = gaps + ", empty " + empty + ", seed " + seed + ", length " + length;
                        try (VelocityStream v = new VelocityStream(length, 4, gaps, empty, seed);
                             AccelerationStream a = new AccelerationStream(length, 4, gaps, empty)) {
                            assertSameBits(Indicators.avgVel(series, length, 4, gaps, empty, seed), feed(v, series),
                                    name + ": VelocityStream");
                            float[] expected = Indicators.avgAcc(series, length, 4, gaps, empty);
                            assertSameBits(expected, a.updateMany(series), name + ": AccelerationStream");
                            a.reset();
                            assertSameBits(expected, feed(a, series), name + ": after reset");
                        }
                    }
                }
            }
        }
    }

    private static float[] feed(IndicatorStream s, float[] values) {
        float[] out = new float[values.length];
        for (int j = 0; j < values.length; j++) out[j] = s.update(values[j]);
        return out;
    }

    @Test
    void countReadyPreviewCopyAndDoubles() {
        try (VelocityStream v = new VelocityStream(3, 2)) {
            List<Boolean> ready = new ArrayList<>();
            for (double x : new double[] {10, 11, Double.NaN, 12.5, 12.25}) {
                v.update(x);
                ready.add(v.isReady());
            }
            assertEquals(5, v.count());
            assertEquals(List.of(false, false, false, false, true), ready);
            float preview = v.preview(13.0);
            assertEquals(bits(preview), bits(v.preview(13.0f)));
            assertEquals(5, v.count(), "a preview feeds nothing");
            try (VelocityStream copy = v.copy()) {
                assertEquals(bits(preview), bits(v.update(13.0)), "the update gives the preview's value");
                assertEquals(5, copy.count(), "the copy goes on by itself");
                assertEquals(bits(preview), bits(copy.update(13f)));
                float[] expected = Indicators.avgVel(new float[] {10, 11, 12.5f, 12.25f, 13, 0.1f}, 3, 2);
                assertEquals(bits(expected[5]), bits(copy.update(0.1)), "update(double) rounds to float first");
            }
        }
    }

    /** Many bars in one call: the bars one at a time; a gap refused before any is fed. */
    @Test
    void updateMany() {
        float[] bars = Arrays.copyOf(Support.sp500Closes(), 30);
        try (AccelerationStream one = new AccelerationStream(4, 3, Gaps.ERROR);
             AccelerationStream many = new AccelerationStream(4, 3, Gaps.ERROR)) {
            assertSameBits(feed(one, bars), many.updateMany(bars), "updateMany");
            GapException e = assertThrows(GapException.class, () -> many.updateMany(new float[] {1, 2, Float.NaN}));
            assertEquals(32, e.getBar());
            assertTrue(e.getMessage().startsWith("values: "), e.getMessage());
            assertEquals(30, many.count(), "nothing fed by the refused call");
            float[] inPlace = {7f, 8f, 9f};
            float[] expected = feed(one, inPlace);
            many.updateMany(inPlace, inPlace);
            assertSameBits(expected, inPlace, "updateMany over its input");
            double[] doubles = {10.1, 10.2};
            float[] fromDoubles = many.updateMany(doubles);
            assertSameBits(feed(one, new float[] {10.1f, 10.2f}), fromDoubles, "updateMany(double[])");
        }
    }

    /** A stream at the largest length costs little until bars come (here in a 2 GB address space). */
    @ParameterizedTest
    @ValueSource(strings = {"velocity", "acceleration"})
    void largestLengthInTwoGigabytes(String kind) {
        Support.Run run = Support.probe("ulimit -v 2097152", Probe.SMALL_JVM, "largest-length", kind);
        assertEquals(0, run.status(), run.output());
        assertTrue(run.output().contains("fed 1000 bars"), run.output());
    }

    @Test
    void gapUnderSkipKeepsTheState() {
        try (VelocityStream skip = new VelocityStream(2, 3); VelocityStream plain = new VelocityStream(2, 3)) {
            for (float x : new float[] {1, 2, 4}) {
                skip.update(x);
                plain.update(x);
            }
            assertTrue(Float.isNaN(skip.update(Float.NaN)));
            assertFalse(skip.isReady());
            assertEquals(bits(plain.update(5f)), bits(skip.update(5f)));
        }
    }
}
