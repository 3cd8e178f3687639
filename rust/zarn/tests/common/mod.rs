//! What the test files share: the reference series, the golden digests and
//! bit comparison.
#![allow(dead_code)]

use std::path::PathBuf;

/// The top of the repository (this crate is rust/zarn).
pub fn repository() -> PathBuf {
    PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("../..")
}

/// The closes of ../shared/data/sp500-2000.csv (or $ZARN_TEST_DATA_DIR) as
/// f32, parsed to f64 and rounded; None, said on stderr, when it is absent.
pub fn sp500_closes() -> Option<Vec<f32>> {
    let dir = std::env::var_os("ZARN_TEST_DATA_DIR")
        .map(PathBuf::from)
        .unwrap_or_else(|| repository().join("../shared/data"));
    let file = dir.join("sp500-2000.csv");
    let text = match std::fs::read_to_string(&file) {
        Ok(text) => text,
        Err(_) => {
            eprintln!("skipped: no reference data at {}", file.display());
            return None;
        }
    };
    let mut lines = text.lines();
    let header: Vec<&str> = lines.next().expect("header").split(',').collect();
    let column = header.iter().position(|&h| h == "close").expect("a close column");
    let closes: Vec<f32> = lines
        .filter(|l| !l.is_empty())
        .map(|l| l.split(',').nth(column).expect("close").parse::<f64>().expect("a number") as f32)
        .collect();
    assert_eq!(closes.len(), 5105, "rows of {}", file.display());
    Some(closes)
}

/// A row of tests/data/sp500_digests.csv.
pub struct Digests {
    pub length: i32,
    pub smooth: i32,
    pub vel: u64,
    pub acc: u64,
}

pub fn golden_digests() -> Vec<Digests> {
    let file = repository().join("tests/data/sp500_digests.csv");
    let text = std::fs::read_to_string(&file).expect("the golden digests");
    let mut lines = text.lines();
    assert_eq!(lines.next(), Some("length,smooth,avg_vel,avg_acc"));
    let rows: Vec<Digests> = lines
        .filter(|l| !l.trim().is_empty())
        .map(|l| {
            let f: Vec<&str> = l.trim().split(',').collect();
            Digests {
                length: f[0].parse().unwrap(),
                smooth: f[1].parse().unwrap(),
                vel: u64::from_str_radix(f[2], 16).unwrap(),
                acc: u64::from_str_radix(f[3], 16).unwrap(),
            }
        })
        .collect();
    assert!(!rows.is_empty(), "no rows in {}", file.display());
    rows
}

/// FNV-1a 64 over the little-endian bytes of the values' bit patterns.
pub fn digest(values: &[f32]) -> u64 {
    let mut hash = 0xCBF2_9CE4_8422_2325u64;
    for v in values {
        for byte in v.to_bits().to_le_bytes() {
            hash ^= u64::from(byte);
            hash = hash.wrapping_mul(0x0000_0100_0000_01B3);
        }
    }
    hash
}

pub fn bits(values: &[f32]) -> Vec<u32> {
    values.iter().map(|v| v.to_bits()).collect()
}

/// The library's raw output, called directly.
pub fn raw_vel(input: &[f32], length: i32, smooth: i32) -> Vec<f32> {
    let mut out = vec![0.0; input.len()];
    // SAFETY: both arrays hold input.len() floats and do not overlap.
    unsafe { zarn_sys::Zarn_Avg_Vel(input.as_ptr(), length, smooth, input.len() as i32, out.as_mut_ptr()) };
    out
}

pub fn raw_acc(input: &[f32], length: i32, smooth: i32) -> Vec<f32> {
    let mut out = vec![0.0; input.len()];
    // SAFETY: both arrays hold input.len() floats and do not overlap.
    unsafe { zarn_sys::Zarn_Avg_Acc(input.as_ptr(), length, smooth, input.len() as i32, out.as_mut_ptr()) };
    out
}

/// A raw output with the bars before `first` as NaN: what the high-level
/// calls return for it.
pub fn with_nan_before(raw: &[f32], first: usize) -> Vec<f32> {
    raw.iter().enumerate().map(|(j, &v)| if j < first { f32::NAN } else { v }).collect()
}

/// A short series with ups, downs and a flat stretch.
pub fn wiggle(n: usize) -> Vec<f32> {
    (0..n).map(|j| 100.0 + ((j * 37 % 11) as f32) * 0.75 - (j % 5) as f32).collect()
}
