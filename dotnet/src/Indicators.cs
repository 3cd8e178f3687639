using System;

namespace Zarn
{
    /// <summary>What the indicators do with a gap: a bar whose price is NaN.</summary>
    /// <remarks>Without gaps all three give the same values.</remarks>
    public enum Gaps
    {
        /// <summary>Gap bars are left out: the indicator is computed over the
        /// bars with a value, each result goes back to its bar, and gap bars
        /// get no value. A stream returns no value for a gap and keeps its state.</summary>
        Skip,
        /// <summary>Gap bars are passed to the native library as NaN, which
        /// makes every later value NaN.</summary>
        Propagate,
        /// <summary>A gap is refused with a <see cref="GapException"/> naming its bar.</summary>
        Error,
    }

    /// <summary>What the velocity gives at bar <c>length</c>, where its smoothing starts.</summary>
    public enum Seed
    {
        /// <summary>The seed of the smoothing: the mean slope itself, neither
        /// smoothed nor scaled (what the native library writes).</summary>
        Value,
        /// <summary>No value: the first value is the first smoothed, scaled one, at bar <c>length + 1</c>.</summary>
        Empty,
    }

    /// <summary>A gap (a NaN price) where <see cref="Gaps.Error"/> refuses it.</summary>
    [Serializable]
    public class GapException : ArgumentException
    {
        /// <summary>A gap at <paramref name="bar"/> of the argument <paramref name="paramName"/>.</summary>
        public GapException(long bar, string paramName)
            : base("gap (NaN) at bar " + bar + "; pass Gaps.Skip to compute over the bars with a value, "
                   + "or Gaps.Propagate", paramName)
        {
            Bar = bar;
        }

        /// <summary>The gap's index: in the input of a batch call, or among the bars fed to a stream.</summary>
        public long Bar { get; private set; }
    }

    /// <summary>Average velocity and average acceleration of a price series,
    /// oldest bar first, computed by the native library (Zarn.dll, libzarn.so)
    /// with the same bits on every platform.</summary>
    /// <remarks>
    /// Every result has one element per bar. Bars without a value (the
    /// look-back is not complete, or a skipped gap) hold <c>empty</c>:
    /// <see cref="float.NaN"/> by default (written as the quiet NaN
    /// 0x7FC00000), or <see cref="EmptyValue"/> for the library's own marker.
    /// The methods keep no state and may be called from any number of threads.
    /// </remarks>
    public static unsafe class Indicators
    {
        /// <summary>The native library's marker for a bar without a value:
        /// 3.4e38 rounded to binary32, bit pattern 0x7F7FC99E. Test for it with ==.</summary>
        public const float EmptyValue = 3.4e38f;

        /// <summary>The bit pattern of <see cref="EmptyValue"/>.</summary>
        public const int EmptyValueBits = 0x7F7FC99E;

        /// <summary>The largest look-back length: 2^30 - 1.</summary>
        public const int MaxLength = (1 << 30) - 1;

        /// <summary>Whether <paramref name="value"/> is the marker <see cref="EmptyValue"/>.</summary>
        public static bool IsEmpty(float value)
        {
            return value == EmptyValue;
        }

        /// <summary>The first bar of <see cref="AvgVel(float[], int, int, Gaps, float, Seed)"/> with a value
        /// (without gaps): <paramref name="length"/>, or <paramref name="length"/> + 1 with <see cref="Seed.Empty"/>.</summary>
        /// <exception cref="ArgumentOutOfRangeException">length is outside 1 ... <see cref="MaxLength"/>.</exception>
        public static int FirstVelocityIndex(int length, Seed seed = Seed.Value)
        {
            CheckLength(length, "length");
            CheckSeed(seed);
            return seed == Seed.Empty ? length + 1 : length;
        }

        /// <summary>The first bar of <see cref="AvgAcc(float[], int, int, Gaps, float)"/> with a value
        /// (without gaps): 2 * <paramref name="length"/> + 1.</summary>
        /// <exception cref="ArgumentOutOfRangeException">length is outside 1 ... <see cref="MaxLength"/>.</exception>
        public static int FirstAccelerationIndex(int length)
        {
            CheckLength(length, "length");
            return 2 * length + 1;
        }

