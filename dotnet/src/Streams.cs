using System;
using System.Threading;

namespace Zarn
{
    // One engine stream: the calls and their statuses, shared by the two
    // public stream types. The handle owns the native stream (released by
    // Dispose or, if never disposed, by its finalizer); the calls pass its
    // pointer under a guard of their own, which refuses a second thread
    // and a Dispose while a call runs. It costs one interlocked exchange a
    // call, where marshalling the SafeHandle costs two reference counts.
    internal sealed unsafe class EngineStream : IDisposable
    {
        const int Free = 0, InCall = 1, Disposed = 2;

        readonly StreamHandle handle;
        readonly IntPtr pointer;
        int guard;
        internal readonly Kind Kind;
        internal readonly int Length, Smooth;
        internal readonly Gaps Gaps;
        internal readonly Seed Seed;
        internal readonly float Empty;

        EngineStream(StreamHandle handle)
        {
            this.handle = handle;
            pointer = handle.DangerousGetHandle();
            Native.StreamInfo info = Info();
            Kind = (Kind)info.Kind;
            Length = info.Length;
            Smooth = info.Smooth;
            Gaps = Native.ManagedGaps(info.Gaps);
            Seed = (Seed)info.Seed;
            Empty = info.Empty;
        }

        internal static EngineStream Create(Kind kind, int length, int smooth, Gaps gaps, float empty, Seed seed)
        {
            Native.EnsureLoaded();
            StreamHandle handle;
            int status = Native.NewStream(kind, length, smooth, gaps, seed, Indicators.Canonical(empty), out handle);
            if (status != Native.Ok) Native.Throw(status, "x");
            return new EngineStream(handle);
        }

        // A stream from saved bytes, of the kind the caller loads.
        internal static EngineStream Load(byte[] state, Kind kind, string loader)
        {
            if (state == null) throw new ArgumentNullException("state");
            Native.EnsureLoaded();
            StreamHandle handle;
            int status;
            byte none = 0; // the engine takes no null buffer, even for no bytes
            fixed (byte* p = state)
                status = Native.LoadStream(state.Length > 0 ? p : &none, state.Length, out handle);
            if (status != Native.Ok) Native.Throw(status, "state", "buffer=state", "size=state");
            var stream = new EngineStream(handle);
            if (stream.Kind != kind)
            {
                stream.Dispose();
                throw new FormatException("Zarn: the saved state is of " + (kind == Kind.Velocity ? "an acceleration" : "a velocity")
                                          + " stream; load it with " + (kind == Kind.Velocity ? "AccelerationStream" : "VelocityStream")
                                          + ".Load, not " + loader + ".Load");
            }
            return stream;
        }

        // ---- the guard

        void Enter()
        {
            int was = Interlocked.CompareExchange(ref guard, InCall, Free);
            if (was != Free) Refuse(was);
        }

        void Leave()
        {
            Volatile.Write(ref guard, Free);
        }

        static void Refuse(int state)
        {
            if (state == Disposed) throw new ObjectDisposedException("the stream");
            throw new InvalidOperationException("Zarn: stream is in use by another thread (a stream takes one thread at a time)");
        }

        // ---- the calls

        internal float Update(float x)
        {
            float value;
            Enter();
            int status;
            try { status = Native.zarn_stream_update(pointer, x, &value); }
            finally { Leave(); }
            if (status != Native.Ok) Native.Throw(status, "x");
            return value;
        }

        internal float[] Update(float[] values)
        {
            if (values == null) throw new ArgumentNullException("values");
            var output = new float[values.Length];
            int status;
            fixed (float* pin = values)
            fixed (float* pout = output)
            {
                Enter();
                try { status = Native.zarn_stream_update_many(pointer, pin, (UIntPtr)(uint)values.Length, pout); }
                finally { Leave(); }
            }
            if (status != Native.Ok) Native.Throw(status, "values", "out=values");
            return output;
        }

        internal float Preview(float x)
        {
            float value;
            Enter();
            int status;
            try { status = Native.zarn_stream_preview(pointer, x, &value); }
            finally { Leave(); }
            if (status != Native.Ok) Native.Throw(status, "x");
            return value;
        }

        internal void Reset()
        {
            Enter();
            int status;
            try { status = Native.zarn_stream_reset(pointer); }
            finally { Leave(); }
            if (status != Native.Ok) Native.Throw(status, "x");
        }

        internal Native.StreamInfo Info()
        {
            Native.StreamInfo info;
            Enter();
            int status;
            try { status = Native.zarn_stream_get_info(pointer, out info); }
            finally { Leave(); }
            if (status != Native.Ok) Native.Throw(status, "x");
            return info;
        }

