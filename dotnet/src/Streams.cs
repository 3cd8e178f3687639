using System;

namespace Zarn
{
    // The last n values fed, oldest first, contiguous: each value is stored
    // twice, at i and i + n, so the window never wraps.
    internal sealed unsafe class Window
    {
        readonly int n;
        readonly float[] values;
        readonly float[] slopes;
        int head;

        internal Window(int n)
        {
            this.n = n;
            values = new float[2 * (long)n];
            slopes = new float[n];
        }

        internal void Push(float v)
        {
            values[head] = v;
            values[head + n] = v;
            head = head + 1 == n ? 0 : head + 1;
        }

        internal void Clear()
        {
            head = 0;
            Array.Clear(values, 0, values.Length);
        }

        // Mean slope of the newest of the n values: element n - 1 of the
        // library's velocity with Smooth 1 over them, which is neither
        // smoothed nor scaled.
        internal float NewestSlope()
        {
            fixed (float* v = values)
            fixed (float* s = slopes)
                Native.Zarn_Avg_Vel(v + head, n - 1, 1, n, s);
            return slopes[n - 1];
        }
    }

    // Counts the bars fed to a stream and says whether one takes part.
    internal struct GapGate
    {
        internal readonly Gaps Policy;
        long fed;

        internal GapGate(Gaps policy)
        {
            Indicators.CheckGaps(policy, "gaps");
            Policy = policy;
            fed = 0;
        }

        internal bool Admit(float x)
        {
            if (Policy != Gaps.Propagate && float.IsNaN(x))
            {
                if (Policy == Gaps.Error) throw new GapException(fed, "x");
                ++fed;
                return false;
            }
            ++fed;
            return true;
        }

        internal void Reset()
        {
            fed = 0;
        }
    }

    /// <summary>Average velocity one bar at a time, for live bars.</summary>
    /// <remarks>
    /// <see cref="Update"/> returns the value that
    /// <see cref="Indicators.AvgVel(float[], int, int, Gaps, float, Seed)"/>
    /// gives for that bar of the whole series fed so far, with the same bits,
    /// in O(length) time and memory per bar. The mean slopes come from the
    /// native library; the smoothing and scaling here round every operation
    /// to binary32, in the library's order. Not for use from several threads at once.
    /// </remarks>
    public sealed class VelocityStream
    {
        readonly int length;
        readonly int smooth;
        readonly float alpha;
        readonly float fill;
        readonly Seed seed;
        readonly Window window;
        GapGate gate;
        long seen; // bars taken, counted up to length + 1 only
        float e;

        /// <summary>A stream with the arguments of the batch call.</summary>
        /// <param name="length">Look-back length, 1 ... <see cref="Indicators.MaxLength"/>.</param>
        /// <param name="smooth">Smoothing length, 1 ... <see cref="int.MaxValue"/>.</param>
        /// <param name="gaps">With <see cref="Gaps.Skip"/> a NaN price returns <c>empty</c> and changes
        /// nothing; with <see cref="Gaps.Error"/> it throws <see cref="GapException"/> and changes nothing.</param>
        /// <param name="empty">The value of bars without one: NaN, or <see cref="Indicators.EmptyValue"/>.</param>
        /// <param name="seed">Whether bar <c>length</c> holds the unscaled seed or no value.</param>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth, gaps or seed is out of range.</exception>
        /// <exception cref="DllNotFoundException">the native library cannot be loaded.</exception>
        public VelocityStream(int length, int smooth, Gaps gaps = Gaps.Skip, float empty = float.NaN,
                              Seed seed = Seed.Value)
        {
            Indicators.CheckLength(length, "length");
            Indicators.CheckSmooth(smooth, "smooth");
            Indicators.CheckSeed(seed);
            gate = new GapGate(gaps);
            Native.EnsureLoaded();
            this.length = length;
            this.smooth = smooth;
            this.seed = seed;
            fill = Indicators.Canonical(empty);
            // 2 / (smooth + 1) with the sum rounded first, as the library does.
            alpha = (float)(2.0f / (float)((float)smooth + 1.0f));
            window = new Window(length + 1);
        }

