package zarn.bench;

import java.util.concurrent.TimeUnit;

import org.openjdk.jmh.annotations.Benchmark;
import org.openjdk.jmh.annotations.BenchmarkMode;
import org.openjdk.jmh.annotations.Mode;
import org.openjdk.jmh.annotations.OutputTimeUnit;
import org.openjdk.jmh.annotations.Param;
import org.openjdk.jmh.annotations.Scope;
import org.openjdk.jmh.annotations.Setup;
import org.openjdk.jmh.annotations.State;

import zarn.Indicators;

/**
 * One batch call over a series into an array of the caller's (the
 * allocation-free overload, gaps skipped, NaN fill: the defaults), against
 * the plain Java loop on the same series. Smooth 3.
 */
@State(Scope.Thread)
@BenchmarkMode(Mode.AverageTime)
@OutputTimeUnit(TimeUnit.NANOSECONDS)
public class Batch {
    @Param({"100", "1000000"})
    public int bars;

    @Param({"14", "100"})
    public int length;

    float[] x;
    float[] out;
    float[] scratch;

    @Setup
    public void setup() {
        x = Plain.randomWalk(bars);
        out = new float[bars];
        scratch = new float[bars];
        Plain.check(bars < 10_000 ? Plain.randomWalk(10_000) : x, length, 3);
    }

    @Benchmark
    public float[] zarnAvgVel() {
        Indicators.avgVel(x, out, length, 3);
        return out;
    }

    @Benchmark
    public float[] plainAvgVel() {
        Plain.avgVel(x, length, 3, out);
        return out;
    }

    @Benchmark
    public float[] zarnAvgAcc() {
        Indicators.avgAcc(x, out, length, 3);
        return out;
    }

    @Benchmark
    public float[] plainAvgAcc() {
        Plain.avgAcc(x, length, 3, scratch, out);
        return out;
    }
}
