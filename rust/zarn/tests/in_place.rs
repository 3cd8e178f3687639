//! avg_acc_in_place against the two-array call: the same bits, with and
//! without gaps, on series long enough for the vector kernels.
mod common;
use common::*;
use zarn::{Acceleration, Gaps};

#[test]
fn in_place_equals_into() {
    let mut series = wiggle(3000);
    let mut cases: Vec<Vec<f32>> = vec![series.clone()];
    for j in [0, 1, 100, 101, 2999] {
        series[j] = f32::NAN;
    }
    cases.push(series);
    if let Some(closes) = sp500_closes() {
        cases.push(closes);
    }
    for input in &cases {
        for (l, s) in [(1, 1), (7, 3), (64, 10), (500, 2)] {
            for gaps in [Gaps::Skip, Gaps::Propagate] {
                let acc = Acceleration::new(l, s).unwrap().gaps(gaps);
                let mut out = vec![0.0; input.len()];
                acc.compute_into(input, &mut out).unwrap();
                let mut values = input.clone();
                acc.compute_in_place(&mut values).unwrap();
                assert_eq!(bits(&values), bits(&out), "length {} smooth {} {:?}", l, s, gaps);
            }
        }
    }
}
