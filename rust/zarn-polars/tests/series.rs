//! A Series gives the bits zarn gives its values as a slice, with nulls
//! where a bar has no value.
#[path = "../../zarn/tests/common/mod.rs"]
mod common;

use polars::prelude::*;
use zarn::{Acceleration, Gaps, Velocity};
use zarn_polars::SeriesExt;

/// A result as zarn's NaN-for-no-value floats.
fn as_floats(s: &Series) -> Vec<f32> {
    assert_eq!(s.dtype(), &DataType::Float32);
    s.f32().unwrap().iter().map(|v| v.unwrap_or(f32::NAN)).collect()
}

#[test]
fn every_dtype_and_chunking_gives_zarns_bits() {
    let wiggle = common::wiggle(80);
    let velocity = Velocity::new(5, 3).unwrap();
    let acceleration = Acceleration::new(3, 2).unwrap();
    let expect_vel = common::bits(&velocity.compute(&wiggle).unwrap());
    let expect_acc = common::bits(&acceleration.compute(&wiggle).unwrap());
    let wide: Vec<f64> = wiggle.iter().map(|&v| f64::from(v)).collect();
    let mut chunked = Series::new("close".into(), &wiggle[..30]);
    chunked.append(&Series::new("close".into(), &wiggle[30..])).unwrap();
    assert_eq!(chunked.n_chunks(), 2);
    let cases = [
        Series::new("close".into(), &wiggle),
        Series::new("close".into(), &wide),
        chunked,
        Series::new("close".into(), wiggle.iter().map(|&v| Some(v)).collect::<Vec<_>>()),
    ];
    for series in &cases {
        let v = series.velocity(&velocity).unwrap();
        assert_eq!(v.name().as_str(), "close");
        assert_eq!(v.len(), wiggle.len());
        assert_eq!(common::bits(&as_floats(&v)), expect_vel, "{:?}", series.dtype());
        assert_eq!(common::bits(&as_floats(&series.acceleration(&acceleration).unwrap())), expect_acc);
        assert_eq!(v.null_count(), velocity.first_index());
    }
    // Integers, each rounded once to f32.
    let ints: Vec<i64> = (0..60).map(|j| (j * j) % 97 + (1 << 40)).collect();
    let rounded: Vec<f32> = ints.iter().map(|&v| v as f32).collect();
    assert_eq!(common::bits(&as_floats(&Series::new("i".into(), &ints).avg_vel(4, 2).unwrap())),
               common::bits(&zarn::avg_vel(&rounded, 4, 2).unwrap()));
}

#[test]
fn golden_digests_from_a_frame_column() {
    let Some(closes) = common::sp500_closes() else { return };
    let frame = df!("close" => &closes).unwrap();
    let column = frame.column("close").unwrap().as_materialized_series();
    for row in common::golden_digests().iter().filter(|r| r.length >= 1 && r.smooth >= 1) {
        let velocity = Velocity::new(row.length, row.smooth).unwrap();
        let mut raw = as_floats(&column.velocity(&velocity).unwrap());
        raw.iter_mut().take(velocity.first_index()).for_each(|v| *v = zarn::EMPTY_VALUE);
        assert_eq!(common::digest(&raw), row.vel, "length {} smooth {}", row.length, row.smooth);
    }
}

#[test]
fn nulls_are_gaps_and_refusals_are_polars_errors() {
    let wiggle = common::wiggle(40);
    let mut gappy = wiggle.clone();
    gappy[12] = f32::NAN;
    let with_null: Vec<Option<f32>> = wiggle.iter().enumerate().map(|(j, &v)| (j != 12).then_some(v)).collect();
    let series = Series::new("x".into(), with_null);
    // Skipped: as zarn skips the NaN, and the gap bar is null.
    let v = series.avg_vel(3, 2).unwrap();
    assert_eq!(common::bits(&as_floats(&v)), common::bits(&zarn::avg_vel(&gappy, 3, 2).unwrap()));
    assert!(v.get(12).unwrap().is_null());
    let strict = Velocity::new(3, 2).unwrap().gaps(Gaps::Error);
    let message = series.velocity(&strict).unwrap_err().to_string();
    assert!(message.contains("zarn") && message.contains("12"), "{message}");
    assert!(series.avg_acc(0, 2).unwrap_err().to_string().contains("length"));
    let words = Series::new("w".into(), ["a", "b"]);
    let message = words.avg_vel(1, 1).unwrap_err().to_string();
    assert!(message.contains("avg_vel takes a Series of numbers") && message.contains("str"), "{message}");
    assert_eq!(Series::new("e".into(), Vec::<f32>::new()).avg_vel(2, 2).unwrap().len(), 0);
}
