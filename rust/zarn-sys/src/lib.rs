//! The two C functions of the zarn library, as `include/zarn.h` declares
//! them, the engine's C interface of `include/zarn_engine.h` (streams, gap
//! policies, checked batch calls, saved states), and the libraries
//! themselves: by default this crate's build compiles them from the
//! repository's sources into a static archive; with the feature `system`
//! (or `ZARN_SYS_USE_PKG_CONFIG=1`) it links an installed libzarn found by
//! pkg-config and the libzarn_engine beside it.
//!
//! The two functions check nothing beyond what keeps a call memory-safe;
//! the engine checks every argument and returns a status. The crate `zarn`
//! is the safe interface over them.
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

use std::os::raw::{c_char, c_int, c_longlong, c_ulonglong, c_void};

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

/// The longest look-back, `ZARN_MAX_LENGTH` of zarn.h: 2^30 - 1.
pub const ZARN_MAX_LENGTH: c_int = 1_073_741_823;
/// The largest smoothing length, `ZARN_MAX_SMOOTH`: 2^31 - 1.
pub const ZARN_MAX_SMOOTH: c_int = 2_147_483_647;
/// The most values a call takes, `ZARN_MAX_COUNT`: 2^31 - 1.
pub const ZARN_MAX_COUNT: usize = 2_147_483_647;

/// Success.
pub const ZARN_OK: c_int = 0;
/// An argument is null or out of range.
pub const ZARN_E_ARGUMENT: c_int = 1;
/// A NaN under [`ZARN_GAPS_ERROR`]; [`zarn_last_error_index`] names its bar.
pub const ZARN_E_GAP: c_int = 2;
/// An allocation failed.
pub const ZARN_E_MEMORY: c_int = 3;
/// The stream is in use by another thread.
pub const ZARN_E_BUSY: c_int = 4;
/// Saved bytes truncated, foreign or inconsistent.
pub const ZARN_E_STATE: c_int = 5;
/// Saved bytes of a newer format than this engine reads.
pub const ZARN_E_VERSION: c_int = 6;
/// The host's check stopped [`zarn_batch_interruptible`].
pub const ZARN_E_INTERRUPTED: c_int = 7;

/// The average velocity.
pub const ZARN_VELOCITY: c_int = 0;
/// The average acceleration.
pub const ZARN_ACCELERATION: c_int = 1;

/// A gap (NaN) is a number, as the C functions take it.
pub const ZARN_GAPS_PROPAGATE: c_int = 0;
/// The indicator runs over the series without its gaps; gap bars get `empty`.
pub const ZARN_GAPS_SKIP: c_int = 1;
/// A gap is refused with [`ZARN_E_GAP`].
pub const ZARN_GAPS_ERROR: c_int = 2;

/// The velocity's bar Length keeps the unscaled seed.
pub const ZARN_SEED_VALUE: c_int = 0;
/// The velocity's bar Length gets `empty`.
pub const ZARN_SEED_EMPTY: c_int = 1;

/// A stream of the engine, behind a pointer only.
#[repr(C)]
pub struct zarn_stream {
    _private: [u8; 0],
    // Neither Send, Sync nor Unpin: the safe wrapper decides.
    _marker: core::marker::PhantomData<(*mut u8, core::marker::PhantomPinned)>,
}

/// What a stream is and where it stands (`zarn_stream_get_info`).
#[repr(C)]
#[derive(Debug, Clone, Copy, Default, PartialEq)]
#[allow(non_camel_case_types)]
pub struct zarn_stream_info {
    /// [`ZARN_VELOCITY`] or [`ZARN_ACCELERATION`].
    pub kind: c_int,
    /// The look-back.
    pub length: c_int,
    /// The smoothing length.
    pub smooth: c_int,
    /// The gap policy, a `ZARN_GAPS_*` value.
    pub gaps: c_int,
    /// The seed choice, a `ZARN_SEED_*` value.
    pub seed: c_int,
    /// The value written where a bar has no result.
    pub empty: f32,
    /// Updates, gaps included.
    pub fed: c_ulonglong,
    /// Bars that entered the computation.
    pub taken: c_ulonglong,
    /// Whether the last update gave a value (0 or 1).
    pub ready: c_int,
}

#[allow(missing_docs)] // each is documented in include/zarn_engine.h
extern "C" {
    pub fn zarn_last_error() -> *const c_char;
    pub fn zarn_last_error_index() -> c_longlong;
    pub fn zarn_engine_version() -> *const c_char;

    pub fn zarn_batch(kind: c_int, input: *const f32, count: usize, length: c_int, smooth: c_int,
                      gaps: c_int, seed: c_int, empty: f32, output: *mut f32) -> c_int;
    pub fn zarn_batch_interruptible(kind: c_int, input: *const f32, count: usize, length: c_int,
                                    smooth: c_int, gaps: c_int, seed: c_int, empty: f32,
                                    output: *mut f32,
                                    interrupted: Option<unsafe extern "C" fn(*mut c_void) -> c_int>,
                                    context: *mut c_void) -> c_int;
    pub fn zarn_batch_f64(kind: c_int, input: *const f64, count: usize, length: c_int,
                          smooth: c_int, gaps: c_int, seed: c_int, empty: f32, output: *mut f32)
                          -> c_int;
    pub fn zarn_batch_vel_acc(input: *const f32, count: usize, length: c_int, smooth: c_int,
                              gaps: c_int, seed: c_int, empty: f32, velocity: *mut f32,
                              acceleration: *mut f32) -> c_int;
    pub fn zarn_find_gap(values: *const f32, count: usize) -> usize;

    pub fn zarn_stream_new(kind: c_int, length: c_int, smooth: c_int, gaps: c_int, seed: c_int,
                           empty: f32, out: *mut *mut zarn_stream) -> c_int;
    pub fn zarn_stream_free(stream: *mut zarn_stream);
    pub fn zarn_stream_copy(stream: *mut zarn_stream, out: *mut *mut zarn_stream) -> c_int;
    pub fn zarn_stream_update(stream: *mut zarn_stream, x: f32, out: *mut f32) -> c_int;
    pub fn zarn_stream_update_many(stream: *mut zarn_stream, values: *const f32, count: usize,
                                   out: *mut f32) -> c_int;
    pub fn zarn_stream_preview(stream: *mut zarn_stream, x: f32, out: *mut f32) -> c_int;
    pub fn zarn_stream_reset(stream: *mut zarn_stream) -> c_int;
    pub fn zarn_stream_get_info(stream: *mut zarn_stream, info: *mut zarn_stream_info) -> c_int;
    pub fn zarn_stream_save(stream: *mut zarn_stream, buffer: *mut c_void, capacity: usize,
                            size: *mut usize) -> c_int;
    pub fn zarn_stream_load(buffer: *const c_void, size: usize, out: *mut *mut zarn_stream)
                            -> c_int;

    pub fn zarn_kernel_name() -> *const c_char;
    pub fn zarn_set_kernel(name: *const c_char) -> c_int;
}
