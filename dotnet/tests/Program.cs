using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Zarn.Tests
{
    // ZarnTests.exe DATA PRICES.csv [--no-span]
    //   the tests; DATA is a folder with the project's tests/data files
    //   (sp500_digests.csv, streams.csv, saved_states/); --no-span leaves out
    //   those that need Span (the netstandard2.0 assembly has no span overloads).
    // ZarnTests.exe --huge-streams
    //   streams at the longest Length, fed and dropped (run under a 2 GB
    //   address-space limit).
    // ZarnTests.exe --fast-math-host DATA PRICES.csv
    //   in a process that a module linked with -Ofast (zarn_fastmath, beside
    //   the program) put in flush-to-zero mode: the digests and subnormal
    //   prices through the binding's calls (FastMathHost.cs).
    // ZarnTests.exe --missing-library
    //   expects the native engine not to be found, and the error to say
    //   which file was looked for and where.
    internal static unsafe class Program
    {
        internal const float E = Indicators.EmptyValue;
        internal static readonly float N = BitConverter.ToSingle(BitConverter.GetBytes(0x7FC00000), 0);
        internal static readonly float[] Squares = { 0, 1, 4, 9, 16, 25 };

        static int Main(string[] args)
        {
            Console.WriteLine("Zarn.Net (" + Api.Framework() + ") on " + RuntimeName() + ", " + (IntPtr.Size * 8) + "-bit");
            if (args.Length == 1 && args[0] == "--missing-library")
            {
                Check.Group("missing native engine", MissingLibrary);
            }
            else if (args.Length == 1 && args[0] == "--huge-streams")
            {
                Check.Group("streams at the longest length", StreamTests.Huge);
            }
            else if (args.Length == 3 && args[0] == "--fast-math-host")
            {
                float[] closes = Golden.Closes(args[2]);
                List<Golden.Row> digests = Golden.Digests(Path.Combine(args[1], "sp500_digests.csv"));
                Check.Group("a process in flush-to-zero mode", () => FastMathHost.Run(digests, closes));
            }
            else if (args.Length >= 2)
            {
                string data = args[0];
                float[] closes = Golden.Closes(args[1]);
                List<Golden.Row> digests = Golden.Digests(Path.Combine(data, "sp500_digests.csv"));
                // The first call through the public interface loads the engine.
                new VelocityStream(1, 1).Dispose();
                Console.WriteLine("engine " + Native.EngineVersion() + ", kernel " + Native.KernelName());
                Check.Group("the public API by reflection", Api.Reflection);
                Check.Group("calling convention", CallingConvention);
                Check.Group("golden digests", () => GoldenDigests(digests, closes));
                Check.Group("batch cases", BatchCases);
                Check.Group("arrays: in place, doubles, lists", () => Arrays(closes));
                Check.Group("quotes", () => QuoteTests.Run(digests, closes));
                Check.Group("the stream table", () => StreamTests.Table(Path.Combine(data, "streams.csv")));
                Check.Group("saved states", () => StreamTests.SavedStates(Path.Combine(data, "saved_states")));
                Check.Group("streams against the batch", () => StreamTests.AgainstBatch(digests, closes));
                Check.Group("streams at the longest length", StreamTests.Huge);
                Check.Group("a stream shared by two threads", () => StreamTests.TwoThreads(closes));
                Check.Group("argument errors", Errors);
                if (!args.Contains("--no-span"))
                    Check.Group("span overloads", () => SpanTests.Run(closes));
            }
            else
            {
                Console.WriteLine("usage: ZarnTests.exe DATA PRICES.csv [--no-span] | --huge-streams | --fast-math-host DATA PRICES.csv"
                                  + " | --missing-library");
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
            string core = Path.GetDirectoryName(typeof(object).Assembly.Location);
            return ".NET (Core) " + Path.GetFileName(core);
        }

        // ---- the calling convention

        // A StdCall declaration of a cdecl function: the mistake the check
        // below must be able to see.
        [DllImport("zarn_engine", EntryPoint = "zarn_find_gap", CallingConvention = System.Runtime.InteropServices.CallingConvention.StdCall,
                   ExactSpelling = true)]
        static extern UIntPtr WrongFindGap(float* values, UIntPtr count);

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
            float* values = stackalloc float[4];
            long before = StackMark();
            for (int i = 0; i < 1000; i++)
            {
                if (wrong) WrongFindGap(values, (UIntPtr)4);
                else Native.zarn_find_gap(values, (UIntPtr)4);
            }
            return before - StackMark();
        }

        static void CallingConvention()
        {
            // The declarations, read back: every import of the engine cdecl, by its exact name.
            int imports = 0;
            foreach (MethodInfo m in typeof(Indicators).Assembly.GetTypes()
                         .SelectMany(t => t.GetMethods(BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public)))
            {
                var import = (DllImportAttribute)m.GetCustomAttributes(typeof(DllImportAttribute), false).FirstOrDefault();
                if (import == null || import.Value != "zarn_engine") continue;
                imports++;
                Check.True(import.CallingConvention == System.Runtime.InteropServices.CallingConvention.Cdecl
                           && import.ExactSpelling && (import.EntryPoint ?? m.Name) == m.Name && m.Name.StartsWith("zarn_"),
                           m.Name + " is declared " + import.CallingConvention + (import.ExactSpelling ? "" : ", not ExactSpelling"));
            }
            Check.True(imports >= 15, imports + " imports of zarn_engine");

            // The calls, measured. On x64 there is one convention and nothing to see.
            Indicators.AvgVel(Squares, 1, 1); // loads the engine
            long drift = Drift(false);
            Check.True(drift == 0, "the stack pointer moved by " + drift + " bytes over 1000 calls of zarn_find_gap");
            if (IntPtr.Size == 4)
            {
                long wrong = Drift(true);
                Console.WriteLine("calling convention: over 1000 calls the stack pointer moves by " + drift
                                  + " bytes through the engine's import, by " + wrong + " through a StdCall declaration");
                Check.True(wrong != 0, "1000 calls declared StdCall left the stack pointer where it was: "
                                       + "this check cannot see a wrong calling convention on this runtime");
            }
        }

        // ---- the golden digests, for every row the public interface takes
        // (length and smooth from 1; the engine refuses the others)

        static void GoldenDigests(List<Golden.Row> rows, float[] closes)
        {
            Check.True(rows.Count > 0 && closes.Length == 5105, rows.Count + " digests, " + closes.Length + " closes");
            var vel = new float[closes.Length];
            var acc = new float[closes.Length];
            foreach (Golden.Row row in rows)
            {
                string name = "length " + row.Length + ", smooth " + row.Smooth;
                if (row.Length < 1 || row.Smooth < 1)
                {
                    Check.Throws<ArgumentOutOfRangeException>(name, row.Length < 1 ? "length" : "smooth",
                                                              () => Indicators.AvgVel(closes, vel, row.Length, row.Smooth));
                    continue;
                }
                Indicators.AvgVel(closes, vel, row.Length, row.Smooth, Gaps.Skip, E);
                Indicators.AvgAcc(closes, acc, row.Length, row.Smooth, Gaps.Skip, E);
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

        // ---- output arrays of the caller's, the same array, doubles, lists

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
            float[] expectedVel = Indicators.AvgVel(rounded, 5, 2);
            float[] expectedAcc = Indicators.AvgAcc(rounded, 5, 2, Gaps.Propagate, E);
            Check.Same(expectedVel, Indicators.AvgVel(doubles, 5, 2), "AvgVel of doubles");
            Check.Same(expectedAcc, Indicators.AvgAcc(doubles, 5, 2, Gaps.Propagate, E), "AvgAcc of doubles");
            var output = new float[doubles.Length];
            Indicators.AvgVel(doubles, output, 5, 2);
            Check.Same(expectedVel, output, "AvgVel of doubles into an array");
            Indicators.AvgAcc(doubles, output, 5, 2, Gaps.Propagate, E);
            Check.Same(expectedAcc, output, "AvgAcc of doubles into an array");
            var list = new List<double>(doubles);
            Check.Same(expectedVel, Indicators.AvgVel(list, 5, 2), "AvgVel of a List<double>");
            Check.Same(expectedAcc, Indicators.AvgAcc(list, 5, 2, Gaps.Propagate, E), "AvgAcc of a List<double>");
        }

        // ---- errors, each with the argument it names; nothing written

        static void Errors()
        {
            float[] a = (float[])Squares.Clone();
            float[] gap = { 0, 1, 4, float.NaN, 16, 25 };
            var untouched = new float[6];
            Check.Throws<ArgumentNullException>("AvgVel(null)", "input", () => Indicators.AvgVel((float[])null, 1, 1));
            Check.Throws<ArgumentNullException>("AvgAcc(double[] null)", "input", () => Indicators.AvgAcc((double[])null, 1, 1));
            Check.Throws<ArgumentNullException>("AvgVel(List null)", "input", () => Indicators.AvgVel((List<double>)null, 1, 1));
            Check.Throws<ArgumentNullException>("AvgVel into null", "output", () => Indicators.AvgVel(a, null, 1, 1));
            Check.Throws<ArgumentException>("AvgAcc into a longer array", "output", () => Indicators.AvgAcc(a, new float[7], 1, 1));
            Check.Throws<ArgumentException>("AvgVel of doubles into a shorter array", "output",
                                            () => Indicators.AvgVel(new double[3], new float[2], 1, 1));
            foreach (int length in new[] { 0, -1, int.MinValue, Indicators.MaxLength + 1 })
            {
                Check.Throws<ArgumentOutOfRangeException>("AvgVel length " + length, "length", () => Indicators.AvgVel(a, length, 1),
                                                          e => Check.True(e.Message.Contains(length.ToString()), "the message says " + length + ": " + e.Message));
                Check.Throws<ArgumentOutOfRangeException>("AvgAcc length " + length, "length", () => Indicators.AvgAcc(a, untouched, length, 1));
                Check.Throws<ArgumentOutOfRangeException>("VelocityStream length " + length, "length", () => new VelocityStream(length, 1));
                Check.Throws<ArgumentOutOfRangeException>("AccelerationStream length " + length, "length", () => new AccelerationStream(length, 1));
            }
            foreach (int smooth in new[] { 0, -1, int.MinValue })
            {
                Check.Throws<ArgumentOutOfRangeException>("AvgAcc smooth " + smooth, "smooth", () => Indicators.AvgAcc(a, 1, smooth));
                Check.Throws<ArgumentOutOfRangeException>("AccelerationStream smooth " + smooth, "smooth", () => new AccelerationStream(1, smooth));
            }
            Check.Throws<ArgumentOutOfRangeException>("AvgVel gaps 7", "gaps", () => Indicators.AvgVel(a, 1, 1, (Gaps)7),
                                                      e => Check.True(e.Message.Contains("Gaps.Skip"), "the message names the .NET values: " + e.Message));
            Check.Throws<ArgumentOutOfRangeException>("VelocityStream gaps -1", "gaps", () => new VelocityStream(1, 1, (Gaps)(-1)));
            Check.Throws<ArgumentOutOfRangeException>("AvgVel seed 2", "seed", () => Indicators.AvgVel(a, 1, 1, Gaps.Skip, 0, (Seed)2));
            Check.Throws<ArgumentOutOfRangeException>("FirstAccelerationIndex(0)", "length", () => Indicators.FirstAccelerationIndex(0));
            Check.Throws<ArgumentOutOfRangeException>("FirstVelocityIndex seed 5", "seed", () => Indicators.FirstVelocityIndex(3, (Seed)5));

            Check.Throws<GapException>("AvgVel, Gaps.Error", "input", () => Indicators.AvgVel(gap, untouched, 1, 1, Gaps.Error),
                                       e => Check.True(e.Bar == 3 && e.Message.Contains("bar 3"), "gap at bar 3: " + e.Message));
            Check.Throws<GapException>("AvgAcc of doubles, Gaps.Error", "input",
                                       () => Indicators.AvgAcc(new[] { double.NaN, 1.0 }, 1, 1, Gaps.Error), e => Check.True(e.Bar == 0, "gap at bar 0"));
            float[] inPlace = (float[])gap.Clone();
            Check.Throws<GapException>("AvgAcc in place, Gaps.Error", "input", () => Indicators.AvgAcc(inPlace, inPlace, 1, 1, Gaps.Error));
            Check.Same(new float[6], untouched, "output arrays after the errors");
            Check.Same(gap, inPlace, "the input after an error in place");
        }

        // ---- the native engine missing

        static void MissingLibrary()
        {
            try
            {
                Indicators.AvgVel(Squares, 1, 1);
                Check.True(false, "the native engine was found");
            }
            catch (DllNotFoundException e)
            {
                string file = Native.FileName;
                string folder = Path.GetDirectoryName(typeof(Indicators).Assembly.Location);
                string runtimes = Path.Combine(Path.Combine(Path.Combine(folder, "runtimes"), Native.RuntimeId), "native");
                Check.True(e.Message.Contains(file) && e.Message.Contains(folder) && e.Message.Contains(runtimes),
                           "the message names " + file + ", " + folder + " and " + runtimes + ": " + e.Message);
                Console.WriteLine(e.Message);
            }
            // The same error on the next call: no half-loaded state.
            Check.Throws<DllNotFoundException>("a stream after it", null, () => new VelocityStream(1, 1));
        }
    }
}
