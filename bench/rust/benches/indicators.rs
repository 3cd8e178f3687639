//! The crate against the C call it wraps and against a plain f32 loop, at
//! 10^6 bars, and the cost of one stream update.
//!
//! `cd bench/rust && cargo bench` (`-- stream` for the streams alone).
use criterion::{criterion_group, criterion_main, BenchmarkId, Criterion, Throughput};
use std::hint::black_box;

/// A random walk around 100, the same every run.
fn walk(n: usize) -> Vec<f32> {
    let mut state = 0x2545_F491_4F6C_DD1Du64;
    let mut price = 100.0f64;
    (0..n)
        .map(|_| {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            price *= 1.0 + ((state >> 11) as f64 / (1u64 << 53) as f64 - 0.5) * 0.02;
            price as f32
        })
        .collect()
}

/// The velocity written the obvious way: the mean slope over the look-back,
/// its exponential smoothing, the scaling. The same bits as the library.
fn plain_vel(x: &[f32], length: usize, smooth: i32, out: &mut [f32]) {
    let n = x.len();
    out[..length.min(n)].fill(zarn::EMPTY_VALUE);
    if n <= length {
        return;
    }
    for j in length..n {
        let mut s = 0.0f32;
        for k in 1..=length {
            s += (x[j] - x[j - k]) / k as f32;
        }
        out[j] = s / length as f32;
    }
    let alpha = 2.0f32 / (smooth as f32 + 1.0);
    for j in length + 1..n {
        out[j] = out[j] * alpha + (1.0 - alpha) * out[j - 1];
    }
    for v in &mut out[length + 1..] {
        *v = 100.0 * *v / length as f32 * 2.0;
    }
}

fn batch(c: &mut Criterion) {
    let n = 1_000_000;
    let input = walk(n);
    let mut out = vec![0.0f32; n];
    let mut group = c.benchmark_group("velocity 10^6 bars");
    group.throughput(Throughput::Elements(n as u64));
    group.sample_size(30);
    for length in [14, 100] {
        let mut reference = vec![0.0f32; n];
        plain_vel(&input, length as usize, 3, &mut reference);
        zarn::avg_vel_into(&input, &mut out, length, 3).unwrap();
        assert!(out.iter().zip(&reference).all(|(a, b)| a.to_bits() == b.to_bits()));

        group.bench_with_input(BenchmarkId::new("C call", length), &length, |b, &l| {
            // SAFETY: both arrays hold n floats and do not overlap.
            b.iter(|| unsafe { zarn_sys::Zarn_Avg_Vel(input.as_ptr(), l, 3, n as i32, out.as_mut_ptr()) })
        });
        group.bench_with_input(BenchmarkId::new("the engine's NaN scan", length), &length, |b, _| {
            // SAFETY: input holds n floats.
            b.iter(|| unsafe { zarn_sys::zarn_find_gap(black_box(input.as_ptr()), n) })
        });
        group.bench_with_input(BenchmarkId::new("avg_vel_into", length), &length, |b, &l| {
            b.iter(|| zarn::avg_vel_into(black_box(&input), &mut out, l, 3).unwrap())
        });
        group.bench_with_input(BenchmarkId::new("avg_vel (Vec, NaN)", length), &length, |b, &l| {
            b.iter(|| zarn::avg_vel(black_box(&input), l, 3).unwrap())
        });
        group.bench_with_input(BenchmarkId::new("plain f32 loop", length), &length, |b, &l| {
            b.iter(|| plain_vel(black_box(&input), l as usize, 3, &mut out))
        });
    }
    group.finish();
}

fn stream(c: &mut Criterion) {
    let input = walk(4096);
    let mut group = c.benchmark_group("stream update");
    group.throughput(Throughput::Elements(input.len() as u64));
    for length in [14, 100] {
        group.bench_with_input(BenchmarkId::new("VelocityStream", length), &length, |b, &l| {
            let mut s = zarn::VelocityStream::new(l, 3).unwrap();
            b.iter(|| {
                for &x in &input {
                    black_box(s.update(black_box(x)));
                }
            })
        });
        group.bench_with_input(BenchmarkId::new("AccelerationStream", length), &length, |b, &l| {
            let mut s = zarn::AccelerationStream::new(l, 3).unwrap();
            b.iter(|| {
                for &x in &input {
                    black_box(s.update(black_box(x)));
                }
            })
        });
    }
    group.finish();
}

criterion_group!(benches, batch, stream);
criterion_main!(benches);
