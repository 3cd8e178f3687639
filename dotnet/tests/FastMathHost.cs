using System;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Zarn.Tests
{
    // The process put in flush-to-zero mode by a module linked with -Ofast
    // (tests/support/fast_math_module.c, built beside the program as
    // zarn_fastmath by scripts/test.d/50-dotnet), as any library a host
    // loads can do: every call of the binding still gives the golden digests
    // and the default mode's bits on subnormal prices. The mode stays for
    // the rest of the process, so this runs in a process of its own.
    internal static class FastMathHost
    {
        const string Module = "zarn_fastmath";

        [DllImport(Module, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        static extern uint mxcsr();

        [DllImport(Module, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        static extern void set_ftz();

        [DllImport(Module, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        static extern float halve(float x);

        // Mono loads a module when it compiles a method that calls into it:
        // the calls are in methods of their own, compiled when first called.
        [MethodImpl(MethodImplOptions.NoInlining)]
        static uint EnterFlushingMode(out bool flushes)
        {
            set_ftz();
            flushes = halve(1e-38f) == 0;
            return mxcsr();
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static uint Mode()
        {
            return mxcsr();
        }

        static double[] Values<T>(IReadOnlyList<T> results, Func<T, double?> value)
        {
            return results.Select(r => value(r) ?? double.NaN).ToArray();
        }

        static bool SameBits(double[] expected, double[] actual)
        {
            return expected.Length == actual.Length
                   && expected.Zip(actual, (e, a) => BitConverter.DoubleToInt64Bits(e) == BitConverter.DoubleToInt64Bits(a)).All(s => s);
        }

        // Every path of the binding over one series: the batch calls (floats,
        // doubles, lists of doubles, quotes) and the streams (bar by bar,
        // previews, doubles, many at once).
        sealed class Paths
        {
            internal readonly Dictionary<string, float[]> Floats = new Dictionary<string, float[]>();
            internal double[] QuoteVel, QuoteAcc;

            // The doubles are made before the mode is set (the widening of a
            // subnormal in the flushing mode gives 0).
            internal Paths(float[] series, double[] doubles, int length, int smooth)
            {
                Floats["AvgVel"] = Indicators.AvgVel(series, length, smooth, Gaps.Skip, Program.E);
                Floats["AvgAcc"] = Indicators.AvgAcc(series, length, smooth, Gaps.Skip, Program.E);
                Floats["AvgVel of doubles"] = Indicators.AvgVel(doubles, length, smooth, Gaps.Skip, Program.E);
                Floats["AvgAcc of a list of doubles"] = Indicators.AvgAcc(doubles.ToList(), length, smooth, Gaps.Skip, Program.E);
                using (var v = new VelocityStream(length, smooth, Gaps.Skip, Program.E))
                using (var p = new VelocityStream(length, smooth, Gaps.Skip, Program.E))
                using (var d = new VelocityStream(length, smooth, Gaps.Skip, Program.E))
                using (var a = new AccelerationStream(length, smooth, Gaps.Skip, Program.E))
                {
                    Floats["VelocityStream.Update(float)"] = series.Select(v.Update).ToArray();
                    Floats["VelocityStream.Preview(double)"] = doubles.Select(x => { float y = p.Preview(x); p.Update(x); return y; }).ToArray();
                    Floats["VelocityStream.Update(double)"] = doubles.Select(x => d.Update(x)).ToArray();
                    Floats["AccelerationStream.Update(float[])"] = a.Update(series);
                }
                var start = new DateTime(2000, 1, 3, 0, 0, 0, DateTimeKind.Utc);
                List<Bar> bars = doubles.Select((x, j) => new Bar(start.AddDays(j), x)).ToList();
                QuoteVel = Values(bars.AvgVel(length, smooth), r => r.Value);
                QuoteAcc = Values(bars.AvgAcc(length, smooth), r => r.Value);
            }
        }

        internal static void Run(List<Golden.Row> digests, float[] closes)
        {
            // Subnormal prices, which flush-to-zero would change, and their
            // results on every path in the default mode, before the module
            // loads (a series flushed already would have no subnormals).
            float[] tiny = Enumerable.Range(0, 400).Select(j => (j % 5) * 3e-39f).ToArray();
            Check.True(tiny.Any(x => Check.Bits(x) != 0 && (Check.Bits(x) & 0x7F800000) == 0), "the series has subnormals");
            // The doubles between them, from -3/4 to 3/4 of a step of 2^-149
            // (by 2^-151), halfway cases included: the binding rounds them to binary32.
            double[] wide = tiny.Select((x, j) => x + ((j % 7) - 3) * 3.503246160812043e-46).ToArray();
            var plain = new Paths(tiny, wide, 4, 3);

            bool flushes;
            uint mode = EnterFlushingMode(out flushes);
            Check.True((mode & 0x8040) == 0x8040, "MXCSR " + mode.ToString("x") + ": FTZ and DAZ are not set");
            Check.True(flushes, "the process does not flush subnormals: the test would show nothing");

            foreach (Golden.Row row in digests.Where(r => r.Length >= 1 && r.Smooth >= 1))
            {
                string name = "length " + row.Length + ", smooth " + row.Smooth;
                float[] vel = Indicators.AvgVel(closes, row.Length, row.Smooth, Gaps.Skip, Program.E);
                float[] acc = Indicators.AvgAcc(closes, row.Length, row.Smooth, Gaps.Skip, Program.E);
                Check.True(Golden.Digest(vel) == row.Vel && Golden.Digest(acc) == row.Acc, name + ": AvgVel/AvgAcc digests");
                using (var stream = new VelocityStream(row.Length, row.Smooth, Gaps.Skip, Program.E))
                    Check.True(Golden.Digest(stream.Update(closes)) == row.Vel, name + ": VelocityStream digest");
                using (var stream = new AccelerationStream(row.Length, row.Smooth, Gaps.Skip, Program.E))
                    Check.True(Golden.Digest(closes.Select(stream.Update).ToArray()) == row.Acc, name + ": AccelerationStream digest");
            }

            var flushing = new Paths(tiny, wide, 4, 3);
            foreach (KeyValuePair<string, float[]> path in plain.Floats)
                Check.Same(path.Value, flushing.Floats[path.Key], path.Key + " of subnormal prices");
            Check.True(SameBits(plain.QuoteVel, flushing.QuoteVel) && SameBits(plain.QuoteAcc, flushing.QuoteAcc),
                       "the quote API's values of subnormal prices");
            Check.True((Mode() & 0x8040) == 0x8040, "the binding left the process's mode as it found it");
        }
    }
}
