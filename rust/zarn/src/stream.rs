//! The streams: the engine's (include/zarn_engine.h), one handle each.
use std::fmt;

use crate::batch::settings;
use crate::ffi::Stream;
use crate::{Error, Gaps, Seed};

/// The saved state's fields this crate sets or reads (format version 1, as
/// src/engine/state.cpp writes it): settings the builders change on a
/// stream that may have been fed, and the smoothed velocity.
mod saved {
    pub const VERSION: usize = 8;
    pub const GAPS: usize = 24;
    pub const SEED: usize = 28;
    pub const EMPTY: usize = 32;
    pub const SMOOTHED: usize = 60;

    pub fn read(bytes: &[u8], at: usize) -> u32 {
        u32::from_le_bytes([bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]])
    }

    /// Sets the field at `at` and the checksum (FNV-1a 32 of every byte
    /// before it, last).
    pub fn write(bytes: &mut [u8], at: usize, value: u32) {
        assert_eq!(read(bytes, VERSION), 1, "a saved state of format version 1");
        bytes[at..at + 4].copy_from_slice(&value.to_le_bytes());
        let end = bytes.len() - 4;
        let sum = bytes[..end].iter().fold(0x811C_9DC5u32, |h, &b| (h ^ u32::from(b)).wrapping_mul(0x0100_0193));
        bytes[end..].copy_from_slice(&sum.to_le_bytes());
    }
}

/// What both streams hold: the engine's stream, and what the calls on it
/// read on every bar.
struct Inner {
    stream: Stream,
    length: i32,
    smooth: i32,
    empty: f32,
}

impl Inner {
    fn new(kind: i32, length: i32, smooth: i32) -> Result<Self, Error> {
        let s = settings(kind, length, smooth)?;
        Ok(Inner { stream: Stream::new(&s)?, length, smooth, empty: s.empty })
    }

    fn load(kind: i32, bytes: &[u8]) -> Result<Self, Error> {
        let stream = Stream::load(bytes)?;
        let info = stream.info();
        if info.kind != kind {
            return Err(Error::State);
        }
        Ok(Inner { stream, length: info.length, smooth: info.smooth, empty: info.empty })
    }

    /// None where the engine wrote the stream's empty value.
    fn value(&self, v: f32) -> Option<f32> {
        if v.to_bits() == self.empty.to_bits() {
            None
        } else {
            Some(v)
        }
    }

    fn try_update(&mut self, x: f32) -> Result<Option<f32>, Error> {
        let v = self.stream.update(x)?;
        Ok(self.value(v))
    }

    fn update(&mut self, x: f32) -> Option<f32> {
        match self.stream.update(x) {
            Ok(v) => self.value(v),
            Err(Error::Gap(_)) => None,
            Err(e) => panic!("zarn: stream update: {}", e),
        }
    }

    fn update_raw(&mut self, x: f32) -> f32 {
        match self.stream.update(x) {
            Ok(v) => v,
            Err(Error::Gap(_)) => self.empty,
            Err(e) => panic!("zarn: stream update: {}", e),
        }
    }

    fn try_preview(&self, x: f32) -> Result<Option<f32>, Error> {
        let v = self.stream.preview(x)?;
        Ok(self.value(v))
    }

    fn preview(&self, x: f32) -> Option<f32> {
        match self.try_preview(x) {
            Ok(v) => v,
            Err(Error::Gap(_)) => None,
            Err(e) => panic!("zarn: stream preview: {}", e),
        }
    }

    /// The same state with a field of the settings changed.
    fn with(self, field: usize, value: u32) -> Self {
        let mut bytes = self.stream.save();
        saved::write(&mut bytes, field, value);
        let stream = Stream::load(&bytes).expect("the stream's own state, one setting changed");
        let empty = stream.info().empty;
        Inner { stream, empty, ..self }
    }

    fn smoothed(&self) -> f32 {
        f32::from_bits(saved::read(&self.stream.save(), saved::SMOOTHED))
    }
}

impl Clone for Inner {
    /// Panics when the memory for the copy cannot be had, as a `Vec` does.
    fn clone(&self) -> Self {
        let stream = self.stream.try_clone().unwrap_or_else(|e| panic!("zarn: stream clone: {}", e));
        Inner { stream, ..*self }
    }
}

impl fmt::Debug for Inner {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        let info = self.stream.info();
        f.debug_struct("Stream")
            .field("length", &info.length)
            .field("smooth", &info.smooth)
            .field("gaps", &info.gaps)
            .field("seed", &info.seed)
            .field("empty", &info.empty)
            .field("fed", &info.fed)
            .field("taken", &info.taken)
            .finish()
    }
}

