using System;
using System.Runtime.InteropServices;

namespace Zarn
{
    // The overloads over spans, in the netstandard2.1 assembly only: in
    // netstandard 2.0 the span types are not in the standard library.
    public static unsafe partial class Indicators
    {
        /// <summary>Average velocity of the prices of a span (a slice of an array, stack or
        /// native memory), as a new array. See <see cref="AvgVel(float[], int, int, Gaps, float, Seed)"/>.</summary>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth, gaps or seed is out of range.</exception>
        /// <exception cref="GapException">input has a NaN and gaps is <see cref="Gaps.Error"/>.</exception>
        public static float[] AvgVel(ReadOnlySpan<float> input, int length, int smooth, Gaps gaps = Gaps.Skip,
                                     float empty = float.NaN, Seed seed = Seed.Value)
        {
            float[] output = new float[input.Length];
            AvgVel(input, output, length, smooth, gaps, empty, seed);
            return output;
        }

        /// <summary>Average velocity of <paramref name="input"/> into <paramref name="output"/>,
        /// which has as many elements and may overlap it.
        /// See <see cref="AvgVel(float[], int, int, Gaps, float, Seed)"/>.</summary>
        /// <exception cref="ArgumentException">output's length differs from input's.</exception>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth, gaps or seed is out of range.</exception>
        /// <exception cref="GapException">input has a NaN and gaps is <see cref="Gaps.Error"/>; output is not written.</exception>
        public static void AvgVel(ReadOnlySpan<float> input, Span<float> output, int length, int smooth,
                                  Gaps gaps = Gaps.Skip, float empty = float.NaN, Seed seed = Seed.Value)
        {
            CheckOutputLength(output.Length, input.Length);
            fixed (float* pin = &MemoryMarshal.GetReference(input))
            fixed (float* pout = &MemoryMarshal.GetReference(output))
                Compute(Kind.Velocity, pin, pout, input.Length, length, smooth, gaps, empty, seed);
        }

        /// <summary>Average acceleration of the prices of a span, as a new array.
        /// See <see cref="AvgAcc(float[], int, int, Gaps, float)"/>.</summary>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth or gaps is out of range.</exception>
        /// <exception cref="GapException">input has a NaN and gaps is <see cref="Gaps.Error"/>.</exception>
        public static float[] AvgAcc(ReadOnlySpan<float> input, int length, int smooth, Gaps gaps = Gaps.Skip,
                                     float empty = float.NaN)
        {
            float[] output = new float[input.Length];
            AvgAcc(input, output, length, smooth, gaps, empty);
            return output;
        }

        /// <summary>Average acceleration of <paramref name="input"/> into <paramref name="output"/>,
        /// which has as many elements and may overlap it.
        /// See <see cref="AvgAcc(float[], int, int, Gaps, float)"/>.</summary>
        /// <exception cref="ArgumentException">output's length differs from input's.</exception>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth or gaps is out of range.</exception>
        /// <exception cref="GapException">input has a NaN and gaps is <see cref="Gaps.Error"/>; output is not written.</exception>
        public static void AvgAcc(ReadOnlySpan<float> input, Span<float> output, int length, int smooth,
                                  Gaps gaps = Gaps.Skip, float empty = float.NaN)
        {
            CheckOutputLength(output.Length, input.Length);
            fixed (float* pin = &MemoryMarshal.GetReference(input))
            fixed (float* pout = &MemoryMarshal.GetReference(output))
                Compute(Kind.Acceleration, pin, pout, input.Length, length, smooth, gaps, empty, Seed.Value);
        }
    }
}
