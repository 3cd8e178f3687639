//! Average velocity and average acceleration of a price series, computed by
//! the zarn library: bit for bit the same results on every platform.
//!
//! Series are `f32` slices (or `f64` ones, or iterators), oldest bar
//! first. The batch functions return one value per bar, `f32::NAN` on bars
//! without a value (the first `length` bars of the velocity,
//! `2 * length + 1` of the acceleration, and gaps); the `_into` and
//! `_in_place` forms write the library's raw output, with [`EMPTY_VALUE`]
//! on those bars. The streams, the library's engine behind a safe handle,
//! give the same bits one bar at a time (`None` where a bar has no value),
//! preview a forming bar, and save their state as bytes that every binding
//! loads.
//!
//! ```
//! use zarn::IndicatorsExt;
//!
//! let closes = [0.0f32, 1.0, 4.0, 9.0, 16.0, 25.0];
//! let velocity = zarn::avg_vel(&closes, 1, 1)?;
//! assert_eq!(velocity[1..], [1.0, 600.0, 1000.0, 1400.0, 1800.0]);
//!
//! let mut stream = zarn::AccelerationStream::new(1, 1)?;
//! let last = closes.iter().map(|&c| stream.update(c)).last();
//! assert_eq!(last, Some(Some(200.0)));
//! assert_eq!(closes.iter().copied().avg_acc(1, 1)?.last(), Some(Some(200.0)));
//! # Ok::<(), zarn::Error>(())
//! ```
//!
//! # Gaps
//! A NaN input bar is a gap; [`Gaps`] says what the calls do with it.
//!
//! # Errors
//! Arguments are checked (by the engine) before anything is computed; a
//! refused call returns an [`Error`] naming the argument and writes
//! nothing.
//!
//! # Threads
//! The batch calls and [`Velocity`]/[`Acceleration`] may be used from any
//! thread. A stream is [`Send`] but not [`Sync`]: it moves between threads,
//! and one thread uses it at a time (the compiler refuses sharing one).
#![deny(unsafe_code)]
#![warn(missing_docs)]

mod batch;
mod error;
mod ffi;
mod iter;
mod stream;

pub use batch::{
    avg_acc, avg_acc_in_place, avg_acc_into, avg_vel, avg_vel_acc, avg_vel_into, Acceleration, Velocity,
};
pub use error::Error;
pub use iter::{IndicatorsExt, Update, Updates};
pub use stream::{AccelerationStream, VelocityStream};

/// The library's version, as `include/zarn.h` states it.
///
/// ```
/// assert_eq!(zarn::VERSION.split('.').count(), 3);
/// ```
pub const VERSION: &str = env!("CARGO_PKG_VERSION");

/// The marker the raw output holds on bars without a value: 3.4e38 rounded
/// to `f32` (bits [`EMPTY_VALUE_BITS`]), not `f32::MAX`.
///
/// ```
/// let mut out = [0.0; 2];
/// zarn::avg_vel_into(&[1.0, 2.0], &mut out, 1, 1)?;
/// assert_eq!(out[0], zarn::EMPTY_VALUE);
/// assert_ne!(zarn::EMPTY_VALUE, f32::MAX);
/// # Ok::<(), zarn::Error>(())
/// ```
pub const EMPTY_VALUE: f32 = zarn_sys::EMPTY_VALUE;

/// The bit pattern of [`EMPTY_VALUE`].
///
/// ```
/// assert_eq!(zarn::EMPTY_VALUE.to_bits(), zarn::EMPTY_VALUE_BITS);
/// ```
pub const EMPTY_VALUE_BITS: u32 = zarn_sys::EMPTY_VALUE_BITS;

/// The longest look-back the library computes, 2^30 - 1.
///
/// ```
/// assert!(zarn::Velocity::new(zarn::MAX_LENGTH, 1).is_ok());
/// assert!(zarn::Velocity::new(zarn::MAX_LENGTH + 1, 1).is_err());
/// ```
pub const MAX_LENGTH: i32 = zarn_sys::ZARN_MAX_LENGTH;

/// Whether `v` is the marker [`EMPTY_VALUE`] (compared by value: a
/// computed bar could in principle equal it).
///
/// ```
/// assert!(zarn::is_empty(zarn::EMPTY_VALUE));
/// assert!(!zarn::is_empty(f32::NAN));
/// ```
pub fn is_empty(v: f32) -> bool {
    v == EMPTY_VALUE
}

/// Turns every [`EMPTY_VALUE`] of a raw output into `f32::NAN`.
///
/// ```
/// let mut values = [zarn::EMPTY_VALUE, 1.0];
/// zarn::empty_to_nan(&mut values);
/// assert!(values[0].is_nan() && values[1] == 1.0);
/// ```
pub fn empty_to_nan(values: &mut [f32]) {
    values.iter_mut().filter(|v| is_empty(**v)).for_each(|v| *v = f32::NAN);
}

/// What a call does with a gap, a NaN input bar. Without gaps all three
/// give the library's bits.
///
/// ```
/// use zarn::{Gaps, Velocity};
/// let closes = [1.0, 2.0, f32::NAN, 4.0];
/// let skipped = Velocity::new(1, 1)?.compute(&closes)?;
/// assert!(skipped[2].is_nan());
/// assert_eq!(skipped[3], 400.0); // 2, the slope from 2 to 4 over the bars with a value, * 100 * 2
/// assert!(Velocity::new(1, 1)?.gaps(Gaps::Propagate).compute(&closes)?[3].is_nan());
/// assert_eq!(Velocity::new(1, 1)?.gaps(Gaps::Error).compute(&closes), Err(zarn::Error::Gap(2)));
/// # Ok::<(), zarn::Error>(())
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash, Default)]
pub enum Gaps {
    /// Gap bars are left out: the indicator is computed over the remaining
    /// bars, each result goes back to its bar, and gap bars get no value.
    /// A stream returns `f32::NAN` for a gap and keeps its state.
    #[default]
    Skip,
    /// Gap bars are passed to the library as NaN (which turns every later
    /// value NaN).
    Propagate,
    /// A gap is an error, [`Error::Gap`], naming the first gap's bar.
    Error,
}

/// Whether bar `length` of the velocity, the seed of its smoothing (the
/// mean slope itself, neither smoothed nor scaled), gets a value.
///
/// ```
/// assert_eq!(zarn::Seed::default(), zarn::Seed::Value);
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash, Default)]
pub enum Seed {
    /// Bar `length` holds the seed, as the library writes it.
    #[default]
    Value,
    /// Bar `length` has no value; the first value is the first smoothed,
    /// scaled one.
    Empty,
}