macro_rules! stream_common {
    ($name:ident, $kind:expr) => {
        impl $name {
            /// The same stream with another gap policy: with [`Gaps::Skip`]
            /// (the default) a NaN bar has no value and changes nothing;
            /// with [`Gaps::Propagate`] it is fed on; with [`Gaps::Error`]
            /// the `try_` calls refuse it with [`Error::Gap`] (and `update`
            /// gives `None` and changes nothing). The bars fed so far are
            /// kept.
            #[must_use = "gaps returns the stream with the new policy; the old one is consumed"]
            pub fn gaps(self, gaps: Gaps) -> Self {
                $name { inner: self.inner.with(saved::GAPS, gaps.engine() as u32) }
            }

            /// The same stream with another value for bars without one in
            /// [`update_raw`](Self::update_raw) and
            /// [`update_many`](Self::update_many): `f32::NAN` by default,
            /// [`EMPTY_VALUE`](crate::EMPTY_VALUE) for the C functions'
            /// marker. [`update`](Self::update) gives `None` for them.
            #[must_use = "empty returns the stream with the new value; the old one is consumed"]
            pub fn empty(self, empty: f32) -> Self {
                $name { inner: self.inner.with(saved::EMPTY, empty.to_bits()) }
            }

            /// Feeds one bar; its value, `None` where it has none (before
            /// the first bar with a value, and on a gap that is skipped or
            /// refused). Panics only when the stream's window cannot grow
            /// (out of memory), where [`try_update`](Self::try_update)
            /// returns an error.
            pub fn update(&mut self, x: f32) -> Option<f32> {
                self.inner.update(x)
            }

            /// [`update`](Self::update) with the refusals as errors: with
            /// [`Gaps::Error`] a NaN bar is [`Error::Gap`] naming its index
            /// among the bars fed, and the stream is as it was;
            /// [`Error::Memory`] when the window cannot grow.
            pub fn try_update(&mut self, x: f32) -> Result<Option<f32>, Error> {
                self.inner.try_update(x)
            }

            /// The raw form of [`update`](Self::update): the value, or the
            /// stream's empty value (`f32::NAN` unless set with
            /// [`empty`](Self::empty)) where the bar has none.
            pub fn update_raw(&mut self, x: f32) -> f32 {
                self.inner.update_raw(x)
            }

            /// Feeds the bars in turn, in one call; their raw values (as
            /// [`update_raw`](Self::update_raw) gives them). With
            /// [`Gaps::Error`] a gap among them is refused before any is fed.
            pub fn update_many(&mut self, input: &[f32]) -> Result<Vec<f32>, Error> {
                self.inner.stream.update_many(input)
            }

            /// The value the stream would give if its next bar closed at
            /// `x`, without feeding it: for the bar that is still forming
            /// on a live chart. The stream is unchanged.
            pub fn preview(&self, x: f32) -> Option<f32> {
                self.inner.preview(x)
            }

            /// [`preview`](Self::preview) with the refusals as errors, as
            /// [`try_update`](Self::try_update).
            pub fn try_preview(&self, x: f32) -> Result<Option<f32>, Error> {
                self.inner.try_preview(x)
            }

            /// Back to the state of a new stream with the same settings.
            pub fn reset(&mut self) {
                self.inner.stream.reset()
            }

            /// The stream's state as bytes: the engine's versioned,
            /// little-endian format, which every binding of the library
            /// and every platform loads.
            #[must_use = "save returns the state and changes nothing"]
            pub fn save(&self) -> Vec<u8> {
                self.inner.stream.save()
            }

            #[doc = concat!("A ", stringify!($name), " from bytes [`save`](Self::save) gave, here or in another binding. The bytes are checked: [`Error::State`] when they are truncated, altered, not a state or the other indicator's, [`Error::Version`] for a newer format.")]
            pub fn load(bytes: &[u8]) -> Result<Self, Error> {
                Ok($name { inner: Inner::load($kind, bytes)? })
            }

            /// The look-back length.
            pub fn length(&self) -> i32 {
                self.inner.length
            }

            /// The smoothing length.
            pub fn smooth(&self) -> i32 {
                self.inner.smooth
            }

            /// Bars fed (gaps that were skipped included, refused ones not).
            pub fn bars_fed(&self) -> u64 {
                self.inner.stream.info().fed
            }
        }
        impl fmt::Debug for $name {
            fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                f.debug_tuple(stringify!($name)).field(&self.inner).finish()
            }
        }
    };
}

