//! zarn's average velocity and acceleration over [`polars`] Series: a
//! Series of prices, oldest bar first, gives a `Float32` Series of the
//! same name and length, fit for `DataFrame::with_column`. The values are
//! bit for bit those of [`zarn::Velocity::compute`] and
//! [`zarn::Acceleration::compute`]; a bar without a value is null.
//!
//! ```
//! use polars::prelude::*;
//! use zarn_polars::SeriesExt;
//!
//! let mut frame = df!("close" => [0.0f64, 1.0, 4.0, 9.0, 16.0])?;
//! let velocity = frame.column("close")?.as_materialized_series().avg_vel(1, 1)?;
//! frame.with_column(velocity.with_name("velocity".into()).into_column())?;
//! let values: Vec<Option<f32>> = frame.column("velocity")?.f32()?.iter().collect();
//! assert_eq!(values, [None, Some(1.0), Some(600.0), Some(1000.0), Some(1400.0)]);
//! # Ok::<(), Box<dyn std::error::Error>>(())
//! ```
//!
//! Any integer or float dtype is taken, each value rounded once to `f32`
//! (a polars cast, `as f32`). A null, like a NaN, is a gap, which the
//! settings' [`Gaps`](zarn::Gaps) policy handles (skipped by default). A
//! refused call is a `PolarsError::ComputeError` naming zarn's reason; a
//! Series of another dtype is an `InvalidOperation`.
#![deny(unsafe_code)]
#![warn(missing_docs)]

use polars::prelude::*;
use zarn::{Acceleration, Velocity};

/// The indicators as methods of a Series of prices.
pub trait SeriesExt {
    /// The average velocity of each bar, gaps skipped.
    fn avg_vel(&self, length: i32, smooth: i32) -> PolarsResult<Series>;
    /// The average acceleration of each bar, gaps skipped.
    fn avg_acc(&self, length: i32, smooth: i32) -> PolarsResult<Series>;
    /// The velocity with the settings given.
    fn velocity(&self, settings: &Velocity) -> PolarsResult<Series>;
    /// The acceleration with the settings given.
    fn acceleration(&self, settings: &Acceleration) -> PolarsResult<Series>;
}

impl SeriesExt for Series {
    fn avg_vel(&self, length: i32, smooth: i32) -> PolarsResult<Series> {
        self.velocity(&Velocity::new(length, smooth).map_err(refused)?)
    }

    fn avg_acc(&self, length: i32, smooth: i32) -> PolarsResult<Series> {
        self.acceleration(&Acceleration::new(length, smooth).map_err(refused)?)
    }

    fn velocity(&self, settings: &Velocity) -> PolarsResult<Series> {
        let prices = prices(self, "avg_vel")?;
        result(self, settings.compute(&prices).map_err(refused)?)
    }

    fn acceleration(&self, settings: &Acceleration) -> PolarsResult<Series> {
        let prices = prices(self, "avg_acc")?;
        result(self, settings.compute(&prices).map_err(refused)?)
    }
}

fn refused(e: zarn::Error) -> PolarsError {
    PolarsError::ComputeError(format!("zarn: {e}").into())
}

/// The Series as f32 prices, nulls as NaN (gaps).
fn prices(series: &Series, what: &str) -> PolarsResult<Vec<f32>> {
    let dtype = series.dtype();
    if !dtype.is_primitive_numeric() {
        polars_bail!(InvalidOperation: "zarn: {} takes a Series of numbers, got dtype {}", what, dtype);
    }
    let values = series.cast(&DataType::Float32)?;
    let values = values.f32()?;
    if values.null_count() == 0 {
        if let Ok(slice) = values.cont_slice() {
            return Ok(slice.to_vec());
        }
    }
    Ok(values.iter().map(|v| v.unwrap_or(f32::NAN)).collect())
}

/// zarn's values as a Float32 Series named as the input, NaN (no value) as null.
fn result(input: &Series, values: Vec<f32>) -> PolarsResult<Series> {
    let values = values.into_iter().map(|v| if v.is_nan() { None } else { Some(v) });
    Ok(Float32Chunked::from_iter_options(input.name().clone(), values).into_series())
}