        /// <summary>Takes the next bar's price and returns the velocity at that bar.</summary>
        /// <exception cref="GapException">x is NaN and the policy is <see cref="Gaps.Error"/>.</exception>
        public float Update(float x)
        {
            if (!gate.Admit(x)) return fill;
            window.Push(x);
            if (seen < length)
            {
                ++seen;
                return fill;
            }
            float slope = window.NewestSlope();
            if (seen == length)
            {
                ++seen;
                e = slope;
                return seed == Seed.Empty ? fill : e; // neither smoothed nor scaled
            }
            // Each product and sum rounded to binary32 on its own: the runtime
            // may hold float values at a higher precision between operations.
            float t1 = (float)(slope * alpha);
            float t2 = (float)(1.0f - alpha);
            float t3 = (float)(t2 * e);
            e = (float)(t1 + t3);
            float hundredE = (float)(100.0f * e);
            float perLength = (float)(hundredE / (float)length);
            return Indicators.Canonical((float)(perLength * 2.0f));
        }

        /// <summary>Back to the state of a new stream.</summary>
        public void Reset()
        {
            window.Clear();
            gate.Reset();
            seen = 0;
            e = 0.0f;
        }

        /// <summary>The look-back length.</summary>
        public int Length { get { return length; } }

        /// <summary>The smoothing length.</summary>
        public int Smooth { get { return smooth; } }

        /// <summary>The gap policy.</summary>
        public Gaps Gaps { get { return gate.Policy; } }

        /// <summary>The smoothed, unscaled velocity of the last bar (from bar <c>length</c> on).</summary>
        public float Smoothed { get { return e; } }
    }

    /// <summary>Average acceleration one bar at a time, for live bars.</summary>
    /// <remarks>
    /// <see cref="Update"/> returns the value that
    /// <see cref="Indicators.AvgAcc(float[], int, int, Gaps, float)"/> gives for
    /// that bar of the whole series fed so far, with the same bits, in
    /// O(length) time and memory per bar. Not for use from several threads at once.
    /// </remarks>
    public sealed class AccelerationStream
    {
        readonly VelocityStream velocity;
        readonly Window velocities;
        readonly float fill;
        GapGate gate;
        long seen; // bars taken, counted up to 2 * length + 1 only

        /// <summary>A stream with the arguments of the batch call.</summary>
        /// <param name="length">Look-back length, 1 ... <see cref="Indicators.MaxLength"/>.</param>
        /// <param name="smooth">Smoothing length of the velocity, 1 ... <see cref="int.MaxValue"/>.</param>
        /// <param name="gaps">Gaps as in <see cref="VelocityStream"/>.</param>
        /// <param name="empty">The value of bars without one: NaN, or <see cref="Indicators.EmptyValue"/>.</param>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth or gaps is out of range.</exception>
        /// <exception cref="DllNotFoundException">the native library cannot be loaded.</exception>
        public AccelerationStream(int length, int smooth, Gaps gaps = Gaps.Skip, float empty = float.NaN)
        {
            velocity = new VelocityStream(length, smooth, Gaps.Propagate);
            gate = new GapGate(gaps);
            fill = Indicators.Canonical(empty);
            velocities = new Window(length + 1);
        }

        /// <summary>Takes the next bar's price and returns the acceleration at that bar.</summary>
        /// <exception cref="GapException">x is NaN and the policy is <see cref="Gaps.Error"/>.</exception>
        public float Update(float x)
        {
            if (!gate.Admit(x)) return fill;
            velocity.Update(x);
            int length = velocity.Length;
            if (seen < length)
            {
                ++seen;
                return fill;
            }
            velocities.Push(velocity.Smoothed); // from bar length, the seed, on
            if (seen <= 2L * length)
            {
                ++seen;
                return fill;
            }
            return Indicators.Canonical((float)(100.0f * velocities.NewestSlope()));
        }

        /// <summary>Back to the state of a new stream.</summary>
        public void Reset()
        {
            velocity.Reset();
            velocities.Clear();
            gate.Reset();
            seen = 0;
        }

        /// <summary>The look-back length.</summary>
        public int Length { get { return velocity.Length; } }

        /// <summary>The smoothing length.</summary>
        public int Smooth { get { return velocity.Smooth; } }

        /// <summary>The gap policy.</summary>
        public Gaps Gaps { get { return gate.Policy; } }
    }
}
