package zarn;

import java.util.List;

/**
 * What the tests run in a JVM of its own (Support.probe): a stream at the
 * largest length in a small address space, and the loading of the native
 * library under given system properties.
 */
public final class Probe {
    /** A JVM that fits in a 2 GB address space: small heap, code cache and class space. */
    static final List<String> SMALL_JVM = List.of("-Xmx64m", "-Xss512k", "-XX:+UseSerialGC",
            "-XX:ReservedCodeCacheSize=32m", "-XX:CompressedClassSpaceSize=32m", "-XX:MaxMetaspaceSize=64m",
            "-XX:TieredStopAtLevel=1", "-XX:-UsePerfData");

    private Probe() {
    }

    public static void main(String[] args) {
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
            default -> throw new IllegalArgumentException(args[0]);
        }
    }
}
