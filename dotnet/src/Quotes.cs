using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;

namespace Zarn
{
    /// <summary>A bar of a price series as the quote methods of <see cref="QuoteIndicators"/> read it.</summary>
    public interface IQuote
    {
        /// <summary>When the bar is: its results carry it.</summary>
        DateTime Date { get; }

        /// <summary>The price the indicators are computed over (NaN for a gap).</summary>
        double Close { get; }
    }

    /// <summary>The average velocity at one bar.</summary>
    public struct VelocityResult
    {
        /// <summary>A result of <paramref name="value"/> (null for none) at <paramref name="date"/>.</summary>
        public VelocityResult(DateTime date, double? value)
        {
            Date = date;
            Value = value;
        }

        /// <summary>The bar's date, as its quote gave it.</summary>
        public DateTime Date { get; }

        /// <summary>The velocity (a binary32 value, widened), or null where the bar has none:
        /// before the look-back is complete, at a skipped gap, or a NaN of the arithmetic.</summary>
        public double? Value { get; }

        /// <summary>The date and the value, "none" for no value.</summary>
        public override string ToString()
        {
            return QuoteIndicators.Show(Date, Value);
        }
    }

    /// <summary>The average acceleration at one bar.</summary>
    public struct AccelerationResult
    {
        /// <summary>A result of <paramref name="value"/> (null for none) at <paramref name="date"/>.</summary>
        public AccelerationResult(DateTime date, double? value)
        {
            Date = date;
            Value = value;
        }

        /// <summary>The bar's date, as its quote gave it.</summary>
        public DateTime Date { get; }

        /// <summary>The acceleration (a binary32 value, widened), or null where the bar has none:
        /// the first 2 length + 1 bars, a skipped gap, or a NaN of the arithmetic.</summary>
        public double? Value { get; }

        /// <summary>The date and the value, "none" for no value.</summary>
        public override string ToString()
        {
            return QuoteIndicators.Show(Date, Value);
        }
    }

    /// <summary>The indicators over quotes: a collection of bars with dates, oldest first,
    /// read as <see cref="IQuote"/> or through selectors, with one dated result per bar.</summary>
    /// <remarks>
    /// Each call reads the quotes once, makes one batch call of the engine
    /// (the bits of <see cref="Indicators"/>), and returns a list that reads
    /// its results from the computed arrays. Prices are rounded to binary32 first.
    /// <c>AverageVelocity</c> and <c>AverageAcceleration</c> are the same methods
    /// as <c>AvgVel</c> and <c>AvgAcc</c> under their full names.
    /// </remarks>
    public static class QuoteIndicators
    {
        // ---- average velocity

        /// <summary>Average velocity of the quotes' closes, one dated result per quote.
        /// See <see cref="Indicators.AvgVel(float[], int, int, Gaps, float, Seed)"/>.</summary>
        /// <param name="quotes">Bars, oldest first.</param>
        /// <param name="length">Look-back length, 1 ... <see cref="Indicators.MaxLength"/>.</param>
        /// <param name="smooth">Smoothing length, 1 ... <see cref="int.MaxValue"/>.</param>
        /// <param name="gaps">What a NaN close does; see <see cref="Gaps"/>.</param>
        /// <param name="seed">Whether bar <c>length</c> holds the unscaled seed or no value.</param>
        /// <exception cref="ArgumentNullException">quotes is null.</exception>
        /// <exception cref="ArgumentException">a quote is null, or dated before the one ahead of it.</exception>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth, gaps or seed is out of range.</exception>
        /// <exception cref="GapException">a close is NaN and gaps is <see cref="Gaps.Error"/>.</exception>
        public static IReadOnlyList<VelocityResult> AvgVel<TQuote>(this IEnumerable<TQuote> quotes, int length, int smooth,
                                                                   Gaps gaps = Gaps.Skip, Seed seed = Seed.Value)
            where TQuote : IQuote
        {
            return AvgVel(quotes, Date<TQuote>, Close<TQuote>, length, smooth, gaps, seed);
        }

