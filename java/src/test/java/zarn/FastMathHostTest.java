package zarn;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.TimeUnit;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * A process that a module linked with -Ofast put in flush-to-zero mode, as
 * any library a host loads can: the digests and subnormal prices through the
 * binding's calls (Probe's fast-math-host, in a JVM of its own, where the
 * mode stays).
 */
class FastMathHostTest {
    @Test
    void aProcessInFlushToZeroModeGetsTheDigests(@TempDir Path folder) throws IOException, InterruptedException {
        String arch = System.getProperty("os.arch");
        assumeTrue(List.of("amd64", "x86_64", "x86", "i386", "i686").contains(arch),
                "the MXCSR probe is for x86, not " + arch);
        Support.sp500Closes(); // skipped without the reference data
        Path module = folder.resolve("libzarn_fastmath.so");
        Process gcc = new ProcessBuilder("gcc", "-Ofast", "-shared", "-fPIC",
                Support.repository().resolve("tests/support/fast_math_module.c").toString(), "-o", module.toString())
                .redirectErrorStream(true).start();
        String log = new String(gcc.getInputStream().readAllBytes());
        assertTrue(gcc.waitFor(60, TimeUnit.SECONDS) && gcc.exitValue() == 0, "gcc -Ofast: " + log);

        String dir = System.getenv("ZARN_TEST_DATA_DIR");
        Path prices = (dir != null ? Path.of(dir) : Support.repository().resolve("../shared/data")).resolve("sp500-2000.csv");
        Support.Run run = Support.probe(null, List.of(), "fast-math-host", module.toString(),
                Support.testData("sp500_digests.csv").toString(), prices.toString());
        assertEquals(0, run.status(), run.output());
        long rows = Support.goldenDigests().stream().filter(r -> r.length() >= 1 && r.smooth() >= 1).count();
        assertTrue(run.output().contains(": " + rows + " digest rows, "), run.output());
        assertTrue(Files.exists(module));
    }
}
