using System;
using System.Collections.Generic;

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
        /// <summary>Gap bars are computed as NaN, which makes every later value NaN.</summary>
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
    /// oldest bar first, computed by the native engine (zarn_engine.dll,
    /// libzarn_engine.so) with the same bits on every platform.</summary>
    /// <remarks>
    /// Every result has one element per bar. Bars without a value (the
    /// look-back is not complete, or a skipped gap) hold <c>empty</c>:
    /// <see cref="float.NaN"/> by default (written as the quiet NaN
    /// 0x7FC00000), or <see cref="EmptyValue"/> for the library's own marker.
    /// The arguments are checked, the gaps found and handled, by the engine.
    /// The methods keep no state and may be called from any number of threads.
    /// For quotes with dates and results with <c>double?</c> values, see <see cref="QuoteIndicators"/>.
    /// </remarks>
    public static unsafe partial class Indicators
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
            CheckSettings(Kind.Velocity, length, 1, Gaps.Skip, seed);
            return seed == Seed.Empty ? length + 1 : length;
        }

        /// <summary>The first bar of <see cref="AvgAcc(float[], int, int, Gaps, float)"/> with a value
        /// (without gaps): 2 * <paramref name="length"/> + 1.</summary>
        /// <exception cref="ArgumentOutOfRangeException">length is outside 1 ... <see cref="MaxLength"/>.</exception>
        public static int FirstAccelerationIndex(int length)
        {
            CheckSettings(Kind.Acceleration, length, 1, Gaps.Skip, Seed.Value);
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
        /// <exception cref="DllNotFoundException">the native engine cannot be loaded.</exception>
        public static float[] AvgVel(float[] input, int length, int smooth, Gaps gaps = Gaps.Skip,
                                     float empty = float.NaN, Seed seed = Seed.Value)
        {
            CheckInput(input);
            float[] output = new float[input.Length];
            AvgVel(input, output, length, smooth, gaps, empty, seed);
            return output;
        }

        /// <summary>Average velocity of <paramref name="input"/> into <paramref name="output"/>,
        /// which has as many elements and may be the same array: the fast path, which
        /// allocates nothing when output is another array.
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
            fixed (float* pin = input)
            fixed (float* pout = output)
                Compute(Kind.Velocity, pin, pout, input.Length, length, smooth, gaps, empty, seed);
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
            float[] output = new float[input.Length];
            AvgVel(input, output, length, smooth, gaps, empty, seed);
            return output;
        }

        /// <summary>Average velocity of prices given as doubles into <paramref name="output"/>,
        /// which has as many elements. See <see cref="AvgVel(double[], int, int, Gaps, float, Seed)"/>.</summary>
        /// <exception cref="ArgumentNullException">input or output is null.</exception>
        /// <exception cref="ArgumentException">output's length differs from input's.</exception>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth, gaps or seed is out of range.</exception>
        /// <exception cref="GapException">input has a NaN and gaps is <see cref="Gaps.Error"/>; output is not written.</exception>
        public static void AvgVel(double[] input, float[] output, int length, int smooth, Gaps gaps = Gaps.Skip,
                                  float empty = float.NaN, Seed seed = Seed.Value)
        {
            CheckInput(input);
            CheckOutput(output, input.Length);
            ComputeDoubles(Kind.Velocity, input, output, length, smooth, gaps, empty, seed, "input");
        }

        /// <summary>Average velocity of prices in any list of doubles (a <c>List&lt;double&gt;</c>, a
        /// column of a table), each rounded to binary32 first. See <see cref="AvgVel(double[], int, int, Gaps, float, Seed)"/>.</summary>
        /// <exception cref="ArgumentNullException">input is null.</exception>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth, gaps or seed is out of range.</exception>
        /// <exception cref="GapException">input has a NaN and gaps is <see cref="Gaps.Error"/>.</exception>
        public static float[] AvgVel(IReadOnlyList<double> input, int length, int smooth, Gaps gaps = Gaps.Skip,
                                     float empty = float.NaN, Seed seed = Seed.Value)
        {
            return AvgVel(ToArray(input), length, smooth, gaps, empty, seed);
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
        /// <exception cref="DllNotFoundException">the native engine cannot be loaded.</exception>
        public static float[] AvgAcc(float[] input, int length, int smooth, Gaps gaps = Gaps.Skip,
                                     float empty = float.NaN)
        {
            CheckInput(input);
            float[] output = new float[input.Length];
            AvgAcc(input, output, length, smooth, gaps, empty);
            return output;
        }

        /// <summary>Average acceleration of <paramref name="input"/> into <paramref name="output"/>,
        /// which has as many elements and may be the same array: the fast path, which
        /// allocates nothing but the engine's scratch.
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
            fixed (float* pin = input)
            fixed (float* pout = output)
                Compute(Kind.Acceleration, pin, pout, input.Length, length, smooth, gaps, empty, Seed.Value);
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
            float[] output = new float[input.Length];
            AvgAcc(input, output, length, smooth, gaps, empty);
            return output;
        }

        /// <summary>Average acceleration of prices given as doubles into <paramref name="output"/>,
        /// which has as many elements. See <see cref="AvgAcc(double[], int, int, Gaps, float)"/>.</summary>
        /// <exception cref="ArgumentNullException">input or output is null.</exception>
        /// <exception cref="ArgumentException">output's length differs from input's.</exception>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth or gaps is out of range.</exception>
        /// <exception cref="GapException">input has a NaN and gaps is <see cref="Gaps.Error"/>; output is not written.</exception>
        public static void AvgAcc(double[] input, float[] output, int length, int smooth, Gaps gaps = Gaps.Skip,
                                  float empty = float.NaN)
        {
            CheckInput(input);
            CheckOutput(output, input.Length);
            ComputeDoubles(Kind.Acceleration, input, output, length, smooth, gaps, empty, Seed.Value, "input");
        }

        /// <summary>Average acceleration of prices in any list of doubles, each rounded to
        /// binary32 first. See <see cref="AvgAcc(double[], int, int, Gaps, float)"/>.</summary>
        /// <exception cref="ArgumentNullException">input is null.</exception>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth or gaps is out of range.</exception>
        /// <exception cref="GapException">input has a NaN and gaps is <see cref="Gaps.Error"/>.</exception>
        public static float[] AvgAcc(IReadOnlyList<double> input, int length, int smooth, Gaps gaps = Gaps.Skip,
                                     float empty = float.NaN)
        {
            return AvgAcc(ToArray(input), length, smooth, gaps, empty);
        }

        // ---- the engine's calls

        // One batch call. The engine's velocity takes its output apart from
        // its input, its acceleration the input itself too but no other
        // overlap: for the others the input is copied first.
        static void Compute(Kind kind, float* input, float* output, int count, int length, int smooth,
                            Gaps gaps, float empty, Seed seed)
        {
            Native.EnsureLoaded();
            float[] copy = null;
            if (count > 0 && input < output + count && output < input + count
                && !(input == output && kind == Kind.Acceleration))
            {
                copy = new float[count];
                fixed (float* pc = copy)
                    Buffer.MemoryCopy(input, pc, (long)count * sizeof(float), (long)count * sizeof(float));
            }
            fixed (float* copied = copy)
            {
                int status = Native.Batch(kind, copy == null ? input : copied, count, length, smooth, gaps, seed,
                                          Canonical(empty), output);
                if (status != Native.Ok) Native.Throw(status, "input");
            }
        }

        internal static void ComputeDoubles(Kind kind, double[] input, float[] output, int length, int smooth,
                                            Gaps gaps, float empty, Seed seed, string argument)
        {
            Native.EnsureLoaded();
            fixed (double* pin = input)
            fixed (float* pout = output)
            {
                int status = Native.BatchDoubles(kind, pin, input.Length, length, smooth, gaps, seed, Canonical(empty), pout);
                if (status != Native.Ok) Native.Throw(status, argument);
            }
        }

        // The engine's checks of the settings, with nothing to compute.
        internal static void CheckSettings(Kind kind, int length, int smooth, Gaps gaps, Seed seed)
        {
            Native.EnsureLoaded();
            int status = Native.Batch(kind, null, 0, length, smooth, gaps, seed, 0.0f, null);
            if (status != Native.Ok) Native.Throw(status, "input");
        }

        static double[] ToArray(IReadOnlyList<double> input)
        {
            if (input == null) throw new ArgumentNullException("input");
            double[] array = input as double[];
            if (array != null) return array;
            array = new double[input.Count];
            for (int j = 0; j < array.Length; j++) array[j] = input[j];
            return array;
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

        // A double rounded to binary32, and a binary32 widened, whatever the
        // thread's mode: where a library the host loaded has set flush-to-zero
        // and denormals-are-zero (-Ofast), the processor's conversions give 0
        // for a subnormal binary32. The arithmetic below has no subnormal
        // operand or result.
        internal static float Narrow(double x)
        {
            float f = (float)x;
            if ((Bits(f) & 0x7FFFFFFF) != 0 || x == 0 || double.IsNaN(x)) return f;
            // |x| rounds to a subnormal, a multiple of 2^-149, or to 2^-126:
            // the multiple, rounded half to even, is the magnitude's bits.
            int magnitude = (int)Math.Round(Math.Abs(x) * 7.1362384635298e44); // 2^149, exact
            return FromBits(x < 0 ? magnitude | int.MinValue : magnitude);
        }

        internal static double Widen(float value)
        {
            int bits = Bits(value);
            if ((bits & 0x7F800000) != 0 || (bits & 0x7FFFFFFF) == 0) return value;
            // A subnormal: its magnitude's bits times 2^-149, both exact as doubles.
            double magnitude = (bits & 0x7FFFFF) * 1.401298464324817e-45;
            return bits < 0 ? -magnitude : magnitude;
        }

        internal static float Canonical(float value)
        {
            return float.IsNaN(value) ? QuietNaN : value;
        }

        // ---- what the types need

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
    }
}
