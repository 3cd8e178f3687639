use crate::batch::{check_length, check_smooth};
use crate::ffi;
use crate::{Error, Gaps, Seed};

/// The last `n` values fed, oldest first, contiguous: each value is stored
/// twice, at `i` and `i + n`, so the window never wraps.
#[derive(Debug, Clone)]
struct Window {
    n: usize,
    head: usize,
    values: Vec<f32>,
}

impl Window {
    fn new(n: usize) -> Self {
        Window { n, head: 0, values: vec![0.0; 2 * n] }
    }

    fn push(&mut self, v: f32) {
        self.values[self.head] = v;
        self.values[self.head + self.n] = v;
        self.head = if self.head + 1 == self.n { 0 } else { self.head + 1 };
    }

    fn as_slice(&self) -> &[f32] {
        &self.values[self.head..self.head + self.n]
    }

    fn clear(&mut self) {
        self.head = 0;
        self.values.iter_mut().for_each(|v| *v = 0.0);
    }
}

/// The mean slope of the newest of the last `length + 1` values: bar
/// `length` of the library's velocity with smooth 1 over them, which is
/// neither smoothed nor scaled.
#[derive(Debug, Clone)]
struct NewestSlope {
    length: i32,
    values: Window,
    out: Vec<f32>,
}

impl NewestSlope {
    fn new(length: i32) -> Self {
        let n = length as usize + 1;
        NewestSlope { length, values: Window::new(n), out: vec![0.0; n] }
    }

    fn push(&mut self, v: f32) {
        self.values.push(v);
    }

    fn slope(&mut self) -> f32 {
        ffi::call(zarn_sys::Zarn_Avg_Vel, self.values.as_slice(), self.length, 1, &mut self.out);
        self.out[self.length as usize]
    }

    fn clear(&mut self) {
        self.values.clear();
    }
}

/// Counts the bars fed to a stream and says whether one takes part.
#[derive(Debug, Clone, Copy)]
struct GapGate {
    gaps: Gaps,
    fed: usize,
}

impl GapGate {
    /// Ok(true) when `x` takes part, Ok(false) for a gap skipped.
    fn admit(&mut self, x: f32, refuse: bool) -> Result<bool, Error> {
        let bar = self.fed;
        if self.gaps != Gaps::Propagate && x.is_nan() {
            if refuse && self.gaps == Gaps::Error {
                return Err(Error::Gap(bar));
            }
            self.fed += 1;
            return Ok(false);
        }
        self.fed += 1;
        Ok(true)
    }
}

/// Every NaN the library writes is this one; so are the streams' own.
fn canonical(v: f32) -> f32 {
    if v.is_nan() {
        f32::from_bits(0x7FC0_0000)
    } else {
        v
    }
}

/// Average velocity one bar at a time: [`update`](Self::update) returns
/// what [`avg_vel`](crate::avg_vel) gives for that bar of the whole series
/// fed so far, with the same bits (`f32::NAN` before bar `length`). Each
/// bar takes O(`length`) time; the stream holds O(`length`) floats.
///
/// ```
/// let closes = [0.0, 1.0, 4.0, 9.0, 16.0, 25.0];
/// let batch = zarn::avg_vel(&closes, 1, 1)?;
/// let mut stream = zarn::VelocityStream::new(1, 1)?;
/// for (&close, &expected) in closes.iter().zip(&batch) {
///     assert_eq!(stream.update(close).to_bits(), expected.to_bits());
/// }
/// # Ok::<(), zarn::Error>(())
/// ```
#[derive(Debug, Clone)]
pub struct VelocityStream {
    length: i32,
    smooth: i32,
    alpha: f32,
    seed: Seed,
    slope: NewestSlope,
    gate: GapGate,
    /// Bars taken, counted up to `length + 1` only.
    seen: usize,
    /// The smoothed, unscaled velocity of the last bar taken.
    e: f32,
}

impl VelocityStream {
    /// A stream over no bars yet; `length` and `smooth` are checked as by
    /// [`Velocity::new`](crate::Velocity::new). Gaps are skipped.
    ///
    /// ```
    /// assert!(zarn::VelocityStream::new(10, 3).is_ok());
    /// assert_eq!(zarn::VelocityStream::new(0, 3).unwrap_err(), zarn::Error::Length(0));
    /// ```
    pub fn new(length: i32, smooth: i32) -> Result<Self, Error> {
        let length = check_length(length)?;
        let smooth = check_smooth(smooth)?;
        // 2 / (smooth + 1) with the sum rounded to f32 first, as the library does.
        let alpha = 2.0f32 / (smooth as f32 + 1.0f32);
        Ok(VelocityStream {
            length,
            smooth,
            alpha,
            seed: Seed::Value,
            slope: NewestSlope::new(length),
            gate: GapGate { gaps: Gaps::Skip, fed: 0 },
            seen: 0,
            e: 0.0,
        })
    }

