//! The library's small known answers, through every form of the calls.
use zarn::{AccelerationStream, VelocityStream, EMPTY_VALUE as E};

const SQUARES: [f32; 6] = [0.0, 1.0, 4.0, 9.0, 16.0, 25.0];

/// (input, length, smooth, raw velocity, raw acceleration); None: not stated.
#[allow(clippy::type_complexity)]
fn cases() -> Vec<(Vec<f32>, i32, i32, Option<Vec<f32>>, Option<Vec<f32>>)> {
    vec![
        (SQUARES.to_vec(), 1, 1, Some(vec![E, 1.0, 600.0, 1000.0, 1400.0, 1800.0]), Some(vec![E, E, E, 200.0, 200.0, 200.0])),
        (vec![0.0, 1.0, 2.0, 3.0, 4.0, 5.0], 2, 3, Some(vec![E, E, 1.0, 100.0, 100.0, 100.0]), None),
        (
            vec![0.0, 1.0, 4.0, 9.0, 16.0, 25.0, 36.0],
            1,
            3,
            None,
            Some(vec![E, E, E, 150.0, 175.0, 187.5, 193.75]),
        ),
        // Fewer bars than the look-back needs: no value anywhere.
        (vec![3.0, 4.0], 2, 1, Some(vec![E, E]), Some(vec![E, E])),
        (vec![], 1, 1, Some(vec![]), Some(vec![])),
    ]
}

fn nan_for_empty(raw: &[f32]) -> Vec<Option<f32>> {
    raw.iter().map(|&v| if v == E { None } else { Some(v) }).collect()
}

fn as_options(values: &[f32]) -> Vec<Option<f32>> {
    values.iter().map(|&v| if v.is_nan() { None } else { Some(v) }).collect()
}

#[test]
fn known_answers() {
    for (input, l, s, vel, acc) in cases() {
        let what = format!("{:?} length {} smooth {}", input, l, s);
        if let Some(vel) = vel {
            let mut out = vec![0.0; input.len()];
            zarn::avg_vel_into(&input, &mut out, l, s).unwrap();
            assert_eq!(out, vel, "avg_vel_into {}", what);
            assert_eq!(as_options(&zarn::avg_vel(&input, l, s).unwrap()), nan_for_empty(&vel), "avg_vel {}", what);
            let mut stream = VelocityStream::new(l, s).unwrap();
            let streamed: Vec<f32> = input.iter().map(|&x| stream.update_raw(x)).collect();
            assert_eq!(as_options(&streamed), nan_for_empty(&vel), "VelocityStream {}", what);
        }
        if let Some(acc) = acc {
            let mut out = vec![0.0; input.len()];
            zarn::avg_acc_into(&input, &mut out, l, s).unwrap();
            assert_eq!(out, acc, "avg_acc_into {}", what);
            let mut in_place = input.clone();
            zarn::avg_acc_in_place(&mut in_place, l, s).unwrap();
            assert_eq!(in_place, acc, "avg_acc_in_place {}", what);
            assert_eq!(as_options(&zarn::avg_acc(&input, l, s).unwrap()), nan_for_empty(&acc), "avg_acc {}", what);
            let mut stream = AccelerationStream::new(l, s).unwrap();
            let streamed: Vec<f32> = input.iter().map(|&x| stream.update_raw(x)).collect();
            assert_eq!(as_options(&streamed), nan_for_empty(&acc), "AccelerationStream {}", what);
        }
    }
}

#[test]
fn seed_empty_takes_the_value_of_bar_length_only() {
    let v = zarn::Velocity::new(1, 1).unwrap().seed(zarn::Seed::Empty).compute(&SQUARES).unwrap();
    assert_eq!(as_options(&v), [None, None, Some(600.0), Some(1000.0), Some(1400.0), Some(1800.0)]);
    let mut raw = [0.0; 6];
    zarn::Velocity::new(1, 1).unwrap().seed(zarn::Seed::Empty).compute_into(&SQUARES, &mut raw).unwrap();
    assert_eq!(raw, [E, E, 600.0, 1000.0, 1400.0, 1800.0]);
}

#[test]
fn the_marker_is_3_4e38_not_f32_max() {
    assert_eq!(zarn::EMPTY_VALUE.to_bits(), 0x7F7F_C99E);
    assert_eq!(zarn::EMPTY_VALUE_BITS, 0x7F7F_C99E);
    assert!(zarn::is_empty(E) && !zarn::is_empty(f32::MAX));
}
