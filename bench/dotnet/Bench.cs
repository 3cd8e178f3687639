// Zarn.Net's calls against the C call (Zarn_Avg_Vel and Zarn_Avg_Acc of
// the two-export library, imported bare: what the managed layer and the
// engine's checks and gap scan cost), at 10^6 bars and at 100 bars, and
// the streams' time per bar. Medians of a few runs, a random walk of prices
// around 100, Length 14, Smooth 3.
//
//   dotnet/build --no-windows && mcs -unsafe -r:build/dotnet/netstandard2.1/Zarn.Net.dll \
//       -r:/usr/lib/mono/4.5/Facades/netstandard.dll -r:System.Core.dll \
//       -out:build/dotnet/Bench.exe bench/dotnet/Bench.cs
//   cp build/dotnet/netstandard2.1/Zarn.Net.dll build/dotnet/
//   LD_LIBRARY_PATH=build/default/src mono build/dotnet/Bench.exe [RUNS]
// (on Windows runtimes under wine: Bench.exe beside the netstandard2.0
// Zarn.Net.dll, the runtimes/ folder and the Zarn.dll of the process's
// bitness, with a Bench.runtimeconfig.json as the test program's)
using System;
using System.Diagnostics;
using System.Runtime.InteropServices;
using Zarn;

static unsafe class Bench
{
    [DllImport("zarn", EntryPoint = "Zarn_Avg_Vel", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    static extern void Vel(float* input, int length, int smooth, int count, float* output);

    [DllImport("zarn", EntryPoint = "Zarn_Avg_Acc", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    static extern void Acc(float* input, int length, int smooth, int count, float* output);

    // The median of runs timings of body, each repeated often enough to
    // last about a millisecond, in ns per repetition.
    static double Median(int runs, Action body)
    {
        body();
        var watch = Stopwatch.StartNew();
        int repeat = 1;
        while (true)
        {
            watch.Restart();
            for (int r = 0; r < repeat; r++) body();
            if (watch.Elapsed.TotalMilliseconds > 1 || repeat > 1 << 20) break;
            repeat *= 2;
        }
        var times = new double[runs];
        for (int i = 0; i < runs; i++)
        {
            watch.Restart();
            for (int r = 0; r < repeat; r++) body();
            times[i] = watch.Elapsed.TotalMilliseconds * 1e6 / repeat;
        }
        Array.Sort(times);
        return times[runs / 2];
    }

    static float[] Walk(int count)
    {
        var x = new float[count];
        uint seed = 12345;
        double price = 100;
        for (int i = 0; i < count; i++)
        {
            seed = seed * 1664525 + 1013904223;
            price += (seed / 4294967296.0 - 0.5) * 2;
            x[i] = (float)price;
        }
        return x;
    }

    static void Main(string[] args)
    {
        int runs = args.Length > 0 ? int.Parse(args[0]) : 21;
        const int length = 14, smooth = 3;
        Console.WriteLine("{0}-bit, Length {1}, Smooth {2}, median of {3} runs", IntPtr.Size * 8, length, smooth, runs);
        foreach (int count in new[] { 1000000, 100 })
        {
            float[] x = Walk(count);
            var output = new float[count];
            Indicators.AvgVel(x, output, length, smooth); // loads the engine
            double bareVel = Median(runs, () => { fixed (float* i = x) fixed (float* o = output) Vel(i, length, smooth, count, o); });
            double vel = Median(runs, () => Indicators.AvgVel(x, output, length, smooth));
            double fresh = Median(runs, () => Indicators.AvgVel(x, length, smooth));
            double bareAcc = Median(runs, () => { fixed (float* i = x) fixed (float* o = output) Acc(i, length, smooth, count, o); });
            double acc = Median(runs, () => Indicators.AvgAcc(x, output, length, smooth));
            Console.WriteLine("{0} bars: AvgVel into an array {1:F0} ns ({2:F2}x the C call, {3:F0} ns), into a new one {4:F0} ns ({5:F2}x); "
                              + "AvgAcc into an array {6:F0} ns ({7:F2}x the C call, {8:F0} ns)",
                              count, vel, vel / bareVel, bareVel, fresh, fresh / bareVel, acc, acc / bareAcc, bareAcc);
        }
        float[] bars = Walk(100000);
        foreach (int length2 in new[] { 14, 100 })
        {
            double velStream = Median(runs, () => { var s = new VelocityStream(length2, smooth); for (int j = 0; j < bars.Length; j++) s.Update(bars[j]); s.Dispose(); });
            double accStream = Median(runs, () => { var s = new AccelerationStream(length2, smooth); for (int j = 0; j < bars.Length; j++) s.Update(bars[j]); s.Dispose(); });
            Console.WriteLine("Length {0}, per Update: VelocityStream {1:F0} ns, AccelerationStream {2:F0} ns",
                              length2, velStream / bars.Length, accStream / bars.Length);
        }
    }
}
