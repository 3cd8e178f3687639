using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Threading;

namespace Zarn.Tests
{
    internal static class StreamTests
    {
        // A stream saved and loaded again, as the type it is.
        static IndicatorStream RoundTrip(IndicatorStream s)
        {
            byte[] state = s.Save();
            s.Dispose();
            return s is VelocityStream ? (IndicatorStream)VelocityStream.Load(state) : AccelerationStream.Load(state);
        }

        static float FromHex(string hex)
        {
            return Indicators.FromBits((int)uint.Parse(hex, NumberStyles.HexNumber, CultureInfo.InvariantCulture));
        }

        static string Hex(float v)
        {
            return ((uint)Check.Bits(v)).ToString("x8");
        }

        static readonly string[] GapNames = { "propagate", "skip", "error" };

        // ---- tests/data/streams.csv: every row, to its bits

        internal static void Table(string path)
        {
            string[] lines = File.ReadAllLines(path);
            Check.True(lines[0] == "case,kind,length,smooth,gaps,seed,op,input,expected", path + ": header " + lines[0]);
            IndicatorStream s = null;
            int cases = 0, wrong = 0;
            for (int i = 1; i < lines.Length; i++)
            {
                if (lines[i].Length == 0) continue;
                string[] f = lines[i].Split(',');
                string where = path + ":" + (i + 1) + " (case " + f[0] + ", " + f[6] + ")";
                switch (f[6])
                {
                    case "new":
                        if (s != null) s.Dispose();
                        cases++;
                        int length = int.Parse(f[2], CultureInfo.InvariantCulture), smooth = int.Parse(f[3], CultureInfo.InvariantCulture);
                        var gaps = Native.ManagedGaps(Array.IndexOf(GapNames, f[4]));
                        s = f[1] == "velocity"
                            ? (IndicatorStream)new VelocityStream(length, smooth, gaps, Indicators.EmptyValue, f[5] == "empty" ? Seed.Empty : Seed.Value)
                            : new AccelerationStream(length, smooth, gaps, Indicators.EmptyValue);
                        break;
                    case "roundtrip":
                        long fed = s.Count;
                        s = RoundTrip(s);
                        if (s.Count != fed) { wrong++; Check.True(false, where + ": " + s.Count + " bars after loading, " + fed + " before"); }
                        break;
                    case "reset":
                        s.Reset();
                        break;
                    case "update":
                    case "preview":
                        float x = FromHex(f[7]);
                        Func<float, float> call = f[6] == "update" ? (Func<float, float>)s.Update : s.Preview;
                        string got;
                        try { got = Hex(call(x)); }
                        catch (GapException) { got = "gap"; }
                        if (got != f[8]) { wrong++; Check.True(false, where + ": " + f[7] + " gave " + got + ", not " + f[8]); }
                        break;
                    default:
                        Check.True(false, where + ": unknown op " + f[6]);
                        break;
                }
            }
            if (s != null) s.Dispose();
            Check.True(cases > 0 && wrong == 0, cases + " cases, " + (lines.Length - 1) + " rows, " + wrong + " wrong");
        }

        // ---- states saved by the engine load here, and are saved back the same

