use crate::ffi::{self, Settings};
use crate::{Error, Gaps, Seed, EMPTY_VALUE};

impl Gaps {
    pub(crate) fn engine(self) -> i32 {
        match self {
            Gaps::Skip => zarn_sys::ZARN_GAPS_SKIP,
            Gaps::Propagate => zarn_sys::ZARN_GAPS_PROPAGATE,
            Gaps::Error => zarn_sys::ZARN_GAPS_ERROR,
        }
    }
}

impl Seed {
    pub(crate) fn engine(self) -> i32 {
        match self {
            Seed::Value => zarn_sys::ZARN_SEED_VALUE,
            Seed::Empty => zarn_sys::ZARN_SEED_EMPTY,
        }
    }
}

/// The settings of a call, checked by the engine.
pub(crate) fn settings(kind: i32, length: i32, smooth: i32) -> Result<Settings, Error> {
    let s = Settings { kind, length, smooth, ..Settings::default() };
    ffi::check_settings(&s)?;
    Ok(s)
}

fn check_output(input: usize, output: usize) -> Result<(), Error> {
    if input == output {
        Ok(())
    } else {
        Err(Error::OutputLength { input, output })
    }
}

/// The raw output (the marker on bars without a value) into `output`.
fn into(s: Settings, input: &[f32], output: &mut [f32]) -> Result<(), Error> {
    check_output(input.len(), output.len())?;
    ffi::batch(&Settings { empty: EMPTY_VALUE, ..s }, input, output)
}

/// Average velocity with its settings: the look-back `length`, the
/// smoothing length `smooth`, the gap policy and the seed bar.
///
/// [`avg_vel`] and [`avg_vel_into`] are this with the defaults
/// ([`Gaps::Skip`], [`Seed::Value`]).
///
/// ```
/// use zarn::{Gaps, Seed, Velocity};
///
/// let velocity = Velocity::new(1, 1)?.gaps(Gaps::Propagate).seed(Seed::Empty);
/// let v = velocity.compute(&[0.0, 1.0, 4.0, 9.0])?;
/// assert!(v[0].is_nan() && v[1].is_nan()); // the seed bar has no value either
/// assert_eq!(v[2..], [600.0, 1000.0]);
/// # Ok::<(), zarn::Error>(())
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct Velocity {
    length: i32,
    smooth: i32,
    gaps: Gaps,
    seed: Seed,
}

impl Velocity {
    /// Checks `length` (1 ..= [`MAX_LENGTH`](crate::MAX_LENGTH)) and `smooth` (1 ..= `i32::MAX`), as the engine does.
    ///
    /// ```
    /// assert!(zarn::Velocity::new(10, 3).is_ok());
    /// assert_eq!(zarn::Velocity::new(10, 0), Err(zarn::Error::Smooth(0)));
    /// ```
    #[must_use = "the settings are checked here; use them with compute"]
    pub fn new(length: i32, smooth: i32) -> Result<Self, Error> {
        settings(zarn_sys::ZARN_VELOCITY, length, smooth)?;
        Ok(Velocity { length, smooth, gaps: Gaps::default(), seed: Seed::default() })
    }

    /// The same with another gap policy.
    ///
    /// ```
    /// let velocity = zarn::Velocity::new(2, 2)?.gaps(zarn::Gaps::Error);
    /// assert_eq!(velocity.compute(&[1.0, f32::NAN]), Err(zarn::Error::Gap(1)));
    /// # Ok::<(), zarn::Error>(())
    /// ```
    #[must_use = "gaps returns a new Velocity; this one keeps its policy"]
    pub fn gaps(self, gaps: Gaps) -> Self {
        Velocity { gaps, ..self }
    }

    /// The same with another seed: [`Seed::Empty`] leaves bar `length`, the
    /// unsmoothed, unscaled seed of the smoothing, without a value.
    ///
    /// ```
    /// let v = zarn::Velocity::new(1, 1)?.seed(zarn::Seed::Empty).compute(&[0.0, 1.0, 4.0])?;
    /// assert!(v[1].is_nan());
    /// assert_eq!(v[2], 600.0);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    #[must_use = "seed returns a new Velocity; this one keeps its seed"]
    pub fn seed(self, seed: Seed) -> Self {
        Velocity { seed, ..self }
    }