        // ---- average velocity

        /// <summary>Average velocity of <paramref name="input"/>: for each bar the
        /// mean of the slopes over 1 ... <paramref name="length"/> bars back, smoothed
        /// exponentially over <paramref name="smooth"/> bars and scaled by 200 / length.</summary>
        /// <param name="input">Prices, oldest bar first.</param>
        /// <param name="length">Look-back length, 1 ... <see cref="MaxLength"/>.</param>
        /// <param name="smooth">Smoothing length, 1 ... <see cref="int.MaxValue"/>; the factor is 2 / (smooth + 1).</param>
        /// <param name="gaps">What a NaN price does; see <see cref="Gaps"/>.</param>
        /// <param name="empty">The value of bars without one: NaN, or <see cref="EmptyValue"/>, or any other.</param>
        /// <param name="seed">Whether bar <c>length</c> holds the unscaled seed or no value.</param>
        /// <returns>One value per bar of input.</returns>
        /// <exception cref="ArgumentNullException">input is null.</exception>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth, gaps or seed is out of range.</exception>
        /// <exception cref="GapException">input has a NaN and gaps is <see cref="Gaps.Error"/>.</exception>
        /// <exception cref="DllNotFoundException">the native library cannot be loaded.</exception>
        public static float[] AvgVel(float[] input, int length, int smooth, Gaps gaps = Gaps.Skip,
                                     float empty = float.NaN, Seed seed = Seed.Value)
        {
            CheckInput(input);
            float[] output = new float[input.Length];
            AvgVel(input, output, length, smooth, gaps, empty, seed);
            return output;
        }

        /// <summary>Average velocity of prices given as doubles, each rounded to binary32 first
        /// (beyond its range to an infinity). See <see cref="AvgVel(float[], int, int, Gaps, float, Seed)"/>.</summary>
        /// <exception cref="ArgumentNullException">input is null.</exception>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth, gaps or seed is out of range.</exception>
        /// <exception cref="GapException">input has a NaN and gaps is <see cref="Gaps.Error"/>.</exception>
        public static float[] AvgVel(double[] input, int length, int smooth, Gaps gaps = Gaps.Skip,
                                     float empty = float.NaN, Seed seed = Seed.Value)
        {
            CheckInput(input);
            float[] output = ToSingle(input);
            AvgVel(output, output, length, smooth, gaps, empty, seed);
            return output;
        }

        /// <summary>Average velocity of <paramref name="input"/> into <paramref name="output"/>,
        /// which has as many elements and may be the same array.
        /// See <see cref="AvgVel(float[], int, int, Gaps, float, Seed)"/>.</summary>
        /// <exception cref="ArgumentNullException">input or output is null.</exception>
        /// <exception cref="ArgumentException">output's length differs from input's.</exception>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth, gaps or seed is out of range.</exception>
        /// <exception cref="GapException">input has a NaN and gaps is <see cref="Gaps.Error"/>; output is not written.</exception>
        public static void AvgVel(float[] input, float[] output, int length, int smooth, Gaps gaps = Gaps.Skip,
                                  float empty = float.NaN, Seed seed = Seed.Value)
        {
            CheckInput(input);
            CheckOutput(output, input.Length);
            int first = VelocityFirst(length, smooth, gaps, seed);
            fixed (float* pin = input)
            fixed (float* pout = output)
                Compute(Kind.Velocity, pin, pout, input.Length, length, smooth, gaps, empty, first);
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
            int first = VelocityFirst(length, smooth, gaps, seed);
            fixed (float* pin = &System.Runtime.InteropServices.MemoryMarshal.GetReference(input))
            fixed (float* pout = &System.Runtime.InteropServices.MemoryMarshal.GetReference(output))
                Compute(Kind.Velocity, pin, pout, input.Length, length, smooth, gaps, empty, first);
        }

        // ---- average acceleration

