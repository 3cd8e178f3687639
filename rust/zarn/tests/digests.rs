//! The library's bits on the reference series: every row of the golden
//! digests, through the raw calls of zarn-sys (length 0 included) and
//! through the safe ones, raw (`_into`, `_in_place`) and with NaN.
mod common;
use common::*;

#[test]
fn every_golden_digest() {
    let closes = match sp500_closes() {
        Some(c) => c,
        None => return,
    };
    let mut failures = Vec::new();
    for row in golden_digests() {
        let (l, s) = (row.length, row.smooth);
        let vel = raw_vel(&closes, l, s);
        let acc = raw_acc(&closes, l, s);
        if digest(&vel) != row.vel {
            failures.push(format!("Zarn_Avg_Vel length {} smooth {}: {:016x}", l, s, digest(&vel)));
        }
        if digest(&acc) != row.acc {
            failures.push(format!("Zarn_Avg_Acc length {} smooth {}: {:016x}", l, s, digest(&acc)));
        }
        if l < 1 || s < 1 {
            continue; // the safe calls refuse these (see errors.rs)
        }
        let mut into = vec![0.0; closes.len()];
        zarn::avg_vel_into(&closes, &mut into, l, s).unwrap();
        if digest(&into) != row.vel {
            failures.push(format!("avg_vel_into length {} smooth {}", l, s));
        }
        zarn::avg_acc_into(&closes, &mut into, l, s).unwrap();
        if digest(&into) != row.acc {
            failures.push(format!("avg_acc_into length {} smooth {}", l, s));
        }
        let mut in_place = closes.clone();
        zarn::avg_acc_in_place(&mut in_place, l, s).unwrap();
        if digest(&in_place) != row.acc {
            failures.push(format!("avg_acc_in_place length {} smooth {}", l, s));
        }
        let first_vel = l as usize;
        if bits(&zarn::avg_vel(&closes, l, s).unwrap()) != bits(&with_nan_before(&vel, first_vel)) {
            failures.push(format!("avg_vel length {} smooth {}", l, s));
        }
        if bits(&zarn::avg_acc(&closes, l, s).unwrap()) != bits(&with_nan_before(&acc, 2 * first_vel + 1)) {
            failures.push(format!("avg_acc length {} smooth {}", l, s));
        }
    }
    assert!(failures.is_empty(), "differ from tests/data/sp500_digests.csv:\n{}", failures.join("\n"));
}