    /// The first bar that gets a value (without gaps): `length`, or
    /// `length + 1` with [`Seed::Empty`].
    ///
    /// ```
    /// assert_eq!(zarn::Velocity::new(10, 3)?.first_index(), 10);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn first_index(&self) -> usize {
        self.length as usize + usize::from(self.seed == Seed::Empty)
    }

    fn settings(&self) -> Settings {
        Settings {
            kind: zarn_sys::ZARN_VELOCITY,
            length: self.length,
            smooth: self.smooth,
            gaps: self.gaps.engine(),
            seed: self.seed.engine(),
            empty: f32::NAN,
        }
    }

    /// The velocity of every bar of `input` (oldest first), `f32::NAN` for
    /// bars without a value.
    ///
    /// ```
    /// let v = zarn::Velocity::new(1, 1)?.compute(&[0.0, 1.0, 4.0])?;
    /// assert!(v[0].is_nan());
    /// assert_eq!(v[1..], [1.0, 600.0]);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    #[must_use = "compute returns the velocity and changes nothing"]
    pub fn compute(&self, input: &[f32]) -> Result<Vec<f32>, Error> {
        ffi::batch_vec(&self.settings(), input)
    }

    /// [`compute`](Self::compute) over binary64 prices, each rounded once
    /// to `f32` (as `x as f32` does).
    ///
    /// ```
    /// let v = zarn::Velocity::new(1, 1)?.compute_f64(&[0.0, 1.0, 4.0])?;
    /// assert_eq!(v[1..], [1.0, 600.0]);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    #[must_use = "compute_f64 returns the velocity and changes nothing"]
    pub fn compute_f64(&self, input: &[f64]) -> Result<Vec<f32>, Error> {
        ffi::batch_f64_vec(&self.settings(), input)
    }

    /// [`compute`](Self::compute) over the prices an iterator gives, oldest
    /// first.
    ///
    /// ```
    /// let closes = vec![0.0f32, 1.0, 4.0, 9.0];
    /// let v = zarn::Velocity::new(1, 1)?.compute_iter(closes.iter().map(|c| c * 2.0))?;
    /// assert_eq!(v[1..], [2.0, 1200.0, 2000.0]);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    #[must_use = "compute_iter returns the velocity"]
    pub fn compute_iter(&self, input: impl IntoIterator<Item = f32>) -> Result<Vec<f32>, Error> {
        self.compute(&input.into_iter().collect::<Vec<f32>>())
    }

    /// The library's raw output into `output` (as long as `input`):
    /// [`EMPTY_VALUE`] on bars without a value. On an error nothing is
    /// written.
    ///
    /// ```
    /// let mut out = [0.0; 3];
    /// zarn::Velocity::new(1, 1)?.compute_into(&[0.0, 1.0, 4.0], &mut out)?;
    /// assert_eq!(out, [zarn::EMPTY_VALUE, 1.0, 600.0]);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn compute_into(&self, input: &[f32], output: &mut [f32]) -> Result<(), Error> {
        into(self.settings(), input, output)
    }

    /// The velocity and the acceleration with these settings in one pass
    /// (the velocity is computed once), as [`compute`](Self::compute) and
    /// [`Acceleration::compute`] give them.
    ///
    /// ```
    /// let (v, a) = zarn::Velocity::new(1, 1)?.compute_with_acceleration(&[0.0, 1.0, 4.0, 9.0])?;
    /// assert_eq!((v[3], a[3]), (1000.0, 200.0));
    /// # Ok::<(), zarn::Error>(())
    /// ```
    #[must_use = "compute_with_acceleration returns both series"]
    pub fn compute_with_acceleration(&self, input: &[f32]) -> Result<(Vec<f32>, Vec<f32>), Error> {
        ffi::batch_vel_acc_vec(&self.settings(), input)
    }
}

/// Average acceleration with its settings: the look-back `length`, the
/// smoothing length `smooth` and the gap policy.
///
/// [`avg_acc`], [`avg_acc_into`] and [`avg_acc_in_place`] are this with
/// [`Gaps::Skip`].
///
/// ```
/// let a = zarn::Acceleration::new(1, 1)?.compute(&[0.0, 1.0, 4.0, 9.0, 16.0])?;
/// assert!(a[..3].iter().all(|v| v.is_nan()));
/// assert_eq!(a[3..], [200.0, 200.0]);
/// # Ok::<(), zarn::Error>(())
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct Acceleration {
    length: i32,
    smooth: i32,
    gaps: Gaps,
}

