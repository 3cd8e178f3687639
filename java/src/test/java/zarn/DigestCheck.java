package zarn;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

/**
 * The golden digests from the public API alone: run beside nothing but the
 * jar, as a single source file,
 *
 * <pre>
 * java -cp zarn.jar DigestCheck.java sp500-2000.csv sp500_digests.csv
 * </pre>
 *
 * it prints one line and exits 0 when every row the API takes (length and
 * smooth from 1) reproduces both digests, 1 otherwise. The tests take its
 * reader and digest too.
 */
public final class DigestCheck {
    private DigestCheck() {
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 2) {
            System.err.println("usage: java -cp zarn.jar DigestCheck.java sp500-2000.csv sp500_digests.csv");
            System.exit(2);
        }
        float[] closes = readCloses(Path.of(args[0]));
        List<String> rows = Files.readAllLines(Path.of(args[1]));
        int checked = 0;
        int wrong = 0;
        for (String row : rows.subList(1, rows.size())) {
            String[] f = row.trim().split(",");
            if (f.length != 4) continue;
            int length = Integer.parseInt(f[0]);
            int smooth = Integer.parseInt(f[1]);
            if (length < 1 || smooth < 1) continue;
            float[] vel = Indicators.avgVel(closes, length, smooth, Gaps.SKIP, Indicators.EMPTY_VALUE, Seed.VALUE);
            float[] acc = Indicators.avgAcc(closes, length, smooth, Gaps.SKIP, Indicators.EMPTY_VALUE);
            checked++;
            if (digest(vel) != Long.parseUnsignedLong(f[2], 16) || digest(acc) != Long.parseUnsignedLong(f[3], 16)) {
                wrong++;
                System.err.printf("length %d, smooth %d: digests %016x %016x, not %s %s%n", length, smooth,
                        digest(vel), digest(acc), f[2], f[3]);
            }
        }
        System.out.printf("zarn %s (%s kernel): %d digest rows checked, %d wrong%n", Indicators.VERSION,
                Indicators.kernel(), checked, wrong);
        System.exit(checked > 0 && wrong == 0 ? 0 : 1);
    }

    /** The close column of a CSV with a header, each parsed as a double and rounded to float. */
    static float[] readCloses(Path file) throws IOException {
        List<String> lines = Files.readAllLines(file);
        int column = List.of(lines.get(0).split(",")).indexOf("close");
        if (column < 0) throw new IOException(file + ": no close column");
        double[] values = lines.stream().skip(1).filter(l -> !l.isBlank())
                .mapToDouble(l -> Double.parseDouble(l.split(",")[column])).toArray();
        float[] closes = new float[values.length];
        for (int j = 0; j < values.length; j++) {
            closes[j] = (float) values[j];
        }
        return closes;
    }

    /** FNV-1a 64 over the little-endian bytes of the values' bit patterns. */
    static long digest(float[] values) {
        long hash = 0xCBF29CE484222325L;
        for (float v : values) {
            int bits = Float.floatToRawIntBits(v);
            for (int b = 0; b < 4; b++) {
                hash ^= (bits >>> (8 * b)) & 0xFF;
                hash *= 0x100000001B3L;
            }
        }
        return hash;
    }
}
