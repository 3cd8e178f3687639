//! The calls into the engine (include/zarn_engine.h); the only unsafe code
//! of the crate. Each engine status becomes an [`Error`] here.
#![allow(unsafe_code)]

use std::ffi::CStr;
use std::os::raw::c_int;
use std::ptr::{self, NonNull};

use crate::Error;

/// The settings of an engine call or stream, as the engine spells them.
#[derive(Debug, Clone, Copy, PartialEq)]
pub(crate) struct Settings {
    pub kind: c_int,
    pub length: i32,
    pub smooth: i32,
    pub gaps: c_int,
    pub seed: c_int,
    pub empty: f32,
}

/// The text of this thread's last failed engine call.
fn last_error() -> String {
    // SAFETY: the engine returns a NUL-terminated thread-local text that
    // stays valid until this thread's next engine call; it is copied here.
    unsafe { CStr::from_ptr(zarn_sys::zarn_last_error()) }.to_string_lossy().into_owned()
}

/// The error of a failed call with these settings over `count` values.
/// The engine's argument texts start with the argument's name.
fn error(status: c_int, settings: &Settings, count: usize) -> Error {
    match status {
        zarn_sys::ZARN_E_GAP => {
            // SAFETY: no argument; reads this thread's last gap index.
            let bar = unsafe { zarn_sys::zarn_last_error_index() };
            Error::Gap(usize::try_from(bar).unwrap_or(usize::MAX))
        }
        zarn_sys::ZARN_E_MEMORY => Error::Memory,
        zarn_sys::ZARN_E_STATE => Error::State,
        zarn_sys::ZARN_E_ARGUMENT => {
            let text = last_error();
            match text.split_whitespace().next() {
                Some("length") => Error::Length(settings.length),
                Some("smooth") => Error::Smooth(settings.smooth),
                Some("count") => Error::TooManyBars(count),
                _ => panic!("zarn: the engine refused an argument of this crate's call: {}", text),
            }
        }
        // Busy cannot happen: a stream is not Sync and its calls take it
        // whole, so no two threads reach one handle at once.
        _ => panic!("zarn: unexpected engine status {}: {}", status, last_error()),
    }
}

fn check(status: c_int, settings: &Settings, count: usize) -> Result<(), Error> {
    if status == zarn_sys::ZARN_OK {
        Ok(())
    } else {
        Err(error(status, settings, count))
    }
}

/// Whether the engine takes these settings (a call over no values checks
/// them and computes nothing).
pub(crate) fn check_settings(s: &Settings) -> Result<(), Error> {
    // SAFETY: with count 0 the engine reads and writes nothing.
    let status = unsafe {
        zarn_sys::zarn_batch(s.kind, ptr::null(), 0, s.length, s.smooth, s.gaps, s.seed, s.empty, ptr::null_mut())
    };
    check(status, s, 0)
}

/// The indicator of `input` into `output` (as long as it: the caller checks).
pub(crate) fn batch(s: &Settings, input: &[f32], output: &mut [f32]) -> Result<(), Error> {
    assert_eq!(input.len(), output.len());
    // SAFETY: both slices hold input.len() floats, the count passed; a
    // shared and a mutable borrow never overlap; nothing is kept.
    let status = unsafe {
        zarn_sys::zarn_batch(s.kind, input.as_ptr(), input.len(), s.length, s.smooth, s.gaps, s.seed,
                             s.empty, output.as_mut_ptr())
    };
    check(status, s, input.len())
}

/// The indicator written over `values` (the acceleration only).
pub(crate) fn batch_in_place(s: &Settings, values: &mut [f32]) -> Result<(), Error> {
    assert_eq!(s.kind, zarn_sys::ZARN_ACCELERATION);
    let pointer = values.as_mut_ptr();
    // SAFETY: the slice holds the values.len() floats passed; the engine
    // takes the acceleration's input as its output; nothing is kept.
    let status = unsafe {
        zarn_sys::zarn_batch(s.kind, pointer, values.len(), s.length, s.smooth, s.gaps, s.seed, s.empty, pointer)
    };
    check(status, s, values.len())
}