    /// The same stream with another gap policy: with [`Gaps::Skip`] (the
    /// default) a NaN bar returns `f32::NAN` and changes nothing; with
    /// [`Gaps::Propagate`] it is fed on; with [`Gaps::Error`]
    /// [`try_update`](Self::try_update) refuses it (and `update` skips it).
    ///
    /// ```
    /// let mut s = zarn::VelocityStream::new(1, 1)?.gaps(zarn::Gaps::Error);
    /// s.try_update(1.0)?;
    /// assert_eq!(s.try_update(f32::NAN), Err(zarn::Error::Gap(1)));
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn gaps(mut self, gaps: Gaps) -> Self {
        self.gate.gaps = gaps;
        self
    }

    /// The same stream with another seed, as [`Velocity::seed`](crate::Velocity::seed).
    ///
    /// ```
    /// let mut s = zarn::VelocityStream::new(1, 1)?.seed(zarn::Seed::Empty);
    /// s.update(0.0);
    /// assert!(s.update(1.0).is_nan());
    /// assert_eq!(s.update(4.0), 600.0);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn seed(mut self, seed: Seed) -> Self {
        self.seed = seed;
        self
    }

    /// Feeds one bar and returns its velocity, `f32::NAN` when it has none.
    ///
    /// ```
    /// let mut s = zarn::VelocityStream::new(1, 1)?;
    /// assert!(s.update(0.0).is_nan());
    /// assert_eq!(s.update(1.0), 1.0);
    /// assert_eq!(s.update(4.0), 600.0);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn update(&mut self, x: f32) -> f32 {
        match self.gate.admit(x, false) {
            Ok(true) => self.take(x),
            _ => f32::NAN,
        }
    }

    /// [`update`](Self::update), but with [`Gaps::Error`] a NaN bar is an
    /// error naming its index among the bars fed (the stream is unchanged).
    ///
    /// ```
    /// let mut s = zarn::VelocityStream::new(1, 1)?.gaps(zarn::Gaps::Error);
    /// assert!(s.try_update(0.0)?.is_nan());
    /// assert_eq!(s.try_update(1.0)?, 1.0);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn try_update(&mut self, x: f32) -> Result<f32, Error> {
        Ok(if self.gate.admit(x, true)? { self.take(x) } else { f32::NAN })
    }

    fn take(&mut self, x: f32) -> f32 {
        self.slope.push(x);
        let length = self.length as usize;
        if self.seen < length {
            self.seen += 1;
            return f32::NAN;
        }
        let slope = self.slope.slope();
        if self.seen == length {
            self.seen += 1;
            self.e = slope;
            // The seed, neither smoothed nor scaled.
            return if self.seed == Seed::Empty { f32::NAN } else { self.e };
        }
        // Rust never fuses a product into the sum it feeds: each step is
        // rounded to f32, in the library's order.
        let t1 = slope * self.alpha;
        let t2 = 1.0f32 - self.alpha;
        let t3 = t2 * self.e;
        self.e = t1 + t3;
        let hundred_e = 100.0f32 * self.e;
        let per_length = hundred_e / self.length as f32;
        canonical(per_length * 2.0f32)
    }

    /// The smoothed, unscaled velocity of the last bar (from bar `length`
    /// on; 0 before).
    ///
    /// ```
    /// let mut s = zarn::VelocityStream::new(1, 1)?;
    /// s.update(0.0);
    /// s.update(1.0);
    /// s.update(4.0);
    /// assert_eq!(s.smoothed(), 3.0); // 600 = 3 * 100 / 1 * 2
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn smoothed(&self) -> f32 {
        self.e
    }

    /// Back to the state of a new stream with the same settings.
    ///
    /// ```
    /// let mut s = zarn::VelocityStream::new(1, 1)?;
    /// s.update(5.0);
    /// s.reset();
    /// assert!(s.update(0.0).is_nan());
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn reset(&mut self) {
        self.slope.clear();
        self.gate.fed = 0;
        self.seen = 0;
        self.e = 0.0;
    }

    /// The look-back length.
    ///
    /// ```
    /// assert_eq!(zarn::VelocityStream::new(10, 3)?.length(), 10);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn length(&self) -> i32 {
        self.length
    }

    /// The smoothing length.
    ///
    /// ```
    /// assert_eq!(zarn::VelocityStream::new(10, 3)?.smooth(), 3);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn smooth(&self) -> i32 {
        self.smooth
    }
}

