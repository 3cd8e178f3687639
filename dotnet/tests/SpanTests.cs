using System;
using System.Linq;

namespace Zarn.Tests
{
    // Apart from the rest: only the netstandard2.1 assembly has the span overloads.
    internal static class SpanTests
    {
        internal static void Run(float[] closes)
        {
            float[] series = closes.Take(200).ToArray();
            series[30] = float.NaN;
            float[] vel = Indicators.AvgVel(series, 8, 3);
            float[] acc = Indicators.AvgAcc(series, 8, 3, Gaps.Propagate, Indicators.EmptyValue);

            // A slice of a larger array into a slice of another.
            float[] wide = new float[series.Length + 20];
            series.CopyTo(wide, 7);
            float[] into = new float[series.Length + 5];
            Indicators.AvgVel(new ReadOnlySpan<float>(wide, 7, series.Length), new Span<float>(into, 3, series.Length), 8, 3);
            Check.Same(vel, into.Skip(3).Take(series.Length).ToArray(), "AvgVel of a slice into a slice");
            Check.True(into.Take(3).All(v => v == 0) && into.Skip(3 + series.Length).All(v => v == 0),
                       "AvgVel wrote outside its output slice");
            Check.Same(vel, Indicators.AvgVel(new ReadOnlySpan<float>(wide, 7, series.Length), 8, 3), "AvgVel of a slice, as an array");
            Check.Same(acc, Indicators.AvgAcc(new ReadOnlySpan<float>(wide, 7, series.Length), 8, 3, Gaps.Propagate, Indicators.EmptyValue),
                       "AvgAcc of a slice, as an array");

            // Output overlapping the input, shifted either way, and the same memory.
            foreach (int shift in new[] { -3, 0, 5 })
            {
                float[] buffer = new float[series.Length + 10];
                series.CopyTo(buffer, 5);
                Indicators.AvgVel(new ReadOnlySpan<float>(buffer, 5, series.Length), new Span<float>(buffer, 5 + shift, series.Length), 8, 3);
                Check.Same(vel, buffer.Skip(5 + shift).Take(series.Length).ToArray(), "AvgVel, output shifted by " + shift);
                series.CopyTo(buffer, 5);
                Indicators.AvgAcc(new ReadOnlySpan<float>(buffer, 5, series.Length), new Span<float>(buffer, 5 + shift, series.Length), 8, 3,
                                  Gaps.Propagate, Indicators.EmptyValue);
                Check.Same(acc, buffer.Skip(5 + shift).Take(series.Length).ToArray(), "AvgAcc, output shifted by " + shift);
            }

            Indicators.AvgAcc(ReadOnlySpan<float>.Empty, Span<float>.Empty, 3, 2);
            Check.True(true, "empty spans");
            Check.Throws<ArgumentException>("AvgVel into a shorter span", "output",
                                            () => Indicators.AvgVel(new ReadOnlySpan<float>(series), new Span<float>(new float[3]), 8, 3));
            var untouched = new float[4];
            Check.Throws<GapException>("AvgAcc of a span, Gaps.Error", "input",
                                       () => Indicators.AvgAcc(new ReadOnlySpan<float>(new[] { 1f, 2, float.NaN, 4 }), new Span<float>(untouched), 1, 1, Gaps.Error),
                                       e => Check.True(e.Bar == 2, "gap at bar 2"));
            Check.Same(new float[4], untouched, "output span after the error");
        }
    }
}