        /// <summary>Average acceleration of <paramref name="input"/>: 100 times the mean
        /// slope, over 1 ... <paramref name="length"/> bars back, of the smoothed (unscaled) velocity.</summary>
        /// <param name="input">Prices, oldest bar first.</param>
        /// <param name="length">Look-back length, 1 ... <see cref="MaxLength"/>.</param>
        /// <param name="smooth">Smoothing length of the velocity, 1 ... <see cref="int.MaxValue"/>.</param>
        /// <param name="gaps">What a NaN price does; see <see cref="Gaps"/>.</param>
        /// <param name="empty">The value of bars without one: NaN, or <see cref="EmptyValue"/>, or any other.</param>
        /// <returns>One value per bar of input; the first 2 * length + 1 bars have none.</returns>
        /// <exception cref="ArgumentNullException">input is null.</exception>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth or gaps is out of range.</exception>
        /// <exception cref="GapException">input has a NaN and gaps is <see cref="Gaps.Error"/>.</exception>
        /// <exception cref="DllNotFoundException">the native library cannot be loaded.</exception>
        public static float[] AvgAcc(float[] input, int length, int smooth, Gaps gaps = Gaps.Skip,
                                     float empty = float.NaN)
        {
            CheckInput(input);
            float[] output = new float[input.Length];
            AvgAcc(input, output, length, smooth, gaps, empty);
            return output;
        }

        /// <summary>Average acceleration of prices given as doubles, each rounded to binary32 first.
        /// See <see cref="AvgAcc(float[], int, int, Gaps, float)"/>.</summary>
        /// <exception cref="ArgumentNullException">input is null.</exception>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth or gaps is out of range.</exception>
        /// <exception cref="GapException">input has a NaN and gaps is <see cref="Gaps.Error"/>.</exception>
        public static float[] AvgAcc(double[] input, int length, int smooth, Gaps gaps = Gaps.Skip,
                                     float empty = float.NaN)
        {
            CheckInput(input);
            float[] output = ToSingle(input);
            AvgAcc(output, output, length, smooth, gaps, empty);
            return output;
        }

        /// <summary>Average acceleration of <paramref name="input"/> into <paramref name="output"/>,
        /// which has as many elements and may be the same array.
        /// See <see cref="AvgAcc(float[], int, int, Gaps, float)"/>.</summary>
        /// <exception cref="ArgumentNullException">input or output is null.</exception>
        /// <exception cref="ArgumentException">output's length differs from input's.</exception>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth or gaps is out of range.</exception>
        /// <exception cref="GapException">input has a NaN and gaps is <see cref="Gaps.Error"/>; output is not written.</exception>
        public static void AvgAcc(float[] input, float[] output, int length, int smooth, Gaps gaps = Gaps.Skip,
                                  float empty = float.NaN)
        {
            CheckInput(input);
            CheckOutput(output, input.Length);
            int first = AccelerationFirst(length, smooth, gaps);
            fixed (float* pin = input)
            fixed (float* pout = output)
                Compute(Kind.Acceleration, pin, pout, input.Length, length, smooth, gaps, empty, first);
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
            int first = AccelerationFirst(length, smooth, gaps);
            fixed (float* pin = &System.Runtime.InteropServices.MemoryMarshal.GetReference(input))
            fixed (float* pout = &System.Runtime.InteropServices.MemoryMarshal.GetReference(output))
                Compute(Kind.Acceleration, pin, pout, input.Length, length, smooth, gaps, empty, first);
        }

        // ---- the common part

        static int VelocityFirst(int length, int smooth, Gaps gaps, Seed seed)
        {
            CheckLength(length, "length");
            CheckSmooth(smooth, "smooth");
            CheckGaps(gaps, "gaps");
            CheckSeed(seed);
            return seed == Seed.Empty ? length + 1 : length;
        }

        static int AccelerationFirst(int length, int smooth, Gaps gaps)
        {
            CheckLength(length, "length");
            CheckSmooth(smooth, "smooth");
            CheckGaps(gaps, "gaps");
            return 2 * length + 1;
        }

