//! The two C functions of the zarn library, as `include/zarn.h` declares
//! them, and the library itself: by default this crate's build compiles it
//! from the repository's sources into a static archive; with the feature
//! `system` (or `ZARN_SYS_USE_PKG_CONFIG=1`) it links an installed libzarn
//! found by pkg-config.
//!
//! The functions check nothing beyond what keeps a call memory-safe; the
//! crate `zarn` is the checked, safe interface over them.
//!
//! ```
//! let input = [0.0f32, 1.0, 4.0, 9.0, 16.0, 25.0];
//! let mut output = [0.0f32; 6];
//! // SAFETY: both arrays hold the 6 elements the call reads and writes, and
//! // they do not overlap.
//! unsafe { zarn_sys::Zarn_Avg_Vel(input.as_ptr(), 1, 1, 6, output.as_mut_ptr()) };
//! assert_eq!(output[0].to_bits(), zarn_sys::EMPTY_VALUE_BITS);
//! assert_eq!(output[1..], [1.0, 600.0, 1000.0, 1400.0, 1800.0]);
//! ```
#![allow(non_snake_case)]
#![warn(missing_docs)]

use std::os::raw::c_int;

/// Bit pattern of the marker the functions write to bars without a value
/// (3.4e38 rounded to `f32`; not `f32::MAX`).
pub const EMPTY_VALUE_BITS: u32 = 0x7F7F_C99E;

/// The marker itself: `3.4e38_f32` has the bits [`EMPTY_VALUE_BITS`].
///
/// ```
/// assert_eq!(zarn_sys::EMPTY_VALUE.to_bits(), zarn_sys::EMPTY_VALUE_BITS);
/// ```
pub const EMPTY_VALUE: f32 = 3.4e38_f32;

extern "C" {
    /// Average velocity of `Count` values at `Input` into `Count` values at
    /// `Output`.
    ///
    /// # Safety
    /// With `Count > 0`, `Input` must be valid for reading and `Output` for
    /// writing `Count` floats, and the two must not overlap. With
    /// `Count <= 0` nothing is accessed.
    pub fn Zarn_Avg_Vel(Input: *const f32, Length: c_int, Smooth: c_int, Count: c_int, Output: *mut f32);

    /// Average acceleration of `Count` values at `Input` into `Count` values
    /// at `Output`.
    ///
    /// # Safety
    /// As for [`Zarn_Avg_Vel`], except that `Output` may be the same array
    /// as `Input` (no other overlap is allowed).
    pub fn Zarn_Avg_Acc(Input: *const f32, Length: c_int, Smooth: c_int, Count: c_int, Output: *mut f32);
}
