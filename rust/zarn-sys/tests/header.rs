//! The constants this crate declares against the C headers' macros, so that
//! a change of either shows here; and the engine linked with them.
use std::collections::HashMap;
use std::path::PathBuf;

/// `#define NAME <integer>` lines of a header of include/.
fn integer_macros(header: &str) -> HashMap<String, i64> {
    let file = PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("../../include").join(header);
    let text = std::fs::read_to_string(&file).unwrap_or_else(|e| panic!("{}: {}", file.display(), e));
    text.lines()
        .filter_map(|line| {
            let mut words = line.strip_prefix("#define ")?.split_whitespace();
            let name = words.next()?;
            let value = words.next()?.trim_end_matches(['U', 'L']);
            let value = match value.strip_prefix("0x") {
                Some(hex) => i64::from_str_radix(hex, 16).ok()?,
                None => value.parse().ok()?,
            };
            Some((name.to_owned(), value))
        })
        .collect()
}

#[test]
fn constants_match_the_headers() {
    let mut macros = integer_macros("zarn.h");
    macros.extend(integer_macros("zarn_engine.h"));
    let declared: [(&str, i64); 21] = [
        ("ZARN_MAX_LENGTH", zarn_sys::ZARN_MAX_LENGTH.into()),
        ("ZARN_MAX_SMOOTH", zarn_sys::ZARN_MAX_SMOOTH.into()),
        ("ZARN_MAX_COUNT", zarn_sys::ZARN_MAX_COUNT as i64),
        ("ZARN_OK", zarn_sys::ZARN_OK.into()),
        ("ZARN_E_ARGUMENT", zarn_sys::ZARN_E_ARGUMENT.into()),
        ("ZARN_E_GAP", zarn_sys::ZARN_E_GAP.into()),
        ("ZARN_E_MEMORY", zarn_sys::ZARN_E_MEMORY.into()),
        ("ZARN_E_BUSY", zarn_sys::ZARN_E_BUSY.into()),
        ("ZARN_E_STATE", zarn_sys::ZARN_E_STATE.into()),
        ("ZARN_E_VERSION", zarn_sys::ZARN_E_VERSION.into()),
        ("ZARN_E_INTERRUPTED", zarn_sys::ZARN_E_INTERRUPTED.into()),
        ("ZARN_VELOCITY", zarn_sys::ZARN_VELOCITY.into()),
        ("ZARN_ACCELERATION", zarn_sys::ZARN_ACCELERATION.into()),
        ("ZARN_GAPS_PROPAGATE", zarn_sys::ZARN_GAPS_PROPAGATE.into()),
        ("ZARN_GAPS_SKIP", zarn_sys::ZARN_GAPS_SKIP.into()),
        ("ZARN_GAPS_ERROR", zarn_sys::ZARN_GAPS_ERROR.into()),
        ("ZARN_SEED_VALUE", zarn_sys::ZARN_SEED_VALUE.into()),
        ("ZARN_SEED_EMPTY", zarn_sys::ZARN_SEED_EMPTY.into()),
        ("Empty_Value_Bits", zarn_sys::EMPTY_VALUE_BITS.into()),
        ("ZARN_VERSION_MAJOR", env!("CARGO_PKG_VERSION_MAJOR").parse().unwrap()),
        ("ZARN_VERSION_MINOR", env!("CARGO_PKG_VERSION_MINOR").parse().unwrap()),
    ];
    for (name, value) in declared {
        assert_eq!(macros.get(name), Some(&value), "{} in the headers", name);
    }
}

#[test]
fn the_engine_is_linked_and_of_this_version() {
    // SAFETY: both return pointers to static NUL-terminated text.
    let (version, kernel) = unsafe {
        (
            std::ffi::CStr::from_ptr(zarn_sys::zarn_engine_version()),
            std::ffi::CStr::from_ptr(zarn_sys::zarn_kernel_name()),
        )
    };
    assert_eq!(version.to_str(), Ok(env!("CARGO_PKG_VERSION")));
    assert!(!kernel.to_bytes().is_empty());
}