        // One call under a gap policy. Bars before first (of the series the
        // library sees) get the fill by position: a computed value may equal
        // the marker. Nothing is written before the gaps are checked.
        static void Compute(Kind kind, float* input, float* output, int count, int length, int smooth,
                            Gaps gaps, float empty, int first)
        {
            Native.EnsureLoaded();
            float fill = Canonical(empty);
            int gap = gaps == Gaps.Propagate ? -1 : FirstGap(input, count);
            if (gap >= 0 && gaps == Gaps.Error) throw new GapException(gap, "input");
            // The library's velocity needs its output apart from its input;
            // its acceleration takes the same array, but no other overlap.
            float[] copy = null;
            if (count > 0 && input < output + count && output < input + count
                && !(input == output && (kind == Kind.Acceleration || gap >= 0)))
            {
                copy = new float[count];
                for (int j = 0; j < count; j++) copy[j] = input[j];
            }
            fixed (float* copied = copy)
            {
                float* source = copy == null ? input : copied;
                if (gap < 0)
                {
                    Native.Call(kind, source, length, smooth, count, output);
                    Fill(output, Math.Min(first, count), fill);
                    return;
                }
                int kept = 0;
                for (int j = 0; j < count; j++)
                    if (!float.IsNaN(source[j])) kept++;
                float[] compact = new float[kept];
                float[] result = new float[kept];
                for (int j = 0, k = 0; j < count; j++)
                    if (!float.IsNaN(source[j])) compact[k++] = source[j];
                fixed (float* pc = compact)
                fixed (float* pr = result)
                {
                    Native.Call(kind, pc, length, smooth, kept, pr);
                    Fill(pr, Math.Min(first, kept), fill);
                    // Each bar is read before it is written: output may be the input.
                    for (int j = 0, k = 0; j < count; j++)
                        output[j] = float.IsNaN(source[j]) ? fill : pr[k++];
                }
            }
        }

        // The first NaN, or -1. NaN is the one value unequal to itself.
        static int FirstGap(float* values, int count)
        {
            for (int j = 0; j < count; j++)
            {
                float v = values[j];
#pragma warning disable 1718
                if (v != v) return j;
#pragma warning restore 1718
            }
            return -1;
        }

        static void Fill(float* values, int count, float fill)
        {
            for (int j = 0; j < count; j++) values[j] = fill;
        }

        static float[] ToSingle(double[] input)
        {
            float[] values = new float[input.Length];
            for (int j = 0; j < input.Length; j++) values[j] = (float)input[j];
            return values;
        }

        // ---- the bits

        /// <summary>The quiet NaN 0x7FC00000, the one NaN the library writes
        /// (float.NaN is 0xFFC00000 on x86).</summary>
        internal static readonly float QuietNaN = FromBits(0x7FC00000);

        internal static float FromBits(int bits)
        {
            return *(float*)&bits;
        }

        internal static int Bits(float value)
        {
            return *(int*)&value;
        }

        internal static float Canonical(float value)
        {
            return float.IsNaN(value) ? QuietNaN : value;
        }

        // ---- argument checks

        static void CheckInput(Array input)
        {
            if (input == null) throw new ArgumentNullException("input");
        }

        static void CheckOutput(float[] output, int count)
        {
            if (output == null) throw new ArgumentNullException("output");
            CheckOutputLength(output.Length, count);
        }

        static void CheckOutputLength(int length, int count)
        {
            if (length != count)
                throw new ArgumentException("output must have as many elements as input (" + count + "), has "
                                            + length, "output");
        }

        internal static void CheckLength(int length, string name)
        {
            if (length < 1 || length > MaxLength)
                throw new ArgumentOutOfRangeException(name, length, name + " must be in 1 ... " + MaxLength);
        }

        internal static void CheckSmooth(int smooth, string name)
        {
            if (smooth < 1)
                throw new ArgumentOutOfRangeException(name, smooth, name + " must be in 1 ... " + int.MaxValue);
        }

        internal static void CheckGaps(Gaps gaps, string name)
        {
            if (gaps != Gaps.Skip && gaps != Gaps.Propagate && gaps != Gaps.Error)
                throw new ArgumentOutOfRangeException(name, gaps, name + " must be Gaps.Skip, Gaps.Propagate or Gaps.Error");
        }

        internal static void CheckSeed(Seed seed)
        {
            if (seed != Seed.Value && seed != Seed.Empty)
                throw new ArgumentOutOfRangeException("seed", seed, "seed must be Seed.Value or Seed.Empty");
        }
    }
}
