//! Every lane of an array, whatever its layout, gets the bits zarn gives
//! that series as a slice.
#[path = "../../zarn/tests/common/mod.rs"]
mod common;

use ndarray::{s, Array, Array1, Array2, Array3, ArrayBase, Axis, Data, Dimension, ShapeBuilder};
use zarn::{Acceleration, Error, Gaps, Velocity};
use zarn_ndarray::ArrayExt;

/// What zarn itself gives each lane, lane by lane.
fn expected<S: Data<Elem = f32>, D: Dimension>(
    input: &ArrayBase<S, D>,
    axis: Axis,
    series: impl Fn(&[f32]) -> Vec<f32>,
) -> Vec<Vec<u32>> {
    input.lanes(axis).into_iter().map(|lane| common::bits(&series(&lane.to_vec()))).collect()
}

fn lanes_bits<D: Dimension>(output: &Array<f32, D>, axis: Axis) -> Vec<Vec<u32>> {
    output.lanes(axis).into_iter().map(|lane| common::bits(&lane.to_vec())).collect()
}

#[test]
fn every_layout_gives_each_lane_its_series_bits() {
    let wiggle = common::wiggle(90);
    let mut gappy = wiggle.clone();
    gappy[17] = f32::NAN;
    gappy[40] = f32::NAN;
    // Three series a column, as a C-order and a Fortran-order array.
    let columns: Vec<f32> = (0..90).flat_map(|j| [wiggle[j], gappy[j], wiggle[89 - j]]).collect();
    let c_order = Array2::from_shape_vec((90, 3), columns.clone()).unwrap();
    let f_order = {
        let mut a = Array2::<f32>::zeros((90, 3).f());
        a.assign(&c_order);
        a
    };
    let velocity = Velocity::new(4, 3).unwrap();
    let acceleration = Acceleration::new(3, 2).unwrap();
    let vel = |x: &[f32]| velocity.compute(x).unwrap();
    let acc = |x: &[f32]| acceleration.compute(x).unwrap();
    for (what, array) in [("C order", &c_order), ("Fortran order", &f_order)] {
        for axis in [Axis(0), Axis(1)] {
            let v = array.velocity(&velocity, axis).unwrap();
            let a = array.acceleration(&acceleration, axis).unwrap();
            assert_eq!(v.shape(), array.shape());
            assert_eq!(lanes_bits(&v, axis), expected(array, axis, vel), "{what}, {axis:?}");
            assert_eq!(lanes_bits(&a, axis), expected(array, axis, acc), "{what}, {axis:?}");
        }
    }
    // Views: reversed, stepped, a single column, and a 3-D array.
    let reversed = c_order.slice(s![..;-1, ..]);
    let stepped = c_order.slice(s![..;2, 1..]);
    let column = c_order.column(1);
    let cube = Array3::from_shape_vec((3, 30, 3), columns).unwrap();
    assert_eq!(lanes_bits(&reversed.avg_vel(Axis(0), 4, 3).unwrap(), Axis(0)),
               expected(&reversed, Axis(0), |x| zarn::avg_vel(x, 4, 3).unwrap()));
    assert_eq!(lanes_bits(&stepped.avg_acc(Axis(0), 3, 2).unwrap(), Axis(0)),
               expected(&stepped, Axis(0), |x| zarn::avg_acc(x, 3, 2).unwrap()));
    assert_eq!(common::bits(&column.avg_vel(Axis(0), 4, 3).unwrap().to_vec()),
               common::bits(&zarn::avg_vel(&gappy, 4, 3).unwrap()));
    for axis in [Axis(0), Axis(1), Axis(2)] {
        assert_eq!(lanes_bits(&cube.velocity(&velocity, axis).unwrap(), axis), expected(&cube, axis, vel));
    }
}

#[test]
fn golden_digests_through_a_column_and_f64_prices() {
    let Some(closes) = common::sp500_closes() else { return };
    let wide: Array1<f64> = closes.iter().map(|&c| f64::from(c)).collect();
    let frame = Array2::from_shape_fn((closes.len(), 2), |(j, k)| if k == 0 { closes[j] } else { 1.0 });
    for row in common::golden_digests().iter().filter(|r| r.length >= 1 && r.smooth >= 1) {
        let velocity = Velocity::new(row.length, row.smooth).unwrap().gaps(Gaps::Propagate);
        let raw = |v: Array1<f32>| {
            let mut v = v.to_vec();
            v.iter_mut().take(velocity.first_index()).for_each(|x| *x = zarn::EMPTY_VALUE);
            common::digest(&v)
        };
        let column = frame.velocity(&velocity, Axis(0)).unwrap().column(0).to_owned();
        assert_eq!(raw(column), row.vel, "length {} smooth {}", row.length, row.smooth);
        assert_eq!(raw(wide.velocity(&velocity, Axis(0)).unwrap()), row.vel);
    }
}

#[test]
fn refusals_return_the_error_and_no_array() {
    let mut prices = Array2::from_shape_fn((20, 2), |(j, k)| (j * (k + 1)) as f32);
    assert_eq!(prices.avg_vel(Axis(0), 0, 3), Err(Error::Length(0)));
    assert_eq!(prices.avg_acc(Axis(0), 3, 0), Err(Error::Smooth(0)));
    prices[[7, 1]] = f32::NAN;
    let strict = Velocity::new(2, 2).unwrap().gaps(Gaps::Error);
    assert_eq!(prices.velocity(&strict, Axis(0)), Err(Error::Gap(7)));
    // No bars, or no series: an empty array of the same shape.
    assert_eq!(Array2::<f32>::zeros((0, 3)).avg_vel(Axis(0), 2, 2).unwrap().shape(), [0, 3]);
    assert_eq!(Array2::<f32>::zeros((5, 0)).avg_vel(Axis(0), 2, 2).unwrap().shape(), [5, 0]);
}

#[test]
#[should_panic(expected = "axis 2 of an array of 2 dimensions")]
fn an_axis_the_array_does_not_have_panics_as_in_ndarray() {
    let _ = Array2::<f32>::zeros((4, 4)).avg_vel(Axis(2), 2, 2);
}
