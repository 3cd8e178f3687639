package zarn;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static zarn.Support.assertSameBits;

import java.util.ArrayList;
import java.util.ConcurrentModificationException;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.atomic.AtomicBoolean;

import org.junit.jupiter.api.Test;

/** Threads: many on shared input, and two on one stream. */
class ThreadsTest {
    /** 8 threads on the same input arrays, each with its own outputs and streams, all at once. */
    @Test
    void eightThreadsOnSharedInput() throws Exception {
        float[] closes = Support.sp500Closes();
        int[][] settings = {{1, 1}, {3, 2}, {14, 3}, {50, 9}, {100, 30}, {8, 3}, {21, 2}, {250, 9}};
        float[][] vel = new float[settings.length][];
        float[][] acc = new float[settings.length][];
        for (int i = 0; i < settings.length; i++) {
            vel[i] = Indicators.avgVel(closes, settings[i][0], settings[i][1]);
            acc[i] = Indicators.avgAcc(closes, settings[i][0], settings[i][1]);
        }
        ExecutorService pool = Executors.newFixedThreadPool(8);
        CyclicBarrier start = new CyclicBarrier(8);
        try {
            List<Future<?>> done = new ArrayList<>();
            for (int t = 0; t < 8; t++) {
                int first = t;
                done.add(pool.submit(() -> {
                    start.await();
                    for (int round = 0; round < 20; round++) {
                        int i = (first + round) % settings.length;
                        int length = settings[i][0];
                        int smooth = settings[i][1];
                        assertSameBits(vel[i], Indicators.avgVel(closes, length, smooth), "avgVel " + length);
                        Indicators.VelAcc both = Indicators.avgVelAcc(closes, length, smooth);
                        assertSameBits(acc[i], both.acceleration(), "avgVelAcc " + length);
                        try (AccelerationStream s = new AccelerationStream(length, smooth)) {
                            assertSameBits(acc[i], s.updateMany(closes), "AccelerationStream " + length);
                        }
                    }
                    return null;
                }));
            }
            for (Future<?> f : done) f.get();
        } finally {
            pool.shutdownNow();
        }
    }

    /**
     * One stream, two threads: while one is in a long call, the other's calls
     * and a close are refused with ConcurrentModificationException and change
     * nothing.
     */
    @Test
    void oneStreamTwoThreadsIsRefused() throws Exception {
        float[] bars = new float[200_000];
        for (int j = 0; j < bars.length; j++) bars[j] = 100f + (j * 37 % 101) * 0.125f;
        float[] expected;
        try (VelocityStream reference = new VelocityStream(1000, 3)) {
            expected = reference.updateMany(bars);
        }
        try (VelocityStream shared = new VelocityStream(1000, 3)) {
            AtomicBoolean finished = new AtomicBoolean();
            List<Throwable> failures = new ArrayList<>();
            Thread feeder = new Thread(() -> {
                float[] out = null;
                while (out == null) {
                    try {
                        out = shared.updateMany(bars);
                    } catch (ConcurrentModificationException e) {
                        Thread.onSpinWait(); // the other thread's probe held it for a moment
                    }
                }
                finished.set(true);
                assertSameBits(expected, out, "the call that held the stream");
            });
            feeder.setUncaughtExceptionHandler((t, e) -> failures.add(e));
            feeder.start();
            // count() changes nothing; once it is refused, the feeder is in its call.
            while (true) {
                try {
                    shared.count();
                } catch (ConcurrentModificationException e) {
                    assertTrue(e.getMessage().contains("in use by another thread"), e.getMessage());
                    break;
                }
                assertTrue(!finished.get(), "the feeder's call ended before a probe saw it");
                Thread.onSpinWait();
            }
            assertThrows(ConcurrentModificationException.class, () -> shared.update(1f));
            assertThrows(ConcurrentModificationException.class, () -> shared.preview(1f));
            assertThrows(ConcurrentModificationException.class, shared::close);
            assertTrue(!finished.get(), "the feeder's call ended while the others were refused: make it longer");
            feeder.join();
            assertEquals(List.of(), failures);
            assertEquals(bars.length, shared.count(), "the refused calls fed nothing");
        }
    }
}
