using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Zarn.Tests
{
    // ZarnTests.exe DIGESTS.csv PRICES.csv [--no-span]
    //   the tests; --no-span leaves out those that need Span (a runtime
    //   whose Span types are not where mscorlib names them).
    // ZarnTests.exe --missing-library
    //   expects the native library not to be found, and the error to say
    //   which file was looked for and where.
    internal static unsafe class Program
    {
        const float E = Indicators.EmptyValue;
        static readonly float N = BitConverter.ToSingle(BitConverter.GetBytes(0x7FC00000), 0);
        static readonly float[] Squares = { 0, 1, 4, 9, 16, 25 };

        static int Main(string[] args)
        {
            Console.WriteLine("Zarn.Net on " + RuntimeName() + ", " + (IntPtr.Size * 8) + "-bit");
            if (args.Length == 1 && args[0] == "--missing-library")
            {
                Check.Group("missing native library", MissingLibrary);
            }
            else if (args.Length >= 2)
            {
                float[] closes = Golden.Closes(args[1]);
                List<Golden.Row> digests = Golden.Digests(args[0]);
                Check.Group("calling convention", CallingConvention);
                Check.Group("golden digests", () => GoldenDigests(digests, closes));
                Check.Group("batch cases", BatchCases);
                Check.Group("arrays: in place, doubles", () => Arrays(closes));
                Check.Group("streams against the batch", () => Streams(digests, closes));
                Check.Group("argument errors", Errors);
                if (!args.Contains("--no-span"))
                    Check.Group("span overloads", () => SpanTests.Run(closes));
            }
            else
            {
                Console.WriteLine("usage: ZarnTests.exe DIGESTS.csv PRICES.csv [--no-span] | --missing-library");
                return 2;
            }
            Console.WriteLine(Check.Passed + " passed, " + Check.Failed + " failed");
            return Check.Failed == 0 ? 0 : 1;
        }

        static string RuntimeName()
        {
            Type mono = Type.GetType("Mono.Runtime");
            if (mono != null)
                return "Mono " + mono.GetMethod("GetDisplayName", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, null);
            // .NET (Core) keeps its core library in a folder named after its version.
            string core = System.IO.Path.GetDirectoryName(typeof(object).Assembly.Location);
            return ".NET (Core) " + System.IO.Path.GetFileName(core);
        }

        // ---- the calling convention

        // A StdCall declaration of a cdecl function: the mistake the check
        // below must be able to see.
        [DllImport("zarn", EntryPoint = "Zarn_Avg_Vel", CallingConvention = System.Runtime.InteropServices.CallingConvention.StdCall,
                   ExactSpelling = true)]
        static extern void WrongVel(float* input, int length, int smooth, int count, float* output);

        [MethodImpl(MethodImplOptions.NoInlining)]
        static long StackMark()
        {
            int local = 0;
            return (long)&local;
        }

        // How far the stack pointer moves over many calls: a callee that
        // does not pop what the caller expects it to leaves the difference
        // at every call, in the caller's frame.
        [MethodImpl(MethodImplOptions.NoInlining)]
        static long Drift(bool wrong)
        {
            float* input = stackalloc float[4];
            float* output = stackalloc float[4];
            long before = StackMark();
            for (int i = 0; i < 1000; i++)
            {
                if (wrong) WrongVel(input, 1, 1, 4, output);
                else Native.Zarn_Avg_Vel(input, 1, 1, 4, output);
            }
            return before - StackMark();
        }

        static void CallingConvention()
        {
            // The declarations, read back: cdecl, exact names, the two exports.
            var entries = new List<string>();
            foreach (MethodInfo m in typeof(Indicators).Assembly.GetTypes()
                         .SelectMany(t => t.GetMethods(BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public)))
            {
                var import = (DllImportAttribute)m.GetCustomAttributes(typeof(DllImportAttribute), false).FirstOrDefault();
                if (import == null || import.Value != "zarn") continue;
                entries.Add(import.EntryPoint);
                Check.True(import.CallingConvention == System.Runtime.InteropServices.CallingConvention.Cdecl
                           && import.ExactSpelling,
                           m.Name + " is declared " + import.CallingConvention + (import.ExactSpelling ? "" : ", not ExactSpelling"));
            }
            entries.Sort(StringComparer.Ordinal);
            Check.True(string.Join(" ", entries) == "Zarn_Avg_Acc Zarn_Avg_Vel",
                       "imports of zarn: " + string.Join(" ", entries));

            // The calls, measured. On x64 there is one convention and nothing to see.
            Indicators.AvgVel(Squares, 1, 1); // loads the library
            long drift = Drift(false);
            Check.True(drift == 0, "the stack pointer moved by " + drift + " bytes over 1000 calls of Zarn_Avg_Vel");
            if (IntPtr.Size == 4)
            {
                long wrong = Drift(true);
                Console.WriteLine("calling convention: over 1000 calls the stack pointer moves by " + drift
                                  + " bytes through the library's import, by " + wrong + " through a StdCall declaration");
                Check.True(wrong != 0, "1000 calls declared StdCall left the stack pointer where it was: "
                                       + "this check cannot see a wrong calling convention on this runtime");
            }
        }

        // ---- the golden digests: every row through the import, the rows the
        // public interface takes (length and smooth from 1) through it as well.

        static void GoldenDigests(List<Golden.Row> rows, float[] closes)
        {
            Check.True(rows.Count > 0 && closes.Length == 5105, rows.Count + " digests, " + closes.Length + " closes");
            var output = new float[closes.Length];
            foreach (Golden.Row row in rows)
            {
                string name = "length " + row.Length + ", smooth " + row.Smooth;
                fixed (float* pin = closes)
                fixed (float* pout = output)
                {
                    Native.Zarn_Avg_Vel(pin, row.Length, row.Smooth, closes.Length, pout);
                    Check.True(Golden.Digest(output) == row.Vel, name + ": avg_vel digest " + Golden.Digest(output).ToString("x16"));
                    Native.Zarn_Avg_Acc(pin, row.Length, row.Smooth, closes.Length, pout);
                    Check.True(Golden.Digest(output) == row.Acc, name + ": avg_acc digest " + Golden.Digest(output).ToString("x16"));
                }
                if (row.Length < 1 || row.Smooth < 1) continue;
                float[] vel = Indicators.AvgVel(closes, row.Length, row.Smooth, Gaps.Skip, E);
                float[] acc = Indicators.AvgAcc(closes, row.Length, row.Smooth, Gaps.Skip, E);
                Check.True(Golden.Digest(vel) == row.Vel && Golden.Digest(acc) == row.Acc,
                           name + ": Indicators.AvgVel/AvgAcc digests " + Golden.Digest(vel).ToString("x16") + " "
                           + Golden.Digest(acc).ToString("x16"));
            }
        }

        // ---- one table of small known answers

        struct Case
        {
            internal string Name;
            internal float[] Input;
            internal int Length, Smooth;
            internal Gaps Gaps;
            internal float Empty;
            internal Seed Seed;
            internal float[] Vel, Acc;
        }

        static Case[] Cases()
        {
            float G = float.NaN;
            return new[] {
                new Case { Name = "worked example, NaN for no value", Input = Squares, Length = 1, Smooth = 1, Empty = float.NaN,
                           Vel = new[] { N, 1, 600, 1000, 1400, 1800 }, Acc = new[] { N, N, N, 200, 200, 200 } },
                new Case { Name = "worked example, the marker", Input = Squares, Length = 1, Smooth = 1, Empty = E,
                           Vel = new[] { E, 1, 600, 1000, 1400, 1800 }, Acc = new[] { E, E, E, 200, 200, 200 } },
                new Case { Name = "a value of the caller's for no value", Input = Squares, Length = 1, Smooth = 1, Empty = -1,
                           Vel = new[] { -1f, 1, 600, 1000, 1400, 1800 }, Acc = new[] { -1f, -1, -1, 200, 200, 200 } },
                new Case { Name = "seed empty", Input = Squares, Length = 1, Smooth = 1, Empty = E, Seed = Seed.Empty,
                           Vel = new[] { E, E, 600, 1000, 1400, 1800 }, Acc = new[] { E, E, E, 200, 200, 200 } },
                new Case { Name = "skip: gaps left out, their bars without a value", Length = 1, Smooth = 1, Empty = E,
                           Input = new[] { G, 0, 1, G, G, 4, 9, 16, G, 25 },
                           Vel = new[] { E, E, 1, E, E, 600, 1000, 1400, E, 1800 },
                           Acc = new[] { E, E, E, E, E, E, 200, 200, E, 200 } },
                new Case { Name = "skip, seed empty", Length = 1, Smooth = 1, Empty = E, Seed = Seed.Empty,
                           Input = new[] { 0, G, 1, 4, 9, 16, 25 },
                           Vel = new[] { E, E, E, 600, 1000, 1400, 1800 }, Acc = new[] { E, E, E, E, 200, 200, 200 } },
                new Case { Name = "skip: nothing but gaps", Length = 1, Smooth = 1, Empty = E,
                           Input = new[] { G, G }, Vel = new[] { E, E }, Acc = new[] { E, E } },
                new Case { Name = "propagate: a NaN makes every later value NaN", Length = 1, Smooth = 1, Empty = E,
                           Gaps = Gaps.Propagate, Input = new[] { 0f, 1, 4, G, 16, 25 },
                           Vel = new[] { E, 1, 600, N, N, N }, Acc = new[] { E, E, E, N, N, N } },
                new Case { Name = "error: no gap, the plain result", Length = 1, Smooth = 1, Empty = E, Gaps = Gaps.Error,
                           Input = Squares, Vel = new[] { E, 1, 600, 1000, 1400, 1800 }, Acc = new[] { E, E, E, 200, 200, 200 } },
                new Case { Name = "shorter than the look-back", Input = new[] { 1f, 2 }, Length = 5, Smooth = 3, Empty = E,
                           Vel = new[] { E, E }, Acc = new[] { E, E } },
                new Case { Name = "the longest length", Input = new[] { 1f, 2, 3 }, Length = Indicators.MaxLength,
                           Smooth = int.MaxValue, Empty = E, Vel = new[] { E, E, E }, Acc = new[] { E, E, E } },
                new Case { Name = "no bars", Input = new float[0], Length = 3, Smooth = 2, Empty = E,
                           Vel = new float[0], Acc = new float[0] },
            };
        }

        static void BatchCases()
        {
            foreach (Case c in Cases())
            {
                Check.Same(c.Vel, Indicators.AvgVel(c.Input, c.Length, c.Smooth, c.Gaps, c.Empty, c.Seed), c.Name + ": AvgVel");
                if (c.Seed == Seed.Value)
                    Check.Same(c.Acc, Indicators.AvgAcc(c.Input, c.Length, c.Smooth, c.Gaps, c.Empty), c.Name + ": AvgAcc");
            }
            // The defaults: skip gaps, NaN (0x7FC00000) for no value, the seed kept.
            Check.Same(new[] { N, N, 1, 600, 1000, 1400, 1800 }, Indicators.AvgVel(new[] { float.NaN, 0, 1, 4, 9, 16, 25 }, 1, 1),
                       "AvgVel defaults");
            Check.Same(new[] { N, N, N, N, 200, 200, 200 }, Indicators.AvgAcc(new[] { 0, 1, float.NaN, 4, 9, 16, 25 }, 1, 1),
                       "AvgAcc defaults");
            Check.True(Check.Bits(Indicators.EmptyValue) == Indicators.EmptyValueBits && Indicators.EmptyValueBits == 0x7F7FC99E,
                       "EmptyValue's bits: 0x" + Check.Bits(Indicators.EmptyValue).ToString("X8"));
            Check.True(Indicators.FirstVelocityIndex(7) == 7 && Indicators.FirstVelocityIndex(7, Seed.Empty) == 8
                       && Indicators.FirstAccelerationIndex(7) == 15, "first indices for length 7");
        }

        // ---- output arrays of the caller's, the same array, doubles

        static void Arrays(float[] closes)
        {
            float[] series = closes.Take(300).ToArray();
            series[40] = series[41] = series[200] = float.NaN;
            foreach (Gaps gaps in new[] { Gaps.Skip, Gaps.Propagate })
            {
                float[] vel = Indicators.AvgVel(series, 14, 3, gaps);
                float[] acc = Indicators.AvgAcc(series, 14, 3, gaps);
                var into = new float[series.Length];
                Indicators.AvgVel(series, into, 14, 3, gaps);
                Check.Same(vel, into, gaps + ": AvgVel into an array");
                Indicators.AvgAcc(series, into, 14, 3, gaps);
                Check.Same(acc, into, gaps + ": AvgAcc into an array");
                float[] same = (float[])series.Clone();
                Indicators.AvgVel(same, same, 14, 3, gaps);
                Check.Same(vel, same, gaps + ": AvgVel in place");
                same = (float[])series.Clone();
                Indicators.AvgAcc(same, same, 14, 3, gaps);
                Check.Same(acc, same, gaps + ": AvgAcc in place");
            }
            // Doubles are rounded to binary32 first; beyond its range they are infinities.
            double[] doubles = closes.Take(100).Select(c => (double)c + 1e-4).ToArray();
            doubles[50] = double.NaN;
            doubles[60] = 1e39;
            float[] rounded = doubles.Select(d => (float)d).ToArray();
            Check.True(float.IsPositiveInfinity(rounded[60]), "1e39 as float");
            Check.Same(Indicators.AvgVel(rounded, 5, 2), Indicators.AvgVel(doubles, 5, 2), "AvgVel of doubles");
            Check.Same(Indicators.AvgAcc(rounded, 5, 2, Gaps.Propagate, E), Indicators.AvgAcc(doubles, 5, 2, Gaps.Propagate, E),
                       "AvgAcc of doubles");
        }

        // ---- streams: the batch's bits, bar by bar

        static float[] Feed(Func<float, float> update, float[] series)
        {
            return series.Select(update).ToArray();
        }

        static void Streams(List<Golden.Row> digests, float[] closes)
        {
            // Over the whole series, for every row of the digests the streams take.
            foreach (Golden.Row row in digests.Where(r => r.Length >= 1 && r.Smooth >= 1 && r.Length <= 250))
            {
                var vel = new VelocityStream(row.Length, row.Smooth, Gaps.Skip, E);
                var acc = new AccelerationStream(row.Length, row.Smooth, Gaps.Skip, E);
                Check.True(Golden.Digest(Feed(vel.Update, closes)) == row.Vel && Golden.Digest(Feed(acc.Update, closes)) == row.Acc,
                           "length " + row.Length + ", smooth " + row.Smooth + ": stream digests");
            }
            // Gaps, the fill values, the seed, and a reset.
            float[] series = closes.Take(400).ToArray();
            series[0] = series[17] = series[18] = series[19] = series[250] = float.NaN;
            series[100] = float.PositiveInfinity;
            foreach (Gaps gaps in new[] { Gaps.Skip, Gaps.Propagate })
            foreach (float empty in new[] { float.NaN, E, 0f })
            foreach (Seed seed in new[] { Seed.Value, Seed.Empty })
            foreach (int length in new[] { 1, 2, 9 })
            {
                string name = gaps + ", empty " + empty + ", seed " + seed + ", length " + length;
                var vel = new VelocityStream(length, 4, gaps, empty, seed);
                Check.Same(Indicators.AvgVel(series, length, 4, gaps, empty, seed), Feed(vel.Update, series), name + ": VelocityStream");
                if (seed == Seed.Empty) continue;
                var acc = new AccelerationStream(length, 4, gaps, empty);
                float[] expected = Indicators.AvgAcc(series, length, 4, gaps, empty);
                Check.Same(expected, Feed(acc.Update, series), name + ": AccelerationStream");
                Feed(acc.Update, closes.Take(50).ToArray());
                acc.Reset();
                Check.Same(expected, Feed(acc.Update, series), name + ": AccelerationStream after Reset");
            }
        }

        // ---- errors, each with the argument it names; nothing written

        static void Errors()
        {
            float[] a = (float[])Squares.Clone();
            float[] gap = { 0, 1, 4, float.NaN, 16, 25 };
            var untouched = new float[6];
            Check.Throws<ArgumentNullException>("AvgVel(null)", "input", () => Indicators.AvgVel((float[])null, 1, 1));
            Check.Throws<ArgumentNullException>("AvgAcc(double[] null)", "input", () => Indicators.AvgAcc((double[])null, 1, 1));
            Check.Throws<ArgumentNullException>("AvgVel into null", "output", () => Indicators.AvgVel(a, null, 1, 1));
            Check.Throws<ArgumentException>("AvgAcc into a longer array", "output", () => Indicators.AvgAcc(a, new float[7], 1, 1));
            foreach (int length in new[] { 0, -1, int.MinValue, Indicators.MaxLength + 1 })
            {
                Check.Throws<ArgumentOutOfRangeException>("AvgVel length " + length, "length", () => Indicators.AvgVel(a, length, 1));
                Check.Throws<ArgumentOutOfRangeException>("AvgAcc length " + length, "length", () => Indicators.AvgAcc(a, untouched, length, 1));
                Check.Throws<ArgumentOutOfRangeException>("VelocityStream length " + length, "length", () => new VelocityStream(length, 1));
                Check.Throws<ArgumentOutOfRangeException>("AccelerationStream length " + length, "length", () => new AccelerationStream(length, 1));
            }
            foreach (int smooth in new[] { 0, -1, int.MinValue })
            {
                Check.Throws<ArgumentOutOfRangeException>("AvgAcc smooth " + smooth, "smooth", () => Indicators.AvgAcc(a, 1, smooth));
                Check.Throws<ArgumentOutOfRangeException>("AccelerationStream smooth " + smooth, "smooth", () => new AccelerationStream(1, smooth));
            }
            Check.Throws<ArgumentOutOfRangeException>("AvgVel gaps 7", "gaps", () => Indicators.AvgVel(a, 1, 1, (Gaps)7));
            Check.Throws<ArgumentOutOfRangeException>("VelocityStream gaps -1", "gaps", () => new VelocityStream(1, 1, (Gaps)(-1)));
            Check.Throws<ArgumentOutOfRangeException>("AvgVel seed 2", "seed", () => Indicators.AvgVel(a, 1, 1, Gaps.Skip, 0, (Seed)2));
            Check.Throws<ArgumentOutOfRangeException>("FirstAccelerationIndex(0)", "length", () => Indicators.FirstAccelerationIndex(0));

            Check.Throws<GapException>("AvgVel, Gaps.Error", "input", () => Indicators.AvgVel(gap, untouched, 1, 1, Gaps.Error),
                                       e => Check.True(e.Bar == 3 && e.Message.Contains("bar 3"), "gap at bar 3: " + e.Message));
            Check.Throws<GapException>("AvgAcc of doubles, Gaps.Error", "input",
                                       () => Indicators.AvgAcc(new[] { double.NaN, 1.0 }, 1, 1, Gaps.Error), e => Check.True(e.Bar == 0, "gap at bar 0"));
            float[] inPlace = (float[])gap.Clone();
            Check.Throws<GapException>("AvgAcc in place, Gaps.Error", "input", () => Indicators.AvgAcc(inPlace, inPlace, 1, 1, Gaps.Error));
            Check.Same(new float[6], untouched, "output arrays after the errors");
            Check.Same(gap, inPlace, "the input after an error in place");

            // A stream refuses a gap and goes on as if it had not been fed.
            var refusing = new AccelerationStream(1, 2, Gaps.Error);
            var plain = new AccelerationStream(1, 2);
            var got = new List<float>();
            var want = new List<float>();
            foreach (float x in new[] { 0f, 1, 4 }) { got.Add(refusing.Update(x)); want.Add(plain.Update(x)); }
            Check.Throws<GapException>("AccelerationStream, Gaps.Error", "x", () => refusing.Update(float.NaN),
                                       e => Check.True(e.Bar == 3, "stream gap at bar " + e.Bar));
            foreach (float x in new[] { 9f, 16, 25 }) { got.Add(refusing.Update(x)); want.Add(plain.Update(x)); }
            Check.Same(want.ToArray(), got.ToArray(), "AccelerationStream after a refused gap");
        }

        // ---- the native library missing

        static void MissingLibrary()
        {
            try
            {
                Indicators.AvgVel(Squares, 1, 1);
                Check.True(false, "the native library was found");
            }
            catch (DllNotFoundException e)
            {
                string file = Native.FileName;
                string folder = System.IO.Path.GetDirectoryName(typeof(Indicators).Assembly.Location);
                Check.True(e.Message.Contains(file) && e.Message.Contains(folder),
                           "the message names " + file + " and " + folder + ": " + e.Message);
                Console.WriteLine(e.Message);
            }
            // The same error on the next call: no half-loaded state.
            Check.Throws<DllNotFoundException>("a stream after it", null, () => new VelocityStream(1, 1));
        }
    }
}