        internal byte[] Save()
        {
            byte[] bytes;
            int status;
            Enter();
            try
            {
                UIntPtr size;
                status = Native.zarn_stream_save(pointer, null, UIntPtr.Zero, out size);
                bytes = new byte[status == Native.Ok ? (int)(ulong)size : 0];
                if (status == Native.Ok)
                    fixed (byte* p = bytes)
                        status = Native.zarn_stream_save(pointer, p, size, out size);
            }
            finally { Leave(); }
            if (status != Native.Ok) Native.Throw(status, "x");
            return bytes;
        }

        // The velocity's smoothed, unscaled value, from the state (format
        // version 1: the binary32 at byte 60).
        internal float Smoothed()
        {
            byte[] state = Save();
            if (state[8] != 1 || state[9] != 0 || state[10] != 0 || state[11] != 0)
                throw new NotSupportedException("Zarn: a saved state of format version " + BitConverter.ToUInt32(state, 8));
            return Indicators.FromBits(state[60] | state[61] << 8 | state[62] << 16 | state[63] << 24);
        }

        public void Dispose()
        {
            int was = Interlocked.CompareExchange(ref guard, Disposed, Free);
            if (was == InCall) Refuse(was);
            if (was == Free) handle.Dispose();
        }
    }

    /// <summary>What both streams do: an indicator one bar at a time, for live bars,
    /// from the native engine.</summary>
    /// <remarks>
    /// <see cref="Update(float)"/> returns the value that the batch call gives for
    /// that bar of the whole series fed so far, with the same bits, in O(length)
    /// time per bar. A stream's memory grows with the bars fed, up to
    /// the last length values (twice for the acceleration): a stream at
    /// <see cref="Indicators.MaxLength"/> costs little until bars arrive.
    /// A stream takes one thread at a time: a call while another thread is in
    /// one on the same stream throws <see cref="InvalidOperationException"/>
    /// and changes nothing. Different streams may be used from different threads.
    /// </remarks>
    public abstract class IndicatorStream : IDisposable
    {
        internal readonly EngineStream stream;

        internal IndicatorStream(EngineStream stream)
        {
            this.stream = stream;
        }

        /// <summary>Takes the next bar's price and returns the indicator at that bar.</summary>
        /// <exception cref="GapException">x is NaN and the policy is <see cref="Gaps.Error"/>; nothing is fed.</exception>
        /// <exception cref="InvalidOperationException">another thread is in a call on this stream.</exception>
        /// <exception cref="OutOfMemoryException">the engine cannot grow the stream's window.</exception>
        /// <exception cref="ObjectDisposedException">the stream is disposed.</exception>
        public float Update(float x)
        {
            return stream.Update(x);
        }

        /// <summary>Takes the next bar's price as a double, rounded to binary32 first.
        /// See <see cref="Update(float)"/>.</summary>
        public float Update(double x)
        {
            return stream.Update(Indicators.Narrow(x));
        }

        /// <summary>Takes the next bars, oldest first, and returns their values.
        /// With <see cref="Gaps.Error"/> a gap among them is refused before any of them is fed.</summary>
        /// <exception cref="ArgumentNullException">values is null.</exception>
        /// <exception cref="GapException">values has a NaN and the policy is <see cref="Gaps.Error"/>;
        /// its <see cref="GapException.Bar"/> counts the bars fed to the stream before it.</exception>
        public float[] Update(float[] values)
        {
            return stream.Update(values);
        }

        /// <summary>The value the stream would give if its next bar closed at
        /// <paramref name="x"/>, without feeding it: for a live chart's forming bar.</summary>
        /// <exception cref="GapException">x is NaN and the policy is <see cref="Gaps.Error"/>.</exception>
        public float Preview(float x)
        {
            return stream.Preview(x);
        }

        /// <summary>The preview of a price given as a double, rounded to binary32 first.
        /// See <see cref="Preview(float)"/>.</summary>
        public float Preview(double x)
        {
            return stream.Preview(Indicators.Narrow(x));
        }

        /// <summary>Back to the state of a new stream.</summary>
        public void Reset()
        {
            stream.Reset();
        }

        /// <summary>The stream's state as bytes, in the engine's versioned format that
        /// every Zarn binding and platform loads (<c>VelocityStream.Load</c>,
        /// <c>AccelerationStream.Load</c>).</summary>
        public byte[] Save()
        {
            return stream.Save();
        }

        /// <summary>Releases the stream's native memory; the stream is unusable after
        /// (its calls throw <see cref="ObjectDisposedException"/>).</summary>
        public void Dispose()
        {
            stream.Dispose();
        }

        /// <summary>The bars fed so far, gaps included: the index of the next bar.</summary>
        public long Count { get { return (long)stream.Info().Fed; } }

        /// <summary>Whether the last bar fed got a value (from the first bar with one,
        /// except at a skipped gap).</summary>
        public bool IsReady { get { return stream.Info().Ready != 0; } }

        /// <summary>The look-back length.</summary>
        public int Length { get { return stream.Length; } }

        /// <summary>The smoothing length.</summary>
        public int Smooth { get { return stream.Smooth; } }

