//! A thread whose mode flushes subnormals, as a program linked with
//! -ffast-math or -Ofast starts (its start-up code ORs FTZ and DAZ into
//! MXCSR, 0x8040), still gets the library's bits through every path of the
//! crate: the calls compute in the defined arithmetic and give the
//! thread's mode back.
#![cfg(any(target_arch = "x86_64", target_arch = "x86"))]
mod common;
use common::*;

use std::arch::asm;
use std::hint::black_box;

fn mxcsr() -> u32 {
    let mut csr = 0u32;
    // SAFETY: stmxcsr stores the 32-bit register into `csr`.
    unsafe { asm!("stmxcsr [{}]", in(reg) &mut csr, options(nostack)) };
    csr
}

fn set_mxcsr(csr: u32) {
    // SAFETY: ldmxcsr loads a valid control word (the thread's own, with
    // FTZ and DAZ changed).
    unsafe { asm!("ldmxcsr [{}]", in(reg) &csr, options(nostack)) };
}

/// A series of subnormal steps, which flushing would change, as f32 and
/// f64; made before the mode flushes (the test's own arithmetic would).
fn subnormal_series() -> (Vec<f32>, Vec<f64>) {
    let x: Vec<f32> = (0..400).map(|j| (j % 5) as f32 * 3e-39).collect();
    let wide = x.iter().map(|&v| f64::from(v)).collect();
    (x, wide)
}

/// Every path's result on that series.
fn subnormal_paths(x: &[f32], wide: &[f64]) -> Vec<(&'static str, Vec<u32>)> {
    let velocity = zarn::Velocity::new(4, 3).unwrap();
    let acceleration = zarn::Acceleration::new(4, 3).unwrap();
    let mut stream = zarn::VelocityStream::new(4, 3).unwrap();
    let streamed: Vec<f32> = x.iter().map(|&v| stream.update(v).unwrap_or(f32::NAN)).collect();
    let mut many = zarn::AccelerationStream::new(4, 3).unwrap();
    let (v, a) = velocity.compute_with_acceleration(x).unwrap();
    vec![
        ("Velocity::compute", bits(&velocity.compute(x).unwrap())),
        ("Velocity::compute_f64", bits(&velocity.compute_f64(wide).unwrap())),
        ("Acceleration::compute", bits(&acceleration.compute(x).unwrap())),
        ("compute_with_acceleration", bits(&[v, a].concat())),
        ("VelocityStream::update", bits(&streamed)),
        ("VelocityStream::preview", vec![stream.preview(x[3]).map_or(0, f32::to_bits)]),
        ("AccelerationStream::update_many", bits(&many.update_many(x).unwrap())),
    ]
}

#[test]
fn a_flush_to_zero_thread_gets_the_digests_and_keeps_its_mode() {
    let (x, wide) = subnormal_series();
    let reference = subnormal_paths(&x, &wide);
    let start = mxcsr();
    set_mxcsr(start | 0x8040);
    let flushing = mxcsr();
    let flushed = black_box(1e-38f32) * black_box(0.5f32);
    let after = subnormal_paths(&x, &wide);
    let mut wrong = Vec::new();
    if let Some(closes) = sp500_closes() {
        for row in golden_digests().iter().filter(|r| r.length >= 1 && r.smooth >= 1) {
            let mut out = vec![0.0; closes.len()];
            zarn::avg_vel_into(&closes, &mut out, row.length, row.smooth).unwrap();
            let vel = digest(&out);
            zarn::avg_acc_into(&closes, &mut out, row.length, row.smooth).unwrap();
            let acc = digest(&out);
            let mut stream = zarn::VelocityStream::new(row.length, row.smooth).unwrap().empty(zarn::EMPTY_VALUE);
            let streamed: Vec<f32> = closes.iter().map(|&c| stream.update_raw(c)).collect();
            if (vel, acc, digest(&streamed)) != (row.vel, row.acc, row.vel) {
                wrong.push(format!("length {} smooth {}", row.length, row.smooth));
            }
        }
    }
    let end = mxcsr();
    set_mxcsr(start);
    assert_eq!(flushing & 0x8040, 0x8040, "MXCSR {flushing:#x}: FTZ and DAZ did not take");
    assert_eq!(flushed, 0.0, "the thread does not flush subnormals");
    assert_eq!(end & !0x3F, flushing & !0x3F, "the calls changed the thread's mode");
    assert!(wrong.is_empty(), "digests differ: {wrong:?}");
    for ((what, expected), (_, got)) in reference.iter().zip(&after) {
        assert_eq!(got, expected, "{what} under FTZ/DAZ");
    }
}
