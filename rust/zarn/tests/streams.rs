//! The streams against the batch calls, bit for bit: on the reference
//! series, around NaN values fed on, with gaps skipped, after a clone
//! and after a reset.
mod common;
use common::*;
use zarn::{AccelerationStream, Gaps, Seed, Velocity, VelocityStream};

fn stream_vel(stream: &mut VelocityStream, input: &[f32]) -> Vec<f32> {
    input.iter().map(|&x| stream.update(x)).collect()
}

fn stream_acc(stream: &mut AccelerationStream, input: &[f32]) -> Vec<f32> {
    input.iter().map(|&x| stream.update(x)).collect()
}

fn check(input: &[f32], l: i32, s: i32, gaps: Gaps, what: &str) {
    let vel = Velocity::new(l, s).unwrap().gaps(gaps).compute(input).unwrap();
    let acc = zarn::Acceleration::new(l, s).unwrap().gaps(gaps).compute(input).unwrap();
    let mut v = VelocityStream::new(l, s).unwrap().gaps(gaps);
    let mut a = AccelerationStream::new(l, s).unwrap().gaps(gaps);
    assert_eq!(bits(&stream_vel(&mut v, input)), bits(&vel), "velocity, {} length {} smooth {}", what, l, s);
    assert_eq!(bits(&stream_acc(&mut a, input)), bits(&acc), "acceleration, {} length {} smooth {}", what, l, s);
}

#[test]
fn reference_series_at_the_golden_settings() {
    let closes = match sp500_closes() {
        Some(c) => c,
        None => return,
    };
    // Every second row keeps the part fast; the lengths span 1 to the largest.
    for row in golden_digests().iter().filter(|r| r.length >= 1 && r.smooth >= 1).step_by(2) {
        check(&closes, row.length, row.smooth, Gaps::Skip, "sp500");
    }
}

#[test]
fn nan_fed_on_and_gaps_skipped() {
    let mut series = wiggle(60);
    for j in [0, 7, 8, 30, 59] {
        series[j] = f32::NAN;
    }
    for (l, s) in [(1, 1), (3, 2), (5, 9), (12, 4), (40, 3)] {
        check(&series, l, s, Gaps::Propagate, "NaN fed on");
        check(&series, l, s, Gaps::Skip, "gaps skipped");
    }
    // Values the arithmetic turns into infinities and NaN.
    let extreme = [1.0, f32::MAX, -f32::MAX, f32::INFINITY, 2.0, f32::NEG_INFINITY, 3.0, 4.0, 5.0, 1e-45];
    for (l, s) in [(1, 1), (2, 3), (3, 1)] {
        check(&extreme, l, s, Gaps::Propagate, "extreme values");
    }
}

#[test]
fn seed_empty_as_the_batch() {
    let series = wiggle(20);
    let batch = Velocity::new(4, 3).unwrap().seed(Seed::Empty).compute(&series).unwrap();
    let mut stream = VelocityStream::new(4, 3).unwrap().seed(Seed::Empty);
    assert_eq!(bits(&stream_vel(&mut stream, &series)), bits(&batch));
}

#[test]
fn a_clone_continues_as_the_original_and_reset_starts_over() {
    let series = wiggle(80);
    let (head, tail) = series.split_at(37);
    let mut v = VelocityStream::new(6, 4).unwrap();
    let mut a = AccelerationStream::new(6, 4).unwrap();
    stream_vel(&mut v, head);
    stream_acc(&mut a, head);
    let (mut v2, mut a2) = (v.clone(), a.clone());
    assert_eq!(bits(&stream_vel(&mut v2, tail)), bits(&stream_vel(&mut v, tail)));
    assert_eq!(bits(&stream_acc(&mut a2, tail)), bits(&stream_acc(&mut a, tail)));

    v.reset();
    a.reset();
    assert_eq!(bits(&stream_vel(&mut v, &series)), bits(&zarn::avg_vel(&series, 6, 4).unwrap()));
    assert_eq!(bits(&stream_acc(&mut a, &series)), bits(&zarn::avg_acc(&series, 6, 4).unwrap()));
}

#[test]
fn gap_error_leaves_the_stream_as_it_was() {
    let series = wiggle(30);
    let mut v = VelocityStream::new(3, 2).unwrap().gaps(Gaps::Error);
    let mut a = AccelerationStream::new(3, 2).unwrap().gaps(Gaps::Error);
    let mut vel = Vec::new();
    let mut acc = Vec::new();
    for (j, &x) in series.iter().enumerate() {
        if j == 10 {
            assert_eq!(v.try_update(f32::NAN), Err(zarn::Error::Gap(10)));
            assert_eq!(a.try_update(f32::NAN), Err(zarn::Error::Gap(10)));
        }
        vel.push(v.try_update(x).unwrap());
        acc.push(a.try_update(x).unwrap());
    }
    assert_eq!(bits(&vel), bits(&zarn::avg_vel(&series, 3, 2).unwrap()));
    assert_eq!(bits(&acc), bits(&zarn::avg_acc(&series, 3, 2).unwrap()));
}

#[test]
fn streams_move_between_threads() {
    fn send_sync<T: Send + Sync>() {}
    send_sync::<VelocityStream>();
    send_sync::<AccelerationStream>();
    send_sync::<Velocity>();
    send_sync::<zarn::Error>();
    let series = wiggle(50);
    let mut stream = VelocityStream::new(5, 2).unwrap();
    let expected = zarn::avg_vel(&series, 5, 2).unwrap();
    let out = std::thread::spawn(move || stream_vel(&mut stream, &series)).join().unwrap();
    assert_eq!(bits(&out), bits(&expected));
}