        /// <summary>The gap policy.</summary>
        public Gaps Gaps { get { return stream.Gaps; } }

        /// <summary>The value of bars without one.</summary>
        public float Empty { get { return stream.Empty; } }
    }

    /// <summary>Average velocity one bar at a time, for live bars, from the native engine.</summary>
    /// <remarks>
    /// <see cref="IndicatorStream.Update(float)"/> returns the value that
    /// <see cref="Indicators.AvgVel(float[], int, int, Gaps, float, Seed)"/>
    /// gives for that bar of the whole series fed so far, with the same bits.
    /// See <see cref="IndicatorStream"/> for memory and threads.
    /// </remarks>
    public sealed class VelocityStream : IndicatorStream
    {
        VelocityStream(EngineStream stream) : base(stream)
        {
        }

        /// <summary>A stream with the arguments of the batch call.</summary>
        /// <param name="length">Look-back length, 1 ... <see cref="Indicators.MaxLength"/>.</param>
        /// <param name="smooth">Smoothing length, 1 ... <see cref="int.MaxValue"/>.</param>
        /// <param name="gaps">With <see cref="Gaps.Skip"/> a NaN price returns <c>empty</c> and changes
        /// nothing; with <see cref="Gaps.Error"/> it throws <see cref="GapException"/> and changes nothing.</param>
        /// <param name="empty">The value of bars without one: NaN, or <see cref="Indicators.EmptyValue"/>.</param>
        /// <param name="seed">Whether bar <c>length</c> holds the unscaled seed or no value.</param>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth, gaps or seed is out of range.</exception>
        /// <exception cref="DllNotFoundException">the native engine cannot be loaded.</exception>
        public VelocityStream(int length, int smooth, Gaps gaps = Gaps.Skip, float empty = float.NaN,
                              Seed seed = Seed.Value)
            : base(EngineStream.Create(Kind.Velocity, length, smooth, gaps, empty, seed))
        {
        }

        /// <summary>A velocity stream from the bytes of <see cref="IndicatorStream.Save"/>, of this or
        /// any other Zarn binding, in the state it was saved in.</summary>
        /// <exception cref="ArgumentNullException">state is null.</exception>
        /// <exception cref="FormatException">the bytes are truncated, altered, of a newer format,
        /// or of an acceleration stream.</exception>
        public static VelocityStream Load(byte[] state)
        {
            return new VelocityStream(EngineStream.Load(state, Kind.Velocity, "VelocityStream"));
        }

        /// <summary>Whether bar <c>length</c> holds the unscaled seed or no value.</summary>
        public Seed Seed { get { return stream.Seed; } }

        /// <summary>The smoothed, unscaled velocity of the last bar (from bar <c>length</c> on),
        /// read from the stream's state: O(length).</summary>
        public float Smoothed { get { return stream.Smoothed(); } }
    }

    /// <summary>Average acceleration one bar at a time, for live bars, from the native engine.</summary>
    /// <remarks>
    /// <see cref="IndicatorStream.Update(float)"/> returns the value that
    /// <see cref="Indicators.AvgAcc(float[], int, int, Gaps, float)"/> gives for
    /// that bar of the whole series fed so far, with the same bits; the first
    /// value at bar 2 length + 1. See <see cref="IndicatorStream"/> for memory and threads.
    /// </remarks>
    public sealed class AccelerationStream : IndicatorStream
    {
        AccelerationStream(EngineStream stream) : base(stream)
        {
        }

        /// <summary>A stream with the arguments of the batch call.</summary>
        /// <param name="length">Look-back length, 1 ... <see cref="Indicators.MaxLength"/>.</param>
        /// <param name="smooth">Smoothing length of the velocity, 1 ... <see cref="int.MaxValue"/>.</param>
        /// <param name="gaps">Gaps as in <see cref="VelocityStream"/>.</param>
        /// <param name="empty">The value of bars without one: NaN, or <see cref="Indicators.EmptyValue"/>.</param>
        /// <exception cref="ArgumentOutOfRangeException">length, smooth or gaps is out of range.</exception>
        /// <exception cref="DllNotFoundException">the native engine cannot be loaded.</exception>
        public AccelerationStream(int length, int smooth, Gaps gaps = Gaps.Skip, float empty = float.NaN)
            : base(EngineStream.Create(Kind.Acceleration, length, smooth, gaps, empty, Seed.Value))
        {
        }

        /// <summary>An acceleration stream from the bytes of <see cref="IndicatorStream.Save"/>, of this or
        /// any other Zarn binding, in the state it was saved in.</summary>
        /// <exception cref="ArgumentNullException">state is null.</exception>
        /// <exception cref="FormatException">the bytes are truncated, altered, of a newer format,
        /// or of a velocity stream.</exception>
        public static AccelerationStream Load(byte[] state)
        {
            return new AccelerationStream(EngineStream.Load(state, Kind.Acceleration, "AccelerationStream"));
        }
    }
}