/// Average velocity one bar at a time, by the library's engine:
/// [`update`](Self::update) returns what [`avg_vel`](crate::avg_vel) gives
/// for that bar of the whole series fed so far, with the same bits (`None`
/// before bar `length`). Each bar takes O(`length`) time; the stream holds
/// the last `length + 1` bars, and its memory grows as they come: a new
/// stream costs next to nothing whatever its length.
///
/// A stream is [`Send`] (it can move to another thread) but not [`Sync`]:
/// one thread uses it at a time. Share one behind a `Mutex`.
///
/// ```
/// let closes = [0.0, 1.0, 4.0, 9.0, 16.0, 25.0];
/// let batch = zarn::avg_vel(&closes, 1, 1)?;
/// let mut stream = zarn::VelocityStream::new(1, 1)?;
/// for (&close, &expected) in closes.iter().zip(&batch) {
///     assert_eq!(stream.update(close).unwrap_or(f32::NAN).to_bits(), expected.to_bits());
/// }
/// # Ok::<(), zarn::Error>(())
/// ```
///
/// Two threads cannot share one stream:
///
/// ```compile_fail
/// let stream = zarn::VelocityStream::new(14, 3).unwrap();
/// std::thread::scope(|s| {
///     s.spawn(|| stream.preview(1.0));
///     s.spawn(|| stream.preview(2.0));
/// });
/// ```
#[derive(Clone)]
pub struct VelocityStream {
    inner: Inner,
}

stream_common!(VelocityStream, zarn_sys::ZARN_VELOCITY);

impl VelocityStream {
    /// A stream over no bars yet; `length` and `smooth` are checked as by
    /// [`Velocity::new`](crate::Velocity::new). Gaps are skipped. Nothing
    /// is allocated for the window until bars come.
    ///
    /// ```
    /// assert!(zarn::VelocityStream::new(10, 3).is_ok());
    /// assert!(zarn::VelocityStream::new(zarn::MAX_LENGTH, 3).is_ok());
    /// assert_eq!(zarn::VelocityStream::new(0, 3).unwrap_err(), zarn::Error::Length(0));
    /// ```
    #[must_use = "new returns the stream"]
    pub fn new(length: i32, smooth: i32) -> Result<Self, Error> {
        Ok(VelocityStream { inner: Inner::new(zarn_sys::ZARN_VELOCITY, length, smooth)? })
    }

    /// The same stream with another seed, as [`Velocity::seed`](crate::Velocity::seed).
    ///
    /// ```
    /// let mut s = zarn::VelocityStream::new(1, 1)?.seed(zarn::Seed::Empty);
    /// assert_eq!(s.update(0.0), None);
    /// assert_eq!(s.update(1.0), None);
    /// assert_eq!(s.update(4.0), Some(600.0));
    /// # Ok::<(), zarn::Error>(())
    /// ```
    #[must_use = "seed returns the stream with the new seed; the old one is consumed"]
    pub fn seed(self, seed: Seed) -> Self {
        VelocityStream { inner: self.inner.with(saved::SEED, seed.engine() as u32) }
    }

    /// The smoothed, unscaled velocity of the last bar (from bar `length`
    /// on; 0 before). It reads the stream's saved state: O(`length`).
    ///
    /// ```
    /// let mut s = zarn::VelocityStream::new(1, 1)?;
    /// s.update_many(&[0.0, 1.0, 4.0])?;
    /// assert_eq!(s.smoothed(), 3.0); // 600 = 3 * 100 / 1 * 2
    /// # Ok::<(), zarn::Error>(())
    /// ```
    pub fn smoothed(&self) -> f32 {
        self.inner.smoothed()
    }
}

/// Average acceleration one bar at a time, by the library's engine:
/// [`update`](Self::update) returns what [`avg_acc`](crate::avg_acc) gives
/// for that bar of the whole series fed so far, with the same bits (`None`
/// up to bar `2 * length`). Each bar takes O(`length`) time; memory grows
/// as bars come. [`Send`], not [`Sync`], as [`VelocityStream`].
///
/// ```
/// let closes = [0.0, 1.0, 4.0, 9.0, 16.0, 25.0];
/// let mut stream = zarn::AccelerationStream::new(1, 1)?;
/// let streamed: Vec<Option<f32>> = closes.iter().map(|&c| stream.update(c)).collect();
/// assert_eq!(streamed, [None, None, None, Some(200.0), Some(200.0), Some(200.0)]);
/// # Ok::<(), zarn::Error>(())
/// ```
#[derive(Clone)]
pub struct AccelerationStream {
    inner: Inner,
}

stream_common!(AccelerationStream, zarn_sys::ZARN_ACCELERATION);

impl AccelerationStream {
    /// A stream over no bars yet; `length` and `smooth` are checked as by
    /// [`Acceleration::new`](crate::Acceleration::new). Gaps are skipped.
    ///
    /// ```
    /// assert_eq!(zarn::AccelerationStream::new(5, -2).unwrap_err(), zarn::Error::Smooth(-2));
    /// ```
    #[must_use = "new returns the stream"]
    pub fn new(length: i32, smooth: i32) -> Result<Self, Error> {
        Ok(AccelerationStream { inner: Inner::new(zarn_sys::ZARN_ACCELERATION, length, smooth)? })
    }
}