/// Average acceleration one bar at a time: [`update`](Self::update)
/// returns what [`avg_acc`](crate::avg_acc) gives for that bar of the whole
/// series fed so far, with the same bits (`f32::NAN` up to bar
/// `2 * length`). Each bar takes O(`length`) time.
///
/// ```
/// let closes = [0.0, 1.0, 4.0, 9.0, 16.0, 25.0];
/// let batch = zarn::avg_acc(&closes, 1, 1)?;
/// let mut stream = zarn::AccelerationStream::new(1, 1)?;
/// let streamed: Vec<f32> = closes.iter().map(|&c| stream.update(c)).collect();
/// assert_eq!(streamed[3..], batch[3..]);
/// # Ok::<(), zarn::Error>(())
/// ```
#[derive(Debug, Clone)]
pub struct AccelerationStream {
    velocity: VelocityStream,
    velocity_slope: NewestSlope,
    gate: GapGate,
    /// Bars taken, counted up to `2 * length + 1` only.
    seen: usize,
}

impl AccelerationStream {
    /// A stream over no bars yet; `length` and `smooth` are checked as by
    /// [`Acceleration::new`](crate::Acceleration::new). Gaps are skipped.
    ///
    /// ```
    /// assert_eq!(zarn::AccelerationStream::new(5, -2).unwrap_err(), zarn::Error::Smooth(-2));
    /// ```
    pub fn new(length: i32, smooth: i32) -> Result<Self, Error> {
        let velocity = VelocityStream::new(length, smooth)?.gaps(Gaps::Propagate);
        Ok(AccelerationStream {
            velocity,
            velocity_slope: NewestSlope::new(length),
            gate: GapGate { gaps: Gaps::Skip, fed: 0 },
            seen: 0,
        })
    }

    /// The same stream with another gap policy, as
    /// [`VelocityStream::gaps`].
    ///
    /// ```
    /// let mut s = zarn::AccelerationStream::new(1, 1)?.gaps(zarn::Gaps::Propagate);
    /// for x in [0.0, 1.0, f32::NAN, 9.0, 16.0] {
    ///     s.update(x);
    /// }
    /// assert!(s.update(25.0).is_nan());
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn gaps(mut self, gaps: Gaps) -> Self {
        self.gate.gaps = gaps;
        self
    }

    /// Feeds one bar and returns its acceleration, `f32::NAN` when it has
    /// none.
    ///
    /// ```
    /// let mut s = zarn::AccelerationStream::new(1, 1)?;
    /// let out: Vec<f32> = [0.0, 1.0, 4.0, 9.0].iter().map(|&x| s.update(x)).collect();
    /// assert_eq!(out[3], 200.0);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn update(&mut self, x: f32) -> f32 {
        match self.gate.admit(x, false) {
            Ok(true) => self.take(x),
            _ => f32::NAN,
        }
    }

    /// [`update`](Self::update), but with [`Gaps::Error`] a NaN bar is an
    /// error naming its index among the bars fed (the stream is unchanged).
    ///
    /// ```
    /// let mut s = zarn::AccelerationStream::new(1, 1)?.gaps(zarn::Gaps::Error);
    /// assert_eq!(s.try_update(f32::NAN), Err(zarn::Error::Gap(0)));
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn try_update(&mut self, x: f32) -> Result<f32, Error> {
        Ok(if self.gate.admit(x, true)? { self.take(x) } else { f32::NAN })
    }

    fn take(&mut self, x: f32) -> f32 {
        self.velocity.update(x);
        let length = self.velocity.length as usize;
        if self.seen < length {
            self.seen += 1;
            return f32::NAN;
        }
        // From bar `length`, the seed, on.
        self.velocity_slope.push(self.velocity.smoothed());
        if self.seen <= 2 * length {
            self.seen += 1;
            return f32::NAN;
        }
        canonical(100.0f32 * self.velocity_slope.slope())
    }

    /// Back to the state of a new stream with the same settings.
    ///
    /// ```
    /// let mut s = zarn::AccelerationStream::new(1, 1)?;
    /// s.update(3.0);
    /// s.reset();
    /// assert_eq!(s.length(), 1);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn reset(&mut self) {
        self.velocity.reset();
        self.velocity_slope.clear();
        self.gate.fed = 0;
        self.seen = 0;
    }

    /// The look-back length.
    ///
    /// ```
    /// assert_eq!(zarn::AccelerationStream::new(10, 3)?.length(), 10);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn length(&self) -> i32 {
        self.velocity.length
    }

    /// The smoothing length.
    ///
    /// ```
    /// assert_eq!(zarn::AccelerationStream::new(10, 3)?.smooth(), 3);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn smooth(&self) -> i32 {
        self.velocity.smooth
    }
}