        internal static void SavedStates(string folder)
        {
            string next = Path.Combine(folder, "next.csv");
            if (!File.Exists(next))
            {
                Console.WriteLine("saved states: no " + next + "; the stream table's round trips stand in for them");
                return;
            }
            var rows = File.ReadAllLines(next).Skip(1).Where(l => l.Length > 0).Select(l => l.Split(',')).ToList();
            foreach (string file in rows.Select(r => r[0]).Distinct())
            {
                byte[] bytes = File.ReadAllBytes(Path.Combine(folder, file));
                IndicatorStream s = file.StartsWith("velocity") ? (IndicatorStream)VelocityStream.Load(bytes)
                                                                : AccelerationStream.Load(bytes);
                Check.True(s.Save().SequenceEqual(bytes), file + ": saved again, the same bytes");
                Check.True(s.Count == 40, file + ": " + s.Count + " bars fed");
                var isVelocity = s as VelocityStream;
                Check.True(s.Length == 5 && s.Smooth == 3 && s.Gaps == Gaps.Skip && s.Empty == Indicators.EmptyValue
                           && (isVelocity == null || isVelocity.Seed == Seed.Value), file + ": its settings");
                string[] got = rows.Where(r => r[0] == file).Select(r => Hex(s.Update(FromHex(r[1])))).ToArray();
                string[] want = rows.Where(r => r[0] == file).Select(r => r[2]).ToArray();
                Check.True(got.SequenceEqual(want), file + ": the next bars give " + string.Join(" ", got));
                s.Dispose();
            }

            // Foreign, truncated, newer, altered bytes: FormatException, naming what is wrong.
            byte[] velocity = File.ReadAllBytes(Path.Combine(folder, "velocity.bin"));
            byte[] acceleration = File.ReadAllBytes(Path.Combine(folder, "acceleration.bin"));
            byte[] newer = (byte[])velocity.Clone();
            newer[8] = 2;
            byte[] altered = (byte[])velocity.Clone();
            altered[70] ^= 1;
            var bad = new[] {
                Tuple.Create("an acceleration state as a velocity stream", acceleration, "AccelerationStream.Load"),
                Tuple.Create("truncated", velocity.Take(velocity.Length - 1).ToArray(), "saved state"),
                Tuple.Create("no bytes", new byte[0], "too short"),
                Tuple.Create("a newer format", newer, "newer"),
                Tuple.Create("an altered value", altered, "checksum"),
            };
            foreach (var b in bad)
                Check.Throws<FormatException>("VelocityStream.Load of " + b.Item1, null, () => VelocityStream.Load(b.Item2),
                                              e => Check.True(e.Message.Contains(b.Item3), b.Item1 + ": " + e.Message));
            Check.Throws<FormatException>("AccelerationStream.Load of a velocity state", null, () => AccelerationStream.Load(velocity));
            Check.Throws<ArgumentNullException>("VelocityStream.Load(null)", "state", () => VelocityStream.Load(null));
        }

        // ---- the batch's bits, bar by bar, through every way in

        static float[] Feed(Func<float, float> update, float[] series)
        {
            return series.Select(update).ToArray();
        }

