use crate::ffi::{self, Function};
use crate::{Error, Gaps, Seed, EMPTY_VALUE, MAX_LENGTH};

pub(crate) fn check_length(length: i32) -> Result<i32, Error> {
    if (1..=MAX_LENGTH).contains(&length) {
        Ok(length)
    } else {
        Err(Error::Length(length))
    }
}

pub(crate) fn check_smooth(smooth: i32) -> Result<i32, Error> {
    if smooth >= 1 {
        Ok(smooth)
    } else {
        Err(Error::Smooth(smooth))
    }
}

fn check_bars(bars: usize) -> Result<(), Error> {
    if bars > i32::MAX as usize {
        Err(Error::TooManyBars(bars))
    } else {
        Ok(())
    }
}

fn check_output(input: usize, output: usize) -> Result<(), Error> {
    if input == output {
        Ok(())
    } else {
        Err(Error::OutputLength { input, output })
    }
}

/// One of the two functions with checked arguments.
#[derive(Debug, Clone, Copy)]
struct Call {
    function: Function,
    length: i32,
    smooth: i32,
    gaps: Gaps,
    /// The first bar with a value, in the series the library sees.
    first: usize,
}

impl Call {
    /// The first gap the policy acts on, or an error for it.
    fn gaps_in(&self, input: &[f32]) -> Result<bool, Error> {
        if self.gaps == Gaps::Propagate {
            return Ok(false);
        }
        match input.iter().position(|v| v.is_nan()) {
            None => Ok(false),
            Some(bar) if self.gaps == Gaps::Error => Err(Error::Gap(bar)),
            Some(_) => Ok(true),
        }
    }

    /// Bars before the first with a value get `fill`, by position: a
    /// computed value may equal the marker.
    fn mark(&self, output: &mut [f32], fill: f32) {
        let end = self.first.min(output.len());
        output[..end].iter_mut().for_each(|v| *v = fill);
    }

    /// The series without its gaps, computed, with `fill` on its bars
    /// without a value.
    fn compact(&self, input: &[f32], fill: f32) -> Vec<f32> {
        let kept: Vec<f32> = input.iter().copied().filter(|v| !v.is_nan()).collect();
        let mut result = vec![0.0; kept.len()];
        ffi::call(self.function, &kept, self.length, self.smooth, &mut result);
        self.mark(&mut result, fill);
        result
    }

    fn write(&self, input: &[f32], output: &mut [f32], fill: f32) -> Result<(), Error> {
        check_bars(input.len())?;
        check_output(input.len(), output.len())?;
        if self.gaps_in(input)? {
            let mut result = self.compact(input, fill).into_iter();
            for (out, &x) in output.iter_mut().zip(input) {
                *out = if x.is_nan() { fill } else { result.next().unwrap_or(fill) };
            }
        } else {
            ffi::call(self.function, input, self.length, self.smooth, output);
            self.mark(output, fill);
        }
        Ok(())
    }

    fn vec(&self, input: &[f32]) -> Result<Vec<f32>, Error> {
        let mut output = vec![0.0; input.len()];
        self.write(input, &mut output, f32::NAN)?;
        Ok(output)
    }

    fn in_place(&self, values: &mut [f32], fill: f32) -> Result<(), Error> {
        check_bars(values.len())?;
        if self.gaps_in(values)? {
            let mut result = self.compact(values, fill).into_iter();
            for v in values.iter_mut() {
                *v = if v.is_nan() { fill } else { result.next().unwrap_or(fill) };
            }
        } else {
            ffi::acc_in_place(values, self.length, self.smooth);
            self.mark(values, fill);
        }
        Ok(())
    }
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
    /// Checks `length` (1 ..= [`MAX_LENGTH`]) and `smooth` (1 ..= `i32::MAX`).
    ///
    /// ```
    /// assert!(zarn::Velocity::new(10, 3).is_ok());
    /// assert_eq!(zarn::Velocity::new(10, 0), Err(zarn::Error::Smooth(0)));
    /// ```
    pub fn new(length: i32, smooth: i32) -> Result<Self, Error> {
        Ok(Velocity {
            length: check_length(length)?,
            smooth: check_smooth(smooth)?,
            gaps: Gaps::default(),
            seed: Seed::default(),
        })
    }

    /// The same with another gap policy.
    ///
    /// ```
    /// let velocity = zarn::Velocity::new(2, 2)?.gaps(zarn::Gaps::Error);
    /// assert_eq!(velocity.compute(&[1.0, f32::NAN]), Err(zarn::Error::Gap(1)));
    /// # Ok::<(), zarn::Error>(())
    /// ```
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

    fn call(&self) -> Call {
        Call {
            function: zarn_sys::Zarn_Avg_Vel,
            length: self.length,
            smooth: self.smooth,
            gaps: self.gaps,
            first: self.first_index(),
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
    pub fn compute(&self, input: &[f32]) -> Result<Vec<f32>, Error> {
        self.call().vec(input)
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
        self.call().write(input, output, EMPTY_VALUE)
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
    /// Checks `length` (1 ..= [`MAX_LENGTH`]) and `smooth` (1 ..= `i32::MAX`).
    ///
    /// ```
    /// assert_eq!(zarn::Acceleration::new(-1, 3), Err(zarn::Error::Length(-1)));
    /// ```
    pub fn new(length: i32, smooth: i32) -> Result<Self, Error> {
        Ok(Acceleration { length: check_length(length)?, smooth: check_smooth(smooth)?, gaps: Gaps::default() })
    }

    /// The same with another gap policy.
    ///
    /// ```
    /// let a = zarn::Acceleration::new(1, 1)?.gaps(zarn::Gaps::Propagate);
    /// let out = a.compute(&[0.0, 1.0, 4.0, f32::NAN, 16.0, 25.0])?;
    /// assert!(out.iter().all(|v| v.is_nan())); // a NaN fed on spoils every later bar
    /// # Ok::<(), zarn::Error>(())
    /// ```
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

    fn call(&self) -> Call {
        Call {
            function: zarn_sys::Zarn_Avg_Acc,
            length: self.length,
            smooth: self.smooth,
            gaps: self.gaps,
            first: self.first_index(),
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
    pub fn compute(&self, input: &[f32]) -> Result<Vec<f32>, Error> {
        self.call().vec(input)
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
        self.call().write(input, output, EMPTY_VALUE)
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
        self.call().in_place(values, EMPTY_VALUE)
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
