//! Refused arguments: the error names the argument, and nothing is written.
use zarn::{Acceleration, AccelerationStream, Error, Gaps, Velocity, VelocityStream, MAX_LENGTH};

#[test]
fn bad_length_and_smooth_everywhere() {
    let cases = [
        (0, 3, Error::Length(0)),
        (-1, 3, Error::Length(-1)),
        (MAX_LENGTH + 1, 3, Error::Length(MAX_LENGTH + 1)),
        (i32::MIN, 3, Error::Length(i32::MIN)),
        (5, 0, Error::Smooth(0)),
        (5, -1, Error::Smooth(-1)),
        (0, 0, Error::Length(0)),
    ];
    let input = [1.0f32, 2.0, 3.0];
    for (l, s, expected) in cases {
        let mut out = [7.0f32; 3];
        let mut values = input;
        let results = [
            zarn::avg_vel(&input, l, s).err(),
            zarn::avg_acc(&input, l, s).err(),
            zarn::avg_vel_into(&input, &mut out, l, s).err(),
            zarn::avg_acc_into(&input, &mut out, l, s).err(),
            zarn::avg_acc_in_place(&mut values, l, s).err(),
            Velocity::new(l, s).err(),
            Acceleration::new(l, s).err(),
            VelocityStream::new(l, s).err(),
            AccelerationStream::new(l, s).err(),
        ];
        for (which, result) in results.iter().enumerate() {
            assert_eq!(*result, Some(expected), "entry point {} with length {} smooth {}", which, l, s);
        }
        assert_eq!(out, [7.0; 3]);
        assert_eq!(values, input);
    }
    assert!(Velocity::new(MAX_LENGTH, i32::MAX).is_ok());
}

#[test]
fn output_of_another_length_is_refused_untouched() {
    let input = [1.0f32, 2.0, 3.0, 4.0];
    for n in [0usize, 3, 5] {
        let mut out = vec![7.0f32; n];
        let expected = Err(Error::OutputLength { input: 4, output: n });
        assert_eq!(zarn::avg_vel_into(&input, &mut out, 1, 1), expected);
        assert_eq!(zarn::avg_acc_into(&input, &mut out, 1, 1), expected);
        assert!(out.iter().all(|&v| v == 7.0));
    }
}

#[test]
fn a_gap_error_writes_nothing() {
    let input = [1.0f32, 2.0, 3.0, f32::NAN, 5.0];
    let mut out = [7.0f32; 5];
    let mut values = input;
    let vel = Velocity::new(1, 1).unwrap().gaps(Gaps::Error);
    let acc = Acceleration::new(1, 1).unwrap().gaps(Gaps::Error);
    assert_eq!(vel.compute_into(&input, &mut out), Err(Error::Gap(3)));
    assert_eq!(acc.compute_into(&input, &mut out), Err(Error::Gap(3)));
    assert_eq!(acc.compute_in_place(&mut values), Err(Error::Gap(3)));
    assert_eq!(out, [7.0; 5]);
    assert_eq!(bits(&values), bits(&input));
}

fn bits(v: &[f32]) -> Vec<u32> {
    v.iter().map(|x| x.to_bits()).collect()
}

#[test]
fn messages_name_the_argument() {
    let cases: [(Error, &str); 5] = [
        (Error::Length(0), "length must be in 1 ..= 1073741823, got 0"),
        (Error::Smooth(-4), "smooth must be in 1 ..= 2147483647, got -4"),
        (Error::TooManyBars(1 << 31), "input has 2147483648 bars; the library takes at most 2147483647"),
        (Error::OutputLength { input: 4, output: 3 }, "output has 3 elements but input has 4 bars"),
        (Error::Gap(12), "gap (NaN) at bar 12"),
    ];
    for (error, start) in cases {
        assert!(error.to_string().starts_with(start), "{}", error);
    }
    // Usable wherever a std::error::Error is: ? into Box<dyn Error>.
    fn boxed() -> Result<Vec<f32>, Box<dyn std::error::Error + Send + Sync>> {
        Ok(zarn::avg_vel(&[1.0], 0, 1)?)
    }
    assert_eq!(boxed().unwrap_err().to_string(), Error::Length(0).to_string());
}
