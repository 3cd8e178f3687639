package zarn;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

import org.junit.jupiter.api.Assumptions;

/** What the tests share: the checkout's files, the reference series, the golden digests, bits. */
final class Support {
    private Support() {
    }

    static final float E = Indicators.EMPTY_VALUE;

    /** The top of the checkout (java/.. as the build passes it). */
    static Path repository() {
        return Path.of(System.getProperty("zarn.repository", "..")).toAbsolutePath().normalize();
    }

    static Path testData(String name) {
        return repository().resolve("tests/data").resolve(name);
    }

    private static float[] closes;

    /** The closes of ../shared/data/sp500-2000.csv (or $ZARN_TEST_DATA_DIR), or the test is skipped. */
    static synchronized float[] sp500Closes() {
        if (closes == null) {
            String dir = System.getenv("ZARN_TEST_DATA_DIR");
            Path file = (dir != null ? Path.of(dir) : repository().resolve("../shared/data")).resolve("sp500-2000.csv");
            Assumptions.assumeTrue(Files.isRegularFile(file), "no reference data at " + file);
            try {
                closes = DigestCheck.readCloses(file);
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
            assertEquals(5105, closes.length, "rows of " + file);
        }
        return closes.clone();
    }

    /** A row of tests/data/sp500_digests.csv. */
    record Digests(int length, int smooth, long vel, long acc) {
        @Override
        public String toString() {
            return "length " + length + ", smooth " + smooth;
        }
    }

    static List<Digests> goldenDigests() {
        List<String> lines = lines(testData("sp500_digests.csv"));
        assertEquals("length,smooth,avg_vel,avg_acc", lines.get(0));
        List<Digests> rows = new ArrayList<>();
        for (String line : lines.subList(1, lines.size())) {
            if (line.isBlank()) continue;
            String[] f = line.trim().split(",");
            rows.add(new Digests(Integer.parseInt(f[0]), Integer.parseInt(f[1]), Long.parseUnsignedLong(f[2], 16),
                    Long.parseUnsignedLong(f[3], 16)));
        }
        if (rows.isEmpty()) fail("no rows in sp500_digests.csv");
        return rows;
    }

    /** FNV-1a 64 over the little-endian bytes of the values' bit patterns. */
    static long digest(float[] values) {
        return DigestCheck.digest(values);
    }

    static List<String> lines(Path file) {
        try {
            return Files.readAllLines(file);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    static int bits(float value) {
        return Float.floatToRawIntBits(value);
    }

    static float fromHex(String hex) {
        return Float.intBitsToFloat(Integer.parseUnsignedInt(hex, 16));
    }

    static String hex(float value) {
        return String.format("%08x", bits(value));
    }

    /** The same bits, bar by bar, naming the first bars that differ. */
    static void assertSameBits(float[] expected, float[] actual, String what) {
        assertEquals(expected.length, actual.length, what + ": length");
        StringBuilder differ = new StringBuilder();
        int count = 0;
        for (int j = 0; j < expected.length; j++) {
            if (bits(expected[j]) != bits(actual[j]) && count++ < 8) {
                differ.append(String.format(" [%d] %08x, not %08x", j, bits(actual[j]), bits(expected[j])));
            }
        }
        if (count > 0) fail(what + ": " + count + " bars differ:" + differ);
    }

    /** The output of a java subprocess on the test classes; its status is checked by the caller. */
    record Run(int status, String output) {
    }

    /**
     * Runs {@code java [options] zarn.Probe args} on the main and test
     * classes, through {@code bash -c} when a shell prefix (a ulimit) is given.
     */
    static Run probe(String shellPrefix, List<String> options, String... args) {
        List<String> command = new ArrayList<>();
        command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
        command.addAll(options);
        command.add("-cp");
        command.add(System.getProperty("zarn.classes") + java.io.File.pathSeparator
                + System.getProperty("zarn.testClasses"));
        command.add("zarn.Probe");
        command.addAll(List.of(args));
        if (shellPrefix != null) {
            StringBuilder line = new StringBuilder(shellPrefix).append(" && exec");
            for (String c : command) line.append(" '").append(c.replace("'", "'\\''")).append("'");
            command = List.of("bash", "-c", line.toString());
        }
        try {
            Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
            String output = new String(process.getInputStream().readAllBytes());
            if (!process.waitFor(120, TimeUnit.SECONDS)) {
                process.destroyForcibly();
                fail("the probe did not finish: " + command);
            }
            return new Run(process.exitValue(), output);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError(e);
        }
    }
}