impl Acceleration {
    /// Checks `length` (1 ..= [`MAX_LENGTH`](crate::MAX_LENGTH)) and `smooth` (1 ..= `i32::MAX`), as the engine does.
    ///
    /// ```
    /// assert_eq!(zarn::Acceleration::new(-1, 3), Err(zarn::Error::Length(-1)));
    /// ```
    #[must_use = "the settings are checked here; use them with compute"]
    pub fn new(length: i32, smooth: i32) -> Result<Self, Error> {
        settings(zarn_sys::ZARN_ACCELERATION, length, smooth)?;
        Ok(Acceleration { length, smooth, gaps: Gaps::default() })
    }

    /// The same with another gap policy.
    ///
    /// ```
    /// let a = zarn::Acceleration::new(1, 1)?.gaps(zarn::Gaps::Propagate);
    /// let out = a.compute(&[0.0, 1.0, 4.0, f32::NAN, 16.0, 25.0])?;
    /// assert!(out.iter().all(|v| v.is_nan())); // a NaN fed on spoils every later bar
    /// # Ok::<(), zarn::Error>(())
    /// ```
    #[must_use = "gaps returns a new Acceleration; this one keeps its policy"]
    pub fn gaps(self, gaps: Gaps) -> Self {
        Acceleration { gaps, ..self }
    }

    /// The first bar that gets a value (without gaps): `2 * length + 1`.
    ///
    /// ```
    /// assert_eq!(zarn::Acceleration::new(10, 3)?.first_index(), 21);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn first_index(&self) -> usize {
        2 * self.length as usize + 1
    }

    fn settings(&self) -> Settings {
        Settings {
            kind: zarn_sys::ZARN_ACCELERATION,
            length: self.length,
            smooth: self.smooth,
            gaps: self.gaps.engine(),
            ..Settings::default()
        }
    }

    /// The acceleration of every bar of `input`, `f32::NAN` for bars
    /// without a value.
    ///
    /// ```
    /// let a = zarn::Acceleration::new(1, 1)?.compute(&[0.0, 1.0, 4.0, 9.0])?;
    /// assert_eq!(a[3], 200.0);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    #[must_use = "compute returns the acceleration and changes nothing"]
    pub fn compute(&self, input: &[f32]) -> Result<Vec<f32>, Error> {
        ffi::batch_vec(&self.settings(), input)
    }

    /// [`compute`](Self::compute) over binary64 prices, each rounded once
    /// to `f32`.
    ///
    /// ```
    /// let a = zarn::Acceleration::new(1, 1)?.compute_f64(&[0.0, 1.0, 4.0, 9.0])?;
    /// assert_eq!(a[3], 200.0);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    #[must_use = "compute_f64 returns the acceleration and changes nothing"]
    pub fn compute_f64(&self, input: &[f64]) -> Result<Vec<f32>, Error> {
        ffi::batch_f64_vec(&self.settings(), input)
    }

    /// [`compute`](Self::compute) over the prices an iterator gives.
    ///
    /// ```
    /// let a = zarn::Acceleration::new(1, 1)?.compute_iter([0.0, 1.0, 4.0, 9.0])?;
    /// assert_eq!(a[3], 200.0);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    #[must_use = "compute_iter returns the acceleration"]
    pub fn compute_iter(&self, input: impl IntoIterator<Item = f32>) -> Result<Vec<f32>, Error> {
        self.compute(&input.into_iter().collect::<Vec<f32>>())
    }

    /// The library's raw output into `output` (as long as `input`):
    /// [`EMPTY_VALUE`] on bars without a value. On an error nothing is
    /// written.
    ///
    /// ```
    /// let mut out = [0.0; 4];
    /// zarn::Acceleration::new(1, 1)?.compute_into(&[0.0, 1.0, 4.0, 9.0], &mut out)?;
    /// assert_eq!(out, [zarn::EMPTY_VALUE, zarn::EMPTY_VALUE, zarn::EMPTY_VALUE, 200.0]);
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn compute_into(&self, input: &[f32], output: &mut [f32]) -> Result<(), Error> {
        into(self.settings(), input, output)
    }

    /// The library's raw output written over `values`, with no second
    /// array: [`EMPTY_VALUE`] on bars without a value. On an error `values`
    /// is left as it was.
    ///
    /// ```
    /// let mut values = [0.0, 1.0, 4.0, 9.0, 16.0];
    /// zarn::Acceleration::new(1, 1)?.compute_in_place(&mut values)?;
    /// assert_eq!(values[3..], [200.0, 200.0]);
    /// assert!(values[..3].iter().all(|&v| zarn::is_empty(v)));
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn compute_in_place(&self, values: &mut [f32]) -> Result<(), Error> {
        ffi::batch_in_place(&Settings { empty: EMPTY_VALUE, ..self.settings() }, values)
    }
}

