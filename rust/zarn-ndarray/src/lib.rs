//! zarn's average velocity and acceleration over [`ndarray`] arrays: every
//! lane along the axis given is one price series, oldest bar first, and
//! the result has the input's shape, bit for bit what
//! [`zarn::Velocity::compute`] and [`zarn::Acceleration::compute`] give
//! each lane (`f32::NAN` where a bar has no value).
//!
//! ```
//! use ndarray::{array, Axis};
//! use zarn_ndarray::ArrayExt;
//!
//! // Two tickers, one a column each.
//! let closes = array![[0.0f32, 10.0], [1.0, 10.0], [4.0, 11.0], [9.0, 13.0]];
//! let velocity = closes.avg_vel(Axis(0), 1, 1)?;
//! assert_eq!(velocity.column(0).to_vec()[1..], [1.0, 600.0, 1000.0]);
//! assert_eq!(velocity.column(1).to_vec()[1..], zarn::avg_vel(&[10.0, 10.0, 11.0, 13.0], 1, 1)?[1..]);
//!
//! // Other settings: zarn's own builders.
//! let strict = zarn::Velocity::new(1, 1)?.gaps(zarn::Gaps::Error);
//! assert!(closes.velocity(&strict, Axis(0)).is_ok());
//! # Ok::<(), zarn::Error>(())
//! ```
//!
//! Views of any layout are taken (a lane that is not contiguous is copied
//! once); prices may be `f32` or `f64` (each rounded once to `f32`, as
//! [`zarn::Velocity::compute_f64`] does). A refused call returns zarn's
//! [`Error`] for the first lane refused, and no array.
#![deny(unsafe_code)]
#![warn(missing_docs)]

use ndarray::{Array, ArrayBase, ArrayView1, Axis, Data, Dimension};
use zarn::{Acceleration, Error, Velocity};

mod sealed {
    pub trait Sealed {}
    impl Sealed for f32 {}
    impl Sealed for f64 {}
}

/// A price type the indicators take: `f32`, or `f64` rounded once to `f32`.
pub trait Price: sealed::Sealed + Copy {
    /// The velocity of one series.
    fn velocity(settings: &Velocity, prices: &[Self]) -> Result<Vec<f32>, Error>;
    /// The acceleration of one series.
    fn acceleration(settings: &Acceleration, prices: &[Self]) -> Result<Vec<f32>, Error>;
}

impl Price for f32 {
    fn velocity(settings: &Velocity, prices: &[f32]) -> Result<Vec<f32>, Error> {
        settings.compute(prices)
    }
    fn acceleration(settings: &Acceleration, prices: &[f32]) -> Result<Vec<f32>, Error> {
        settings.compute(prices)
    }
}

impl Price for f64 {
    fn velocity(settings: &Velocity, prices: &[f64]) -> Result<Vec<f32>, Error> {
        settings.compute_f64(prices)
    }
    fn acceleration(settings: &Acceleration, prices: &[f64]) -> Result<Vec<f32>, Error> {
        settings.compute_f64(prices)
    }
}

/// The indicators as methods of an array of prices. Each takes the axis
/// along which a lane is one series (`Axis(0)`: a column a series in a
/// 2-D array) and panics, as ndarray's own methods do, if the array has no
/// such axis.
pub trait ArrayExt<D: Dimension> {
    /// The average velocity of each lane, gaps skipped.
    fn avg_vel(&self, axis: Axis, length: i32, smooth: i32) -> Result<Array<f32, D>, Error>;
    /// The average acceleration of each lane, gaps skipped.
    fn avg_acc(&self, axis: Axis, length: i32, smooth: i32) -> Result<Array<f32, D>, Error>;
    /// The velocity of each lane with the settings given.
    fn velocity(&self, settings: &Velocity, axis: Axis) -> Result<Array<f32, D>, Error>;
    /// The acceleration of each lane with the settings given.
    fn acceleration(&self, settings: &Acceleration, axis: Axis) -> Result<Array<f32, D>, Error>;
}

impl<A: Price, S: Data<Elem = A>, D: Dimension> ArrayExt<D> for ArrayBase<S, D> {
    fn avg_vel(&self, axis: Axis, length: i32, smooth: i32) -> Result<Array<f32, D>, Error> {
        self.velocity(&Velocity::new(length, smooth)?, axis)
    }

    fn avg_acc(&self, axis: Axis, length: i32, smooth: i32) -> Result<Array<f32, D>, Error> {
        self.acceleration(&Acceleration::new(length, smooth)?, axis)
    }

    fn velocity(&self, settings: &Velocity, axis: Axis) -> Result<Array<f32, D>, Error> {
        per_lane(self, axis, |prices| A::velocity(settings, prices))
    }

    fn acceleration(&self, settings: &Acceleration, axis: Axis) -> Result<Array<f32, D>, Error> {
        per_lane(self, axis, |prices| A::acceleration(settings, prices))
    }
}

/// `series` over every lane of `input` along `axis`, into an array of its
/// shape; nothing is returned but the first error if a lane is refused.
fn per_lane<A, S, D, F>(input: &ArrayBase<S, D>, axis: Axis, series: F) -> Result<Array<f32, D>, Error>
where
    A: Copy,
    S: Data<Elem = A>,
    D: Dimension,
    F: Fn(&[A]) -> Result<Vec<f32>, Error>,
{
    assert!(axis.index() < input.ndim(), "axis {} of an array of {} dimensions", axis.index(), input.ndim());
    // One contiguous series: its result is the array, with no copy.
    if input.ndim() == 1 {
        if let Some(prices) = input.as_slice() {
            let values = series(prices)?;
            return Ok(Array::from_shape_vec(input.raw_dim(), values).expect("one value per price"));
        }
    }
    let mut out = Array::<f32, D>::zeros(input.raw_dim());
    let mut copy = Vec::new();
    for (lane, mut target) in input.lanes(axis).into_iter().zip(out.lanes_mut(axis)) {
        let values = match lane.as_slice() {
            Some(prices) => series(prices)?,
            None => {
                copy.clear();
                copy.extend(lane.iter().copied());
                series(&copy)?
            }
        };
        target.assign(&ArrayView1::from(&values[..]));
    }
    Ok(out)
}
