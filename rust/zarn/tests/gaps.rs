//! The gap policies of the batch calls: skip places the results over the
//! bars with a value back at their bars, propagate is the library on the
//! values as given, error names the first gap; without gaps all agree.
mod common;
use common::*;
use zarn::{Acceleration, Gaps, Velocity, EMPTY_VALUE};

/// Series with gaps at the start, inside, in a run and at the end.
fn gappy() -> Vec<Vec<f32>> {
    let mut cases = Vec::new();
    for gaps in [vec![0usize, 1], vec![5], vec![9, 10, 11, 12], vec![39], vec![3, 17, 28, 39]] {
        let mut s = wiggle(40);
        for &j in &gaps {
            s[j] = f32::NAN;
        }
        cases.push(s);
    }
    cases
}

#[test]
fn skip_computes_over_the_bars_with_a_value() {
    for series in gappy() {
        let kept: Vec<f32> = series.iter().copied().filter(|v| !v.is_nan()).collect();
        for (l, s) in [(1, 1), (3, 2), (8, 5)] {
            let vel_kept = raw_vel(&kept, l, s);
            let acc_kept = raw_acc(&kept, l, s);
            let vel = Velocity::new(l, s).unwrap();
            let acc = Acceleration::new(l, s).unwrap();
            let mut raw_v = vec![0.0; series.len()];
            let mut raw_a = vec![0.0; series.len()];
            vel.compute_into(&series, &mut raw_v).unwrap();
            acc.compute_into(&series, &mut raw_a).unwrap();
            let mut in_place = series.clone();
            acc.compute_in_place(&mut in_place).unwrap();
            let nan_v = vel.compute(&series).unwrap();
            let nan_a = acc.compute(&series).unwrap();

            let mut k = 0;
            for (j, x) in series.iter().enumerate() {
                let at = format!("bar {} of {:?}, length {} smooth {}", j, series, l, s);
                if x.is_nan() {
                    assert_eq!(raw_v[j].to_bits(), EMPTY_VALUE.to_bits(), "{}", at);
                    assert_eq!(raw_a[j].to_bits(), EMPTY_VALUE.to_bits(), "{}", at);
                    assert_eq!(in_place[j].to_bits(), EMPTY_VALUE.to_bits(), "{}", at);
                    assert!(nan_v[j].is_nan() && nan_a[j].is_nan(), "{}", at);
                    continue;
                }
                assert_eq!(raw_v[j].to_bits(), vel_kept[k].to_bits(), "{}", at);
                assert_eq!(raw_a[j].to_bits(), acc_kept[k].to_bits(), "{}", at);
                assert_eq!(in_place[j].to_bits(), acc_kept[k].to_bits(), "{}", at);
                // The bars before the first with a value count among the kept ones.
                let v = if k < l as usize { f32::NAN } else { vel_kept[k] };
                let a = if k < 2 * l as usize + 1 { f32::NAN } else { acc_kept[k] };
                assert_eq!(nan_v[j].to_bits(), v.to_bits(), "{}", at);
                assert_eq!(nan_a[j].to_bits(), a.to_bits(), "{}", at);
                k += 1;
            }
        }
    }
}

#[test]
fn propagate_is_the_library_on_the_values_as_given() {
    for series in gappy() {
        for (l, s) in [(1, 1), (4, 3)] {
            let mut out = vec![0.0; series.len()];
            Velocity::new(l, s).unwrap().gaps(Gaps::Propagate).compute_into(&series, &mut out).unwrap();
            assert_eq!(bits(&out), bits(&raw_vel(&series, l, s)));
            let mut in_place = series.clone();
            Acceleration::new(l, s).unwrap().gaps(Gaps::Propagate).compute_in_place(&mut in_place).unwrap();
            assert_eq!(bits(&in_place), bits(&raw_acc(&series, l, s)));
        }
    }
}

#[test]
fn error_names_the_first_gap() {
    for series in gappy() {
        let first = series.iter().position(|v| v.is_nan()).unwrap();
        let vel = Velocity::new(2, 2).unwrap().gaps(Gaps::Error);
        let acc = Acceleration::new(2, 2).unwrap().gaps(Gaps::Error);
        assert_eq!(vel.compute(&series), Err(zarn::Error::Gap(first)));
        assert_eq!(acc.compute(&series), Err(zarn::Error::Gap(first)));
    }
}

#[test]
fn without_gaps_every_policy_gives_the_library_bits() {
    let series = wiggle(40);
    for gaps in [Gaps::Skip, Gaps::Propagate, Gaps::Error] {
        let mut v = vec![0.0; 40];
        let mut a = vec![0.0; 40];
        Velocity::new(3, 4).unwrap().gaps(gaps).compute_into(&series, &mut v).unwrap();
        Acceleration::new(3, 4).unwrap().gaps(gaps).compute_into(&series, &mut a).unwrap();
        assert_eq!(bits(&v), bits(&raw_vel(&series, 3, 4)), "{:?}", gaps);
        assert_eq!(bits(&a), bits(&raw_acc(&series, 3, 4)), "{:?}", gaps);
    }
    assert_eq!(Gaps::default(), Gaps::Skip);
}

#[test]
fn only_gaps() {
    let series = [f32::NAN; 5];
    let v = zarn::avg_vel(&series, 1, 1).unwrap();
    assert!(v.iter().all(|x| x.is_nan()));
    let mut raw = [0.0; 5];
    zarn::avg_acc_into(&series, &mut raw, 1, 1).unwrap();
    assert!(raw.iter().all(|&x| x == EMPTY_VALUE));
}