        /// <summary>Average velocity of any bars, read through selectors of their date and price.
        /// See <see cref="AvgVel{TQuote}(IEnumerable{TQuote}, int, int, Gaps, Seed)"/>.</summary>
        /// <param name="quotes">Bars of any type, oldest first.</param>
        /// <param name="date">A bar's date.</param>
        /// <param name="price">A bar's price (close, open, a mid price ...).</param>
        /// <param name="length">Look-back length, 1 ... <see cref="Indicators.MaxLength"/>.</param>
        /// <param name="smooth">Smoothing length, 1 ... <see cref="int.MaxValue"/>.</param>
        /// <param name="gaps">What a NaN price does; see <see cref="Gaps"/>.</param>
        /// <param name="seed">Whether bar <c>length</c> holds the unscaled seed or no value.</param>
        /// <exception cref="ArgumentNullException">quotes, date or price is null.</exception>
        /// <exception cref="ArgumentException">a quote is dated before the one ahead of it.</exception>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth, gaps or seed is out of range.</exception>
        /// <exception cref="GapException">a price is NaN and gaps is <see cref="Gaps.Error"/>.</exception>
        public static IReadOnlyList<VelocityResult> AvgVel<TBar>(this IEnumerable<TBar> quotes, Func<TBar, DateTime> date,
                                                                 Func<TBar, double> price, int length, int smooth,
                                                                 Gaps gaps = Gaps.Skip, Seed seed = Seed.Value)
        {
            DateTime[] dates;
            float[] values = Compute(Kind.Velocity, quotes, date, price, length, smooth, gaps, seed, out dates);
            return new Results<VelocityResult>(dates, values, (d, v) => new VelocityResult(d, v));
        }

        /// <summary>The same as <see cref="AvgVel{TQuote}(IEnumerable{TQuote}, int, int, Gaps, Seed)"/>.</summary>
        public static IReadOnlyList<VelocityResult> AverageVelocity<TQuote>(this IEnumerable<TQuote> quotes, int length,
                                                                            int smooth, Gaps gaps = Gaps.Skip,
                                                                            Seed seed = Seed.Value)
            where TQuote : IQuote
        {
            return AvgVel(quotes, Date<TQuote>, Close<TQuote>, length, smooth, gaps, seed);
        }

        /// <summary>The same as <see cref="AvgVel{TBar}(IEnumerable{TBar}, Func{TBar, DateTime}, Func{TBar, double}, int, int, Gaps, Seed)"/>.</summary>
        public static IReadOnlyList<VelocityResult> AverageVelocity<TBar>(this IEnumerable<TBar> quotes,
                                                                          Func<TBar, DateTime> date,
                                                                          Func<TBar, double> price, int length,
                                                                          int smooth, Gaps gaps = Gaps.Skip,
                                                                          Seed seed = Seed.Value)
        {
            return AvgVel(quotes, date, price, length, smooth, gaps, seed);
        }

        // ---- average acceleration

        /// <summary>Average acceleration of the quotes' closes, one dated result per quote.
        /// See <see cref="Indicators.AvgAcc(float[], int, int, Gaps, float)"/>.</summary>
        /// <param name="quotes">Bars, oldest first.</param>
        /// <param name="length">Look-back length, 1 ... <see cref="Indicators.MaxLength"/>.</param>
        /// <param name="smooth">Smoothing length of the velocity, 1 ... <see cref="int.MaxValue"/>.</param>
        /// <param name="gaps">What a NaN close does; see <see cref="Gaps"/>.</param>
        /// <exception cref="ArgumentNullException">quotes is null.</exception>
        /// <exception cref="ArgumentException">a quote is null, or dated before the one ahead of it.</exception>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth or gaps is out of range.</exception>
        /// <exception cref="GapException">a close is NaN and gaps is <see cref="Gaps.Error"/>.</exception>
        public static IReadOnlyList<AccelerationResult> AvgAcc<TQuote>(this IEnumerable<TQuote> quotes, int length,
                                                                       int smooth, Gaps gaps = Gaps.Skip)
            where TQuote : IQuote
        {
            return AvgAcc(quotes, Date<TQuote>, Close<TQuote>, length, smooth, gaps);
        }

        /// <summary>Average acceleration of any bars, read through selectors of their date and price.
        /// See <see cref="AvgAcc{TQuote}(IEnumerable{TQuote}, int, int, Gaps)"/>.</summary>
        /// <param name="quotes">Bars of any type, oldest first.</param>
        /// <param name="date">A bar's date.</param>
        /// <param name="price">A bar's price.</param>
        /// <param name="length">Look-back length, 1 ... <see cref="Indicators.MaxLength"/>.</param>
        /// <param name="smooth">Smoothing length of the velocity, 1 ... <see cref="int.MaxValue"/>.</param>
        /// <param name="gaps">What a NaN price does; see <see cref="Gaps"/>.</param>
        /// <exception cref="ArgumentNullException">quotes, date or price is null.</exception>
        /// <exception cref="ArgumentException">a quote is dated before the one ahead of it.</exception>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth or gaps is out of range.</exception>
        /// <exception cref="GapException">a price is NaN and gaps is <see cref="Gaps.Error"/>.</exception>
        public static IReadOnlyList<AccelerationResult> AvgAcc<TBar>(this IEnumerable<TBar> quotes, Func<TBar, DateTime> date,
                                                                     Func<TBar, double> price, int length, int smooth,
                                                                     Gaps gaps = Gaps.Skip)
        {
            DateTime[] dates;
            float[] values = Compute(Kind.Acceleration, quotes, date, price, length, smooth, gaps, Seed.Value, out dates);
            return new Results<AccelerationResult>(dates, values, (d, v) => new AccelerationResult(d, v));
        }

