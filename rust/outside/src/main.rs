//! A crate apart from the workspace, depending on zarn by path (the test
//! part copies it to a temporary folder): it reproduces the golden digests
//! of the reference series, so a dependent's build gets the library's bits.
//!
//! Usage: outside <sp500-2000.csv> <sp500_digests.csv>

fn digest(values: &[f32]) -> u64 {
    let mut hash = 0xCBF2_9CE4_8422_2325u64;
    for byte in values.iter().flat_map(|v| v.to_bits().to_le_bytes()) {
        hash = (hash ^ u64::from(byte)).wrapping_mul(0x0000_0100_0000_01B3);
    }
    hash
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    let data = std::fs::read_to_string(&args[1]).expect("the reference series");
    let closes: Vec<f32> = data
        .lines()
        .skip(1)
        .filter(|l| !l.is_empty())
        .map(|l| l.split(',').nth(4).unwrap().parse::<f64>().unwrap() as f32)
        .collect();
    let digests = std::fs::read_to_string(&args[2]).expect("the golden digests");
    let (mut checked, mut failed) = (0, 0);
    for line in digests.lines().skip(1).filter(|l| !l.is_empty()) {
        let f: Vec<&str> = line.split(',').collect();
        let (length, smooth): (i32, i32) = (f[0].parse().unwrap(), f[1].parse().unwrap());
        if length < 1 || smooth < 1 {
            continue;
        }
        let mut out = vec![0.0; closes.len()];
        zarn::avg_vel_into(&closes, &mut out, length, smooth).unwrap();
        let vel = format!("{:016x}", digest(&out));
        zarn::avg_acc_into(&closes, &mut out, length, smooth).unwrap();
        let acc = format!("{:016x}", digest(&out));
        if vel != f[2] || acc != f[3] {
            eprintln!("length {} smooth {}: digests {} {}, expected {} {}", length, smooth, vel, acc, f[2], f[3]);
            failed += 1;
        }
        checked += 1;
    }
    println!("outside crate: {} of {} settings with the golden digests", checked - failed, checked);
    std::process::exit(if failed == 0 && checked > 0 { 0 } else { 1 });
}