/// A new vector of `count` values that `write` fills whole on success:
/// the output is not zeroed first, which would cost as much as a tenth of
/// the call.
fn filled(count: usize, write: impl FnOnce(*mut f32) -> Result<(), Error>) -> Result<Vec<f32>, Error> {
    let mut out = Vec::<f32>::with_capacity(count);
    write(out.as_mut_ptr())?;
    // SAFETY: the engine wrote all `count` values of the capacity on success.
    unsafe { out.set_len(count) };
    Ok(out)
}

/// The indicator of `input` in a new vector.
pub(crate) fn batch_vec(s: &Settings, input: &[f32]) -> Result<Vec<f32>, Error> {
    filled(input.len(), |out| {
        // SAFETY: input holds input.len() floats, out has room for as many
        // and is a fresh allocation; nothing is kept.
        let status = unsafe {
            zarn_sys::zarn_batch(s.kind, input.as_ptr(), input.len(), s.length, s.smooth, s.gaps, s.seed, s.empty, out)
        };
        check(status, s, input.len())
    })
}

/// The indicator of binary64 `input` (each value rounded to f32) in a new vector.
pub(crate) fn batch_f64_vec(s: &Settings, input: &[f64]) -> Result<Vec<f32>, Error> {
    filled(input.len(), |out| {
        // SAFETY: as for batch_vec, with input of f64.
        let status = unsafe {
            zarn_sys::zarn_batch_f64(s.kind, input.as_ptr(), input.len(), s.length, s.smooth, s.gaps, s.seed, s.empty, out)
        };
        check(status, s, input.len())
    })
}

/// Both indicators of `input` in one pass, in two new vectors.
pub(crate) fn batch_vel_acc_vec(s: &Settings, input: &[f32]) -> Result<(Vec<f32>, Vec<f32>), Error> {
    let n = input.len();
    let mut acc = Vec::<f32>::with_capacity(n);
    let vel = filled(n, |vel| {
        // SAFETY: input holds n floats; vel and acc are two fresh
        // allocations with room for n each; nothing is kept.
        let status = unsafe {
            zarn_sys::zarn_batch_vel_acc(input.as_ptr(), n, s.length, s.smooth, s.gaps, s.seed, s.empty, vel,
                                         acc.as_mut_ptr())
        };
        check(status, s, n)
    })?;
    // SAFETY: the engine wrote all n values of acc too.
    unsafe { acc.set_len(n) };
    Ok((vel, acc))
}

/// An engine stream: the handle it owns, freed on drop.
pub(crate) struct Stream {
    handle: NonNull<zarn_sys::zarn_stream>,
}

// SAFETY: the engine's streams hold no thread-bound state; a stream moved
// to another thread is used there alone. Stream is not Sync: calls through
// `&Stream` from two threads could meet, which the engine would refuse.
unsafe impl Send for Stream {}

fn made(status: c_int, out: *mut zarn_sys::zarn_stream, s: &Settings) -> Result<Stream, Error> {
    check(status, s, 0)?;
    let handle = NonNull::new(out).expect("the engine returned a null stream with ZARN_OK");
    Ok(Stream { handle })
}

impl Stream {
    pub(crate) fn new(s: &Settings) -> Result<Stream, Error> {
        let mut out = ptr::null_mut();
        // SAFETY: out is a valid place for the handle.
        let status = unsafe { zarn_sys::zarn_stream_new(s.kind, s.length, s.smooth, s.gaps, s.seed, s.empty, &mut out) };
        made(status, out, s)
    }

    /// A stream from saved bytes (untrusted: the engine checks them).
    pub(crate) fn load(bytes: &[u8]) -> Result<Stream, Error> {
        let mut out = ptr::null_mut();
        // SAFETY: bytes holds bytes.len() bytes; out is a valid place.
        let status = unsafe { zarn_sys::zarn_stream_load(bytes.as_ptr().cast(), bytes.len(), &mut out) };
        if status == zarn_sys::ZARN_E_VERSION {
            let version = bytes.get(8..12).map_or(0, |b| u32::from_le_bytes([b[0], b[1], b[2], b[3]]));
            return Err(Error::Version(version));
        }
        made(status, out, &Settings::default())
    }

