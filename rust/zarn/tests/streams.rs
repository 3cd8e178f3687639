//! The streams: the shared stream table and saved states every binding
//! reads, the batch's bits on the reference series and around gaps, clone,
//! reset, the saved bytes refused when they are not a state, a stream of
//! the largest length in 2 GB, and the threading rule.
mod common;
use common::*;
use zarn::{AccelerationStream, Error, Gaps, IndicatorsExt, Seed, Velocity, VelocityStream};

/// Either stream, as the tables name them.
enum Any {
    Vel(VelocityStream),
    Acc(AccelerationStream),
}

impl Any {
    fn try_update(&mut self, x: f32) -> Result<Option<f32>, Error> {
        match self {
            Any::Vel(s) => s.try_update(x),
            Any::Acc(s) => s.try_update(x),
        }
    }
    fn try_preview(&self, x: f32) -> Result<Option<f32>, Error> {
        match self {
            Any::Vel(s) => s.try_preview(x),
            Any::Acc(s) => s.try_preview(x),
        }
    }
    fn reset(&mut self) {
        match self {
            Any::Vel(s) => s.reset(),
            Any::Acc(s) => s.reset(),
        }
    }
    fn round_trip(self) -> Any {
        match self {
            Any::Vel(s) => Any::Vel(VelocityStream::load(&s.save()).expect("load")),
            Any::Acc(s) => Any::Acc(AccelerationStream::load(&s.save()).expect("load")),
        }
    }
}

fn from_hex(text: &str) -> f32 {
    f32::from_bits(u32::from_str_radix(text, 16).unwrap_or_else(|_| panic!("hex bits: {}", text)))
}

/// A value's bits as the tables write them: the marker where it has none.
fn hex(value: Option<f32>) -> String {
    format!("{:08x}", value.map_or(zarn::EMPTY_VALUE_BITS, f32::to_bits))
}

fn read_table(path: &str) -> Vec<Vec<String>> {
    let file = repository().join(path);
    let text = std::fs::read_to_string(&file).unwrap_or_else(|e| panic!("{}: {}", file.display(), e));
    text.lines().skip(1).filter(|l| !l.is_empty()).map(|l| l.split(',').map(str::to_owned).collect()).collect()
}

#[test]
fn every_row_of_the_stream_table() {
    let mut stream: Option<Any> = None;
    let mut cases = 0;
    for row in read_table("tests/data/streams.csv") {
        let field = |j: usize| row.get(j).map_or("", String::as_str);
        let at = format!("case {}: {}", field(0), row.join(","));
        match field(6) {
            "new" => {
                let (length, smooth) = (field(2).parse().unwrap(), field(3).parse().unwrap());
                let gaps = match field(4) {
                    "propagate" => Gaps::Propagate,
                    "skip" => Gaps::Skip,
                    "error" => Gaps::Error,
                    other => panic!("{}: gaps {}", at, other),
                };
                let seed = if field(5) == "empty" { Seed::Empty } else { Seed::Value };
                stream = Some(match field(1) {
                    "velocity" => Any::Vel(
                        VelocityStream::new(length, smooth).unwrap().gaps(gaps).seed(seed).empty(zarn::EMPTY_VALUE),
                    ),
                    _ => Any::Acc(AccelerationStream::new(length, smooth).unwrap().gaps(gaps).empty(zarn::EMPTY_VALUE)),
                });
                cases += 1;
            }
            "roundtrip" => stream = stream.take().map(Any::round_trip),
            "reset" => stream.as_mut().unwrap().reset(),
            op => {
                let s = stream.as_mut().unwrap();
                let x = from_hex(field(7));
                let got = if op == "update" { s.try_update(x) } else { s.try_preview(x) };
                match (field(8), got) {
                    ("gap", Err(Error::Gap(_))) => {}
                    (expected, Ok(value)) => assert_eq!(hex(value), expected, "{}", at),
                    (expected, Err(e)) => panic!("{}: {} where {} was expected", at, e, expected),
                }
            }
        }
    }
    assert!(cases > 0, "no cases in the stream table");
}

#[test]
fn the_saved_states_load_and_go_on() {
    let folder = repository().join("tests/data/saved_states");
    let mut checked = 0;
    for file in ["velocity.bin", "acceleration.bin"] {
        let bytes = match std::fs::read(folder.join(file)) {
            Ok(bytes) => bytes,
            Err(_) => continue,
        };
        let mut stream = if file.starts_with("velocity") {
            Any::Vel(VelocityStream::load(&bytes).unwrap())
        } else {
            Any::Acc(AccelerationStream::load(&bytes).unwrap())
        };
        for row in read_table("tests/data/saved_states/next.csv").iter().filter(|r| r[0] == file) {
            assert_eq!(hex(stream.try_update(from_hex(&row[1])).unwrap()), row[2], "{}", row.join(","));
            checked += 1;
        }
        // What this binding saves is the same bytes for the same state.
        let again = match &stream {
            Any::Vel(s) => VelocityStream::load(&bytes).unwrap().save() == bytes && s.length() == 5,
            Any::Acc(s) => AccelerationStream::load(&bytes).unwrap().save() == bytes && s.length() == 5,
        };
        assert!(again, "{}: saved again as other bytes", file);
    }
    if checked == 0 {
        eprintln!("skipped: no saved states in {}", folder.display());
    }
}