        internal static void AgainstBatch(List<Golden.Row> digests, float[] closes)
        {
            const float E = Indicators.EmptyValue;
            // Over the whole series, for every row of the digests the streams take.
            foreach (Golden.Row row in digests.Where(r => r.Length >= 1 && r.Smooth >= 1 && r.Length <= 250))
            {
                using (var vel = new VelocityStream(row.Length, row.Smooth, Gaps.Skip, E))
                using (var acc = new AccelerationStream(row.Length, row.Smooth, Gaps.Skip, E))
                    Check.True(Golden.Digest(Feed(vel.Update, closes)) == row.Vel && Golden.Digest(acc.Update(closes)) == row.Acc,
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

            // Count, IsReady, doubles, a preview that feeds nothing, the smoothed value.
            using (var vel = new VelocityStream(3, 2))
            {
                var ready = new List<bool>();
                foreach (double x in new[] { 10.0, 11.0, double.NaN, 12.5, 12.25 })
                {
                    vel.Update(x);
                    ready.Add(vel.IsReady);
                }
                Check.True(vel.Count == 5 && ready.SequenceEqual(new[] { false, false, false, false, true }),
                           "Count " + vel.Count + ", IsReady " + string.Join(" ", ready));
                float seedBar = vel.Smoothed;
                float preview = vel.Preview(13.0);
                Check.True(vel.Count == 5 && Check.Bits(vel.Preview(13.0f)) == Check.Bits(preview) && vel.Update(13.0) == preview,
                           "a preview feeds nothing and gives the update's value");
                Check.True(Check.Bits(seedBar) == Check.Bits(Indicators.AvgVel(new[] { 10f, 11, 12.5f, 12.25f }, 3, 2)[3]),
                           "Smoothed at the seed bar is the seed: " + seedBar);
                Check.True(Check.Bits(vel.Update(0.1)) == Check.Bits(Indicators.AvgVel(new[] { 10f, 11, 12.5f, 12.25f, 13f, 0.1f }, 3, 2)[5]),
                           "Update(double) rounds to binary32 first");
            }

            // Many bars in one call: the bars one at a time; a gap refused before any is fed.
            using (var one = new AccelerationStream(4, 3, Gaps.Error))
            using (var many = new AccelerationStream(4, 3, Gaps.Error))
            {
                float[] bars = closes.Take(30).ToArray();
                Check.Same(Feed(one.Update, bars), many.Update(bars), "AccelerationStream.Update(float[])");
                Check.Throws<GapException>("Update(float[]) with a gap, Gaps.Error", "values",
                                           () => many.Update(new[] { 1f, 2f, float.NaN }), e => Check.True(e.Bar == 32, "the gap at bar " + e.Bar));
                Check.True(many.Count == 30 && Check.Bits(many.Update(7f)) == Check.Bits(one.Update(7f)), "nothing fed by the refused call");
                Check.Throws<ArgumentNullException>("Update((float[])null)", "values", () => many.Update((float[])null));
            }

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

            // Disposed: every call refused, Dispose again harmless.
            plain.Dispose();
            plain.Dispose();
            Check.Throws<ObjectDisposedException>("Update after Dispose", null, () => plain.Update(1f));
        }

        // ---- the longest Length costs what the bars fed cost

        internal static void Huge()
        {
            float[] bars = Enumerable.Range(0, 1000).Select(j => 100f + (j % 7)).ToArray();
            using (var vel = new VelocityStream(Indicators.MaxLength, 3))
            using (var acc = new AccelerationStream(Indicators.MaxLength, 3))
            {
                float[] v = Feed(vel.Update, bars);
                float[] a = acc.Update(bars);
                Check.True(v.All(float.IsNaN) && a.All(float.IsNaN) && vel.Count == 1000 && acc.Count == 1000 && !vel.IsReady,
                           "1,000 bars at Length 2^30 - 1: no values yet");
                int size = acc.Save().Length;
                Check.True(size < 16 * 1024, "the saved state of 1,000 bars: " + size + " bytes");
            }
        }

        // ---- one stream, two threads: one refused, nothing corrupted

        internal static void TwoThreads(float[] closes)
        {
            float[] many = Enumerable.Range(0, 300000).Select(j => closes[j % closes.Length]).ToArray();
            var shared = new VelocityStream(2000, 3);
            var started = new ManualResetEvent(false);
            float[] result = null;
            Exception failure = null;
            int retries = 0;
            // The long call, again while the other thread's short one holds the stream.
            var thread = new Thread(() =>
            {
                started.Set();
                try
                {
                    while (result == null)
                    {
                        try { result = shared.Update(many); }
                        catch (InvalidOperationException) { if (++retries > 1000000) throw; }
                    }
                }
                catch (Exception e) { failure = e; }
            });
            thread.Start();
            started.WaitOne();
            // Until the first refusal, which only the long call holding the
            // stream gives: the bars accepted before it went in before that call.
            int accepted = 0;
            InvalidOperationException refusal = null;
            var watch = Stopwatch.StartNew();
            while (refusal == null && thread.IsAlive && watch.Elapsed.TotalSeconds < 30)
            {
                try
                {
                    shared.Update(1f);
                    accepted++;
                }
                catch (InvalidOperationException e) { refusal = e; }
            }
            // Nor is the stream released under the other thread's call.
            Check.Throws<InvalidOperationException>("Dispose while another thread is in a call", null, () => shared.Dispose());
            thread.Join();
            Check.True(failure == null, "the other thread's call: " + failure);
            Check.True(refusal != null && refusal.Message.Contains("another thread"),
                       "a call while another thread is in one is refused: " + (refusal == null ? "no refusal in " + accepted + " calls" : refusal.Message));
            using (var alone = new VelocityStream(2000, 3))
            {
                for (int j = 0; j < accepted; j++) alone.Update(1f);
                Check.Same(alone.Update(many), result ?? new float[0], "the other thread's values, as without the refused calls");
                Check.True(alone.Save().SequenceEqual(shared.Save()), "the state after, as without the refused calls");
            }
            shared.Dispose();
        }
    }
}