    fn raw(&self) -> *mut zarn_sys::zarn_stream {
        self.handle.as_ptr()
    }

    pub(crate) fn update(&mut self, x: f32) -> Result<f32, Error> {
        let mut out = 0.0f32;
        // SAFETY: a live handle of this thread alone; out is a valid place.
        let status = unsafe { zarn_sys::zarn_stream_update(self.raw(), x, &mut out) };
        if status == zarn_sys::ZARN_OK {
            Ok(out)
        } else {
            Err(error(status, &Settings::default(), 1))
        }
    }

    pub(crate) fn update_many(&mut self, input: &[f32]) -> Result<Vec<f32>, Error> {
        let handle = self.raw();
        filled(input.len(), |out| {
            // SAFETY: a live handle of this thread alone; input holds
            // input.len() floats and out has room for as many.
            let status = unsafe { zarn_sys::zarn_stream_update_many(handle, input.as_ptr(), input.len(), out) };
            check(status, &Settings::default(), input.len())
        })
    }

    pub(crate) fn preview(&self, x: f32) -> Result<f32, Error> {
        let mut out = 0.0f32;
        // SAFETY: a live handle of this thread alone (Stream is not Sync);
        // the engine leaves the stream's state as it was.
        let status = unsafe { zarn_sys::zarn_stream_preview(self.raw(), x, &mut out) };
        if status == zarn_sys::ZARN_OK {
            Ok(out)
        } else {
            Err(error(status, &Settings::default(), 1))
        }
    }

    pub(crate) fn reset(&mut self) {
        // SAFETY: a live handle of this thread alone.
        let status = unsafe { zarn_sys::zarn_stream_reset(self.raw()) };
        check(status, &Settings::default(), 0).expect("reset of a live stream");
    }

    pub(crate) fn info(&self) -> zarn_sys::zarn_stream_info {
        let mut info = zarn_sys::zarn_stream_info::default();
        // SAFETY: a live handle of this thread alone; info is a valid place.
        let status = unsafe { zarn_sys::zarn_stream_get_info(self.raw(), &mut info) };
        check(status, &Settings::default(), 0).expect("the settings of a live stream");
        info
    }

    pub(crate) fn save(&self) -> Vec<u8> {
        let mut size = 0usize;
        // SAFETY: a null buffer asks for the size only.
        let status = unsafe { zarn_sys::zarn_stream_save(self.raw(), ptr::null_mut(), 0, &mut size) };
        check(status, &Settings::default(), 0).expect("the size of a live stream's state");
        let mut bytes = vec![0u8; size];
        // SAFETY: bytes holds the size bytes the engine asked for.
        let status = unsafe { zarn_sys::zarn_stream_save(self.raw(), bytes.as_mut_ptr().cast(), size, &mut size) };
        check(status, &Settings::default(), 0).expect("the state of a live stream");
        bytes.truncate(size);
        bytes
    }

    pub(crate) fn try_clone(&self) -> Result<Stream, Error> {
        let mut out = ptr::null_mut();
        // SAFETY: a live handle of this thread alone; out is a valid place.
        let status = unsafe { zarn_sys::zarn_stream_copy(self.raw(), &mut out) };
        made(status, out, &Settings::default())
    }
}

impl Drop for Stream {
    fn drop(&mut self) {
        // SAFETY: the handle is live and owned here; nothing uses it after.
        unsafe { zarn_sys::zarn_stream_free(self.raw()) }
    }
}

impl Default for Settings {
    fn default() -> Self {
        Settings {
            kind: zarn_sys::ZARN_VELOCITY,
            length: 1,
            smooth: 1,
            gaps: zarn_sys::ZARN_GAPS_SKIP,
            seed: zarn_sys::ZARN_SEED_VALUE,
            empty: f32::NAN,
        }
    }
}
