package zarn;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * What the tests run in a JVM of its own (Support.probe): a stream at the
 * largest length in a small address space, the loading of the native
 * library under given system properties, and the binding in a process a
 * module linked with -Ofast put in flush-to-zero mode.
 */
public final class Probe {
    /** A JVM that fits in a 2 GB address space: small heap, code cache and class space. */
    static final List<String> SMALL_JVM = List.of("-Xmx64m", "-Xss512k", "-XX:+UseSerialGC",
            "-XX:ReservedCodeCacheSize=32m", "-XX:CompressedClassSpaceSize=32m", "-XX:MaxMetaspaceSize=64m",
            "-XX:TieredStopAtLevel=1", "-XX:-UsePerfData");

    private Probe() {
    }

    // tests/support/fast_math_module.c: the thread's MXCSR, FTZ and DAZ set on it, x * 0.5f.
    private static native int mxcsr();

    private static native void setFtz();

    private static native float halve(float x);

    public static void main(String[] args) throws IOException {
        switch (args[0]) {
            case "largest-length" -> {
                boolean velocity = args[1].equals("velocity");
                try (IndicatorStream s = velocity ? new VelocityStream(Indicators.MAX_LENGTH, 3)
                        : new AccelerationStream(Indicators.MAX_LENGTH, 3)) {
                    float last = 0;
                    for (int j = 0; j < 1000; j++) last = s.update(100f + (j % 13) * 0.25f);
                    if (!Float.isNaN(last) || s.count() != 1000) throw new AssertionError("a value before bar 2^30");
                    System.out.println(s + ": fed " + s.count() + " bars, " + s.save().length + " bytes saved");
                }
            }
            case "load" -> {
                try {
                    System.out.println("kernel " + Indicators.kernel() + ", loaded from " + NativeLibrary.loadedFrom);
                } catch (UnsatisfiedLinkError e) {
                    System.out.println("UnsatisfiedLinkError: " + e.getMessage());
                    // A second call says the same, not a class that failed to initialise.
                    try {
                        Indicators.avgVel(new float[1], 1, 1);
                    } catch (UnsatisfiedLinkError again) {
                        System.out.println("again: " + again.getMessage().equals(e.getMessage()));
                    }
                    System.exit(3);
                }
            }
            case "fast-math-host" -> {
                List<String> failed = fastMathHost(Path.of(args[1]), Path.of(args[2]), Path.of(args[3]));
                failed.forEach(f -> System.out.println("FAILED: " + f));
                System.exit(failed.isEmpty() ? 0 : 1);
            }
            default -> throw new IllegalArgumentException(args[0]);
        }
    }

    /** Every path of the binding over one series, by name: batch calls and streams, floats and doubles. */
    private static Map<String, float[]> paths(float[] series, double[] doubles, int length, int smooth) {
        float e = Indicators.EMPTY_VALUE;
        Map<String, float[]> out = new LinkedHashMap<>();
        out.put("avgVel", Indicators.avgVel(series, length, smooth, Gaps.SKIP, e, Seed.VALUE));
        out.put("avgAcc", Indicators.avgAcc(series, length, smooth, Gaps.SKIP, e));
        out.put("avgVel of doubles", Indicators.avgVel(doubles, length, smooth, Gaps.SKIP, e, Seed.VALUE));
        out.put("avgAcc of doubles", Indicators.avgAcc(doubles, length, smooth, Gaps.SKIP, e));
        out.put("avgVelAcc of doubles", Indicators.avgVelAcc(doubles, length, smooth, Gaps.SKIP, e, Seed.VALUE)
                .acceleration());
        try (VelocityStream v = new VelocityStream(length, smooth, Gaps.SKIP, e, Seed.VALUE);
                VelocityStream d = new VelocityStream(length, smooth, Gaps.SKIP, e, Seed.VALUE);
                VelocityStream many = new VelocityStream(length, smooth, Gaps.SKIP, e, Seed.VALUE);
                AccelerationStream a = new AccelerationStream(length, smooth, Gaps.SKIP, e)) {
            float[] update = new float[series.length];
            float[] preview = new float[series.length];
            for (int j = 0; j < series.length; j++) {
                update[j] = v.update(series[j]);
                preview[j] = d.preview(doubles[j]);
                d.update(doubles[j]);
            }
            out.put("VelocityStream.update(float)", update);
            out.put("VelocityStream.preview(double)", preview);
            out.put("VelocityStream.updateMany(double[])", many.updateMany(doubles));
            out.put("AccelerationStream.updateMany(float[])", a.updateMany(series));
        }
        return out;
    }

