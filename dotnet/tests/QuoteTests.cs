using System;
using System.Collections.Generic;
using System.Linq;

namespace Zarn.Tests
{
    // A host's own bar type, read as IQuote.
    internal sealed class Bar : IQuote
    {
        internal Bar(DateTime date, double close, double open = 0)
        {
            Date = date;
            Close = close;
            Open = open;
        }

        public DateTime Date { get; private set; }
        public double Close { get; private set; }
        public double Open { get; private set; }
    }

    // A value type, read through selectors.
    internal struct Tick
    {
        internal long Ticks;
        internal decimal Price;
    }

    internal static class QuoteTests
    {
        static readonly DateTime Start = new DateTime(2000, 1, 3, 0, 0, 0, DateTimeKind.Utc);

        static List<Bar> Bars(float[] closes)
        {
            return closes.Select((c, j) => new Bar(Start.AddDays(j), c, c + 1)).ToList();
        }

        // The results as the raw bits the digests are of: no value is the marker.
        static float[] Raw(IEnumerable<double?> values)
        {
            return values.Select(v => v.HasValue ? (float)v.Value : Indicators.EmptyValue).ToArray();
        }

        internal static void Run(List<Golden.Row> digests, float[] closes)
        {
            // The digests through the quote API, on every runtime the suite runs on.
            List<Bar> bars = Bars(closes);
            foreach (Golden.Row row in digests.Where(r => r.Length >= 1 && r.Smooth >= 1))
            {
                IReadOnlyList<VelocityResult> vel = bars.AvgVel(row.Length, row.Smooth);
                IReadOnlyList<AccelerationResult> acc = bars.AvgAcc(row.Length, row.Smooth);
                Check.True(vel.Count == closes.Length && acc.Count == closes.Length
                           && Golden.Digest(Raw(vel.Select(r => r.Value))) == row.Vel
                           && Golden.Digest(Raw(acc.Select(r => r.Value))) == row.Acc,
                           "length " + row.Length + ", smooth " + row.Smooth + ": quote API digests");
            }

            // Dates carried, null where there is no value, the same values as the arrays.
            float[] series = closes.Take(60).ToArray();
            series[20] = series[21] = float.NaN;
            List<Bar> some = Bars(series);
            IReadOnlyList<VelocityResult> v = some.AvgVel(5, 3);
            float[] batch = Indicators.AvgVel(series, 5, 3);
            Check.True(v.Select(r => r.Date).SequenceEqual(some.Select(b => b.Date)), "the results carry the quotes' dates");
            Check.True(Enumerable.Range(0, series.Length).All(j => v[j].Value.HasValue == !float.IsNaN(batch[j])
                                                                   && (!v[j].Value.HasValue || (float)v[j].Value.Value == batch[j])),
                       "the values are the batch's, null where it has none");
            Check.True(!v[4].Value.HasValue && v[5].Value.HasValue && !v[20].Value.HasValue && !v[21].Value.HasValue && v[22].Value.HasValue,
                       "null before bar 5 and at the skipped gaps 20 and 21");
            Check.True(some.AvgVel(5, 3, Gaps.Skip, Seed.Empty)[5].Value == null, "Seed.Empty: no value at bar 5");
            Check.True(v.ToString() != null && v[5].ToString().StartsWith("2000-01-08"), "a result's text: " + v[5]);

            // Selectors: another price, a value type with its own date and decimal prices; the aliases.
            IReadOnlyList<VelocityResult> byOpen = some.AvgVel(b => b.Date, b => b.Open, 5, 3);
            Check.Same(Indicators.AvgVel(series.Select(c => c + 1.0).ToArray(), 5, 3), Values(byOpen.Select(r => r.Value)),
                       "AvgVel of the opens through a selector");
            Tick[] ticks = series.Select((c, j) => new Tick { Ticks = Start.Ticks + j, Price = float.IsNaN(c) ? 0m : (decimal)c }).ToArray();
            IReadOnlyList<AccelerationResult> a = ticks.AvgAcc(t => new DateTime(t.Ticks), t => (double)t.Price, 3, 2, Gaps.Propagate);
            Check.Same(Indicators.AvgAcc(ticks.Select(t => (double)t.Price).ToArray(), 3, 2, Gaps.Propagate), Values(a.Select(r => r.Value)),
                       "AvgAcc of a struct's decimal prices");
            Check.True(some.AverageVelocity(5, 3).SequenceEqual(v) && some.AverageAcceleration(4, 2).SequenceEqual(some.AvgAcc(4, 2))
                       && some.AverageVelocity(b => b.Date, b => b.Close, 5, 3).SequenceEqual(v)
                       && ticks.AverageAcceleration(t => new DateTime(t.Ticks), t => (double)t.Price, 3, 2, Gaps.Propagate).SequenceEqual(a),
                       "AverageVelocity and AverageAcceleration are AvgVel and AvgAcc");
            Check.True(new Bar[0].AvgVel(3, 2).Count == 0, "no quotes, no results");

            // Errors name the quotes.
            Check.Throws<ArgumentNullException>("AvgVel of null quotes", "quotes", () => ((List<Bar>)null).AvgVel(3, 2));
            Check.Throws<ArgumentNullException>("AvgAcc without a price selector", "price", () => ticks.AvgAcc(t => new DateTime(t.Ticks), null, 3, 2));
            Check.Throws<GapException>("AvgVel of quotes, Gaps.Error", "quotes", () => some.AvgVel(5, 3, Gaps.Error),
                                       e => Check.True(e.Bar == 20, "the gap at quote " + e.Bar));
            List<Bar> newestFirst = Enumerable.Reverse(some).ToList();
            Check.Throws<ArgumentException>("AvgVel of quotes newest first", "quotes", () => newestFirst.AvgVel(5, 3),
                                            e => Check.True(e.Message.Contains("oldest first") && e.Message.Contains("quote 1 "), e.Message));
            Check.Throws<ArgumentException>("AvgAcc with a null quote", "quotes", () => new[] { some[0], null }.AvgAcc(1, 1));
            Check.Throws<ArgumentOutOfRangeException>("AvgAcc of quotes, length 0", "length", () => some.AvgAcc(0, 3));
        }

        static float[] Values(IEnumerable<double?> values)
        {
            return values.Select(v => v.HasValue ? (float)v.Value : Program.N).ToArray();
        }
    }
}