/// Average velocity of `input` (oldest bar first), gaps skipped:
/// `f32::NAN` on bars without a value.
///
/// ```
/// let v = zarn::avg_vel(&[0.0, 1.0, 4.0, 9.0, 16.0, 25.0], 1, 1)?;
/// assert!(v[0].is_nan());
/// assert_eq!(v[1..], [1.0, 600.0, 1000.0, 1400.0, 1800.0]);
/// # Ok::<(), zarn::Error>(())
/// ```
pub fn avg_vel(input: &[f32], length: i32, smooth: i32) -> Result<Vec<f32>, Error> {
    Velocity::new(length, smooth)?.compute(input)
}

/// Average acceleration of `input`, gaps skipped: `f32::NAN` on bars
/// without a value.
///
/// ```
/// let a = zarn::avg_acc(&[0.0, 1.0, 4.0, 9.0, 16.0, 25.0], 1, 1)?;
/// assert!(a[..3].iter().all(|v| v.is_nan()));
/// assert_eq!(a[3..], [200.0, 200.0, 200.0]);
/// # Ok::<(), zarn::Error>(())
/// ```
pub fn avg_acc(input: &[f32], length: i32, smooth: i32) -> Result<Vec<f32>, Error> {
    Acceleration::new(length, smooth)?.compute(input)
}

/// Average velocity into `output`, as the library writes it:
/// [`EMPTY_VALUE`] on bars without a value; gaps skipped.
///
/// ```
/// let mut out = vec![0.0; 3];
/// zarn::avg_vel_into(&[0.0, 1.0, 4.0], &mut out, 1, 1)?;
/// assert_eq!(out, [zarn::EMPTY_VALUE, 1.0, 600.0]);
/// # Ok::<(), zarn::Error>(())
/// ```
pub fn avg_vel_into(input: &[f32], output: &mut [f32], length: i32, smooth: i32) -> Result<(), Error> {
    Velocity::new(length, smooth)?.compute_into(input, output)
}

/// Average acceleration into `output`, as the library writes it:
/// [`EMPTY_VALUE`] on bars without a value; gaps skipped.
///
/// ```
/// let mut out = vec![0.0; 4];
/// zarn::avg_acc_into(&[0.0, 1.0, 4.0, 9.0], &mut out, 1, 1)?;
/// assert_eq!(out[3], 200.0);
/// # Ok::<(), zarn::Error>(())
/// ```
pub fn avg_acc_into(input: &[f32], output: &mut [f32], length: i32, smooth: i32) -> Result<(), Error> {
    Acceleration::new(length, smooth)?.compute_into(input, output)
}

/// Average acceleration written over `values`, as the library writes it:
/// [`EMPTY_VALUE`] on bars without a value; gaps skipped.
///
/// ```
/// let mut values = vec![0.0, 1.0, 4.0, 9.0];
/// zarn::avg_acc_in_place(&mut values, 1, 1)?;
/// assert_eq!(values[3], 200.0);
/// # Ok::<(), zarn::Error>(())
/// ```
pub fn avg_acc_in_place(values: &mut [f32], length: i32, smooth: i32) -> Result<(), Error> {
    Acceleration::new(length, smooth)?.compute_in_place(values)
}

/// Average velocity and average acceleration of `input` in one pass, gaps
/// skipped: `f32::NAN` on bars without a value.
///
/// ```
/// let closes = [0.0, 1.0, 4.0, 9.0, 16.0];
/// let (v, a) = zarn::avg_vel_acc(&closes, 1, 1)?;
/// assert_eq!(v[1..], zarn::avg_vel(&closes, 1, 1)?[1..]);
/// assert_eq!(a[3..], [200.0, 200.0]);
/// # Ok::<(), zarn::Error>(())
/// ```
pub fn avg_vel_acc(input: &[f32], length: i32, smooth: i32) -> Result<(Vec<f32>, Vec<f32>), Error> {
    Velocity::new(length, smooth)?.compute_with_acceleration(input)
}