    /**
     * The golden digests and subnormal prices through the binding after the
     * module is loaded and the mode set: the failures, none when all is well.
     */
    private static List<String> fastMathHost(Path module, Path digests, Path prices) throws IOException {
        List<String> failed = new ArrayList<>();
        float[] closes = DigestCheck.readCloses(prices);
        // Subnormal prices, which flush-to-zero would change, and doubles
        // between them (-3/4 to 3/4 of their step of 2^-149, by 2^-151,
        // halfway cases included), made and computed in the default mode.
        float[] tiny = new float[400];
        double[] wide = new double[tiny.length];
        for (int j = 0; j < tiny.length; j++) {
            tiny[j] = (j % 5) * 3e-39f;
            wide[j] = tiny[j] + ((j % 7) - 3) * 0x1p-151;
        }
        Map<String, float[]> plain = paths(tiny, wide, 4, 3);

        // A JVM may restore the mode a library's start-up code changed (newer ones do): set_ftz sets it again.
        System.load(module.toString());
        setFtz();
        int mode = mxcsr();
        if ((mode & 0x8040) != 0x8040) failed.add(String.format("MXCSR %x: FTZ and DAZ are not set", mode));
        if (halve(1e-38f) != 0) failed.add("the process does not flush subnormals: the test would show nothing");

        List<String> rows = Files.readAllLines(digests);
        int checked = 0;
        for (String row : rows.subList(1, rows.size())) {
            String[] f = row.trim().split(",");
            if (f.length != 4 || Integer.parseInt(f[0]) < 1 || Integer.parseInt(f[1]) < 1) continue;
            int length = Integer.parseInt(f[0]);
            int smooth = Integer.parseInt(f[1]);
            long vel = Long.parseUnsignedLong(f[2], 16);
            long acc = Long.parseUnsignedLong(f[3], 16);
            checked++;
            float[] v = Indicators.avgVel(closes, length, smooth, Gaps.SKIP, Indicators.EMPTY_VALUE, Seed.VALUE);
            float[] a = Indicators.avgAcc(closes, length, smooth, Gaps.SKIP, Indicators.EMPTY_VALUE);
            if (DigestCheck.digest(v) != vel || DigestCheck.digest(a) != acc) {
                failed.add("length " + length + ", smooth " + smooth + ": avgVel/avgAcc digests");
            }
            try (VelocityStream s = new VelocityStream(length, smooth, Gaps.SKIP, Indicators.EMPTY_VALUE, Seed.VALUE)) {
                if (DigestCheck.digest(s.updateMany(closes)) != vel) {
                    failed.add("length " + length + ", smooth " + smooth + ": VelocityStream digest");
                }
            }
        }
        if (checked == 0) failed.add("no digest rows in " + digests);

        Map<String, float[]> flushing = paths(tiny, wide, 4, 3);
        plain.forEach((name, expected) -> {
            float[] actual = flushing.get(name);
            for (int j = 0; j < expected.length; j++) {
                if (Float.floatToRawIntBits(expected[j]) != Float.floatToRawIntBits(actual[j])) {
                    failed.add(String.format("%s of subnormal prices: bar %d is %08x, not %08x", name, j,
                            Float.floatToRawIntBits(actual[j]), Float.floatToRawIntBits(expected[j])));
                    break;
                }
            }
        });
        if ((mxcsr() & 0x8040) != 0x8040) failed.add("the binding did not leave the process's mode as it found it");
        System.out.printf("MXCSR %x: %d digest rows, %d paths over subnormal prices%n", mode, checked, plain.size());
        return failed;
    }
}