#[test]
fn bytes_that_are_not_a_state_are_refused() {
    let mut v = VelocityStream::new(4, 3).unwrap();
    v.update_many(&wiggle(30)).unwrap();
    let bytes = v.save();
    let mut altered = bytes.clone();
    altered[70] ^= 1;
    let mut newer = bytes.clone();
    newer[8] = 2;
    for (what, candidate, expected) in [
        ("empty", Vec::new(), Error::State),
        ("truncated", bytes[..bytes.len() - 1].to_vec(), Error::State),
        ("a value altered", altered, Error::State),
        ("not a state", b"ZARNSTRX".repeat(10), Error::State),
        ("a newer format", newer, Error::Version(2)),
    ] {
        assert_eq!(VelocityStream::load(&candidate).unwrap_err(), expected, "{}", what);
    }
    assert_eq!(AccelerationStream::load(&bytes).unwrap_err(), Error::State, "the other indicator's state");
    // A state taken mid-way goes on as the stream it came from.
    let mut loaded = VelocityStream::load(&bytes).unwrap();
    let tail = wiggle(50);
    assert_eq!(bits(&loaded.update_many(&tail).unwrap()), bits(&v.update_many(&tail).unwrap()));
}

fn stream_vel(stream: &mut VelocityStream, input: &[f32]) -> Vec<f32> {
    input.iter().map(|&x| stream.update_raw(x)).collect()
}

fn stream_acc(stream: &mut AccelerationStream, input: &[f32]) -> Vec<f32> {
    input.iter().map(|&x| stream.update_raw(x)).collect()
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
fn the_forms_of_update_agree() {
    let mut series = wiggle(40);
    series[12] = f32::NAN;
    let batch = zarn::avg_acc(&series, 3, 2).unwrap();
    let iterated: Vec<Option<f32>> = series.iter().copied().avg_acc(3, 2).unwrap().collect();
    let many = AccelerationStream::new(3, 2).unwrap().update_many(&series).unwrap();
    let mut one = AccelerationStream::new(3, 2).unwrap();
    for j in 0..series.len() {
        let preview = one.preview(series[j]);
        let value = one.update(series[j]);
        assert_eq!(value, preview, "bar {}", j);
        assert_eq!(value, iterated[j], "bar {}", j);
        assert_eq!(value.unwrap_or(f32::NAN).to_bits(), batch[j].to_bits(), "bar {}", j);
        assert_eq!(many[j].to_bits(), batch[j].to_bits(), "bar {}", j);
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
fn settings_changed_on_a_fed_stream_keep_its_bars() {
    let series = wiggle(40);
    let (head, tail) = series.split_at(17);
    let mut v = VelocityStream::new(5, 3).unwrap();
    v.update_many(head).unwrap();
    let mut v = v.gaps(Gaps::Error).empty(zarn::EMPTY_VALUE);
    let expected = zarn::Velocity::new(5, 3).unwrap().compute(&series).unwrap();
    assert_eq!(v.try_update(f32::NAN), Err(Error::Gap(17)));
    assert_eq!(bits(&v.update_many(tail).unwrap()), bits(&expected[17..]));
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
            assert_eq!(v.try_update(f32::NAN), Err(Error::Gap(10)));
            assert_eq!(a.try_preview(f32::NAN), Err(Error::Gap(10)));
            assert_eq!(a.update(f32::NAN), None);
            assert_eq!(v.update_many(&[1.0, f32::NAN]), Err(Error::Gap(11)));
        }
        vel.push(v.try_update(x).unwrap().unwrap_or(f32::NAN));
        acc.push(a.try_update(x).unwrap().unwrap_or(f32::NAN));
    }
    assert_eq!(bits(&vel), bits(&zarn::avg_vel(&series, 3, 2).unwrap()));
    assert_eq!(bits(&acc), bits(&zarn::avg_acc(&series, 3, 2).unwrap()));
}

#[test]
fn streams_move_between_threads() {
    // Not Sync: the doc test on VelocityStream shows that sharing one does
    // not compile.
    fn send<T: Send>() {}
    fn send_sync<T: Send + Sync>() {}
    send::<VelocityStream>();
    send::<AccelerationStream>();
    send_sync::<Velocity>();
    send_sync::<Error>();
    let series = wiggle(50);
    let mut stream = VelocityStream::new(5, 2).unwrap();
    let expected = zarn::avg_vel(&series, 5, 2).unwrap();
    let out = std::thread::spawn(move || stream_vel(&mut stream, &series)).join().unwrap();
    assert_eq!(bits(&out), bits(&expected));
    // One stream behind a mutex, fed from four threads in turn.
    let shared = std::sync::Mutex::new(VelocityStream::new(5, 2).unwrap());
    std::thread::scope(|scope| {
        for _ in 0..4 {
            scope.spawn(|| {
                for x in wiggle(25) {
                    let _ = shared.lock().unwrap().update(x);
                }
            });
        }
    });
    assert_eq!(shared.into_inner().unwrap().bars_fed(), 100);
}

/// The largest length fed 1,000 bars within 2 GB of address space: run in
/// a child process of this test binary under `ulimit -v`.
#[test]
fn the_largest_length_costs_what_it_is_fed() {
    if std::env::var_os("ZARN_TEST_LARGEST_LENGTH").is_some() {
        let mut v = VelocityStream::new(zarn::MAX_LENGTH, 3).unwrap();
        let mut a = AccelerationStream::new(zarn::MAX_LENGTH, 3).unwrap();
        for x in wiggle(1000) {
            assert_eq!(v.update(x), None);
            assert_eq!(a.update(x), None);
        }
        assert_eq!(v.bars_fed(), 1000);
        assert!(v.save().len() < 8000);
        return;
    }
    let me = std::env::current_exe().unwrap();
    let status = std::process::Command::new("sh")
        .arg("-c")
        .arg("ulimit -v 2097152 && exec \"$0\" --exact the_largest_length_costs_what_it_is_fed --test-threads=1")
        .arg(me)
        .env("ZARN_TEST_LARGEST_LENGTH", "1")
        .status()
        .expect("sh");
    assert!(status.success(), "the stream under a 2 GB address-space limit: {}", status);
}
