// Zarn.Net's calls against the bare import (what the managed layer costs:
// checks, the gap scan, pinning, the empty bars), and the streams' time per
// bar. Medians of a few runs, a random walk of prices around 100.
//
//   dotnet/build && mcs -unsafe -r:build/dotnet/Zarn.Net.dll -r:System.Core.dll \
//       -out:build/dotnet/Bench.exe bench/dotnet/Bench.cs
//   LD_LIBRARY_PATH=build/default/src mono build/dotnet/Bench.exe [COUNT] [RUNS]
// (the test program's folder build/dotnet/windows-app holds what a wine run
// needs: copy Bench.exe there and name its runtimeconfig Bench.runtimeconfig.json)
using System;
using System.Diagnostics;
using System.Linq;
using System.Runtime.InteropServices;
using Zarn;

static unsafe class Bench
{
    [DllImport("zarn", EntryPoint = "Zarn_Avg_Vel", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    static extern void Vel(float* input, int length, int smooth, int count, float* output);

    [DllImport("zarn", EntryPoint = "Zarn_Avg_Acc", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    static extern void Acc(float* input, int length, int smooth, int count, float* output);

    static double Median(int runs, Action body)
    {
        body();
        var times = new double[runs];
        for (int r = 0; r < runs; r++)
        {
            var watch = Stopwatch.StartNew();
            body();
            times[r] = watch.Elapsed.TotalMilliseconds;
        }
        Array.Sort(times);
        return times[runs / 2];
    }

    static void Main(string[] args)
    {
        int count = args.Length > 0 ? int.Parse(args[0]) : 1000000;
        int runs = args.Length > 1 ? int.Parse(args[1]) : 7;
        var x = new float[count];
        uint seed = 12345;
        double price = 100;
        for (int i = 0; i < count; i++)
        {
            seed = seed * 1664525 + 1013904223;
            price += (seed / 4294967296.0 - 0.5) * 2;
            x[i] = (float)price;
        }
        var output = new float[count];
        // Loads the native library, from the package's runtimes/ folder too.
        Indicators.AvgVel(x, output, 14, 3);
        Console.WriteLine("{0} bars, {1}-bit, median of {2} runs, ms", count, IntPtr.Size * 8, runs);
        foreach (int length in new[] { 14, 100 })
        {
            double bareVel = Median(runs, () => { fixed (float* i = x) fixed (float* o = output) Vel(i, length, 3, count, o); });
            double vel = Median(runs, () => Indicators.AvgVel(x, output, length, 3));
            double bareAcc = Median(runs, () => { fixed (float* i = x) fixed (float* o = output) Acc(i, length, 3, count, o); });
            double acc = Median(runs, () => Indicators.AvgAcc(x, output, length, 3));
            int bars = Math.Min(count, 100000);
            double velStream = Median(runs, () => { var s = new VelocityStream(length, 3); for (int j = 0; j < bars; j++) s.Update(x[j]); });
            double accStream = Median(runs, () => { var s = new AccelerationStream(length, 3); for (int j = 0; j < bars; j++) s.Update(x[j]); });
            Console.WriteLine("length {0}: AvgVel {1:F2} (import {2:F2}), AvgAcc {3:F2} (import {4:F2}); per bar: VelocityStream {5:F0} ns, AccelerationStream {6:F0} ns",
                              length, vel, bareVel, acc, bareAcc, velStream * 1e6 / bars, accStream * 1e6 / bars);
        }
    }
}