        /// <summary>The same as <see cref="AvgAcc{TQuote}(IEnumerable{TQuote}, int, int, Gaps)"/>.</summary>
        public static IReadOnlyList<AccelerationResult> AverageAcceleration<TQuote>(this IEnumerable<TQuote> quotes,
                                                                                    int length, int smooth,
                                                                                    Gaps gaps = Gaps.Skip)
            where TQuote : IQuote
        {
            return AvgAcc(quotes, Date<TQuote>, Close<TQuote>, length, smooth, gaps);
        }

        /// <summary>The same as <see cref="AvgAcc{TBar}(IEnumerable{TBar}, Func{TBar, DateTime}, Func{TBar, double}, int, int, Gaps)"/>.</summary>
        public static IReadOnlyList<AccelerationResult> AverageAcceleration<TBar>(this IEnumerable<TBar> quotes,
                                                                                  Func<TBar, DateTime> date,
                                                                                  Func<TBar, double> price, int length,
                                                                                  int smooth, Gaps gaps = Gaps.Skip)
        {
            return AvgAcc(quotes, date, price, length, smooth, gaps);
        }

        // ---- the common part

        static DateTime Date<TQuote>(TQuote quote) where TQuote : IQuote
        {
            return quote.Date;
        }

        static double Close<TQuote>(TQuote quote) where TQuote : IQuote
        {
            return quote.Close;
        }

        // The bars read once into dates and prices, then one batch call.
        static float[] Compute<TBar>(Kind kind, IEnumerable<TBar> quotes, Func<TBar, DateTime> date,
                                     Func<TBar, double> price, int length, int smooth, Gaps gaps, Seed seed,
                                     out DateTime[] dates)
        {
            if (quotes == null) throw new ArgumentNullException("quotes");
            if (date == null) throw new ArgumentNullException("date");
            if (price == null) throw new ArgumentNullException("price");
            var list = quotes as IReadOnlyList<TBar> ?? new List<TBar>(quotes);
            int count = list.Count;
            dates = new DateTime[count];
            var prices = new double[count];
            for (int j = 0; j < count; j++)
            {
                TBar bar = list[j];
                if (bar == null) throw new ArgumentException("quote " + j + " is null", "quotes");
                dates[j] = date(bar);
                prices[j] = price(bar);
                if (j > 0 && dates[j] < dates[j - 1])
                    throw new ArgumentException("quotes must be oldest first: quote " + j + " (" + Show(dates[j])
                                                + ") is dated before quote " + (j - 1) + " (" + Show(dates[j - 1]) + ")",
                                                "quotes");
            }
            var values = new float[count];
            Indicators.ComputeDoubles(kind, prices, values, length, smooth, gaps, float.NaN, seed, "quotes");
            return values;
        }

        static string Show(DateTime date)
        {
            return date.ToString("o", CultureInfo.InvariantCulture);
        }

        internal static string Show(DateTime date, double? value)
        {
            return Show(date) + " " + (value.HasValue ? value.Value.ToString("R", CultureInfo.InvariantCulture) : "none");
        }

        // One result per bar, made when read from the computed arrays.
        sealed class Results<TResult> : IReadOnlyList<TResult>
        {
            readonly DateTime[] dates;
            readonly float[] values;
            readonly Func<DateTime, double?, TResult> make;

            internal Results(DateTime[] dates, float[] values, Func<DateTime, double?, TResult> make)
            {
                this.dates = dates;
                this.values = values;
                this.make = make;
            }

            public int Count { get { return values.Length; } }

            public TResult this[int index]
            {
                get
                {
                    float v = values[index];
                    return make(dates[index], float.IsNaN(v) ? (double?)null : Indicators.Widen(v));
                }
            }

            public IEnumerator<TResult> GetEnumerator()
            {
                for (int j = 0; j < values.Length; j++) yield return this[j];
            }

            IEnumerator IEnumerable.GetEnumerator()
            {
                return GetEnumerator();
            }
        }
    }
}
