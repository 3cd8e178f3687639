package zarn.bench;

import java.util.concurrent.TimeUnit;

import org.openjdk.jmh.annotations.Benchmark;
import org.openjdk.jmh.annotations.BenchmarkMode;
import org.openjdk.jmh.annotations.Level;
import org.openjdk.jmh.annotations.Mode;
import org.openjdk.jmh.annotations.OperationsPerInvocation;
import org.openjdk.jmh.annotations.OutputTimeUnit;
import org.openjdk.jmh.annotations.Param;
import org.openjdk.jmh.annotations.Scope;
import org.openjdk.jmh.annotations.Setup;
import org.openjdk.jmh.annotations.State;
import org.openjdk.jmh.annotations.TearDown;

import zarn.AccelerationStream;
import zarn.VelocityStream;

/**
 * One stream update, a bar at a time over a random walk (gaps skipped,
 * Smooth 3), and per bar of updateMany over 1024 bars. The plain loop's
 * cost per bar is Batch's plain figure at 10^6 bars divided by 10^6.
 */
@State(Scope.Thread)
@BenchmarkMode(Mode.AverageTime)
@OutputTimeUnit(TimeUnit.NANOSECONDS)
public class StreamUpdate {
    @Param({"14", "100"})
    public int length;

    float[] x;
    float[] block = new float[1024];
    int j;
    VelocityStream velocity;
    AccelerationStream acceleration;

    @Setup(Level.Trial)
    public void setup() {
        x = Plain.randomWalk(1 << 16);
        velocity = new VelocityStream(length, 3);
        acceleration = new AccelerationStream(length, 3);
    }

    @TearDown(Level.Trial)
    public void tearDown() {
        velocity.close();
        acceleration.close();
    }

    @Benchmark
    public float velocityUpdate() {
        return velocity.update(x[j++ & 0xFFFF]);
    }

    @Benchmark
    public float accelerationUpdate() {
        return acceleration.update(x[j++ & 0xFFFF]);
    }

    @Benchmark
    @OperationsPerInvocation(1024)
    public float[] velocityUpdateMany() {
        System.arraycopy(x, (j += 1024) & 0xFC00, block, 0, 1024);
        velocity.updateMany(block, block);
        return block;
    }
}
