//! Streams as iterator adapters: `closes.iter().copied().avg_vel(14, 3)?`.
use crate::{AccelerationStream, Error, VelocityStream};

mod sealed {
    pub trait Sealed {}
    impl Sealed for crate::VelocityStream {}
    impl Sealed for crate::AccelerationStream {}
    impl<T: Sealed> Sealed for &mut T {}
}

/// A stream that an [`Updates`] adapter feeds: [`VelocityStream`],
/// [`AccelerationStream`], or a `&mut` to one of them.
pub trait Update: sealed::Sealed {
    /// Feeds one bar, as the stream's own `update`.
    fn feed(&mut self, x: f32) -> Option<f32>;
}

impl Update for VelocityStream {
    fn feed(&mut self, x: f32) -> Option<f32> {
        self.update(x)
    }
}

impl Update for AccelerationStream {
    fn feed(&mut self, x: f32) -> Option<f32> {
        self.update(x)
    }
}

impl<T: Update> Update for &mut T {
    fn feed(&mut self, x: f32) -> Option<f32> {
        (**self).feed(x)
    }
}

/// The indicators over an iterator of prices, oldest first, one value per
/// price as the streams give them (`None` where a bar has no value).
///
/// ```
/// use zarn::IndicatorsExt;
///
/// let closes = [0.0f32, 1.0, 4.0, 9.0, 16.0, 25.0];
/// let velocity: Vec<Option<f32>> = closes.iter().copied().avg_vel(1, 1)?.collect();
/// assert_eq!(velocity, [None, Some(1.0), Some(600.0), Some(1000.0), Some(1400.0), Some(1800.0)]);
///
/// // Other settings: a stream of one's own, here by reference, to go on with it.
/// let mut stream = zarn::AccelerationStream::new(1, 1)?.gaps(zarn::Gaps::Propagate);
/// let last = closes.iter().copied().through(&mut stream).last();
/// assert_eq!(last, Some(Some(200.0)));
/// assert_eq!(stream.update(36.0), Some(200.0));
/// # Ok::<(), zarn::Error>(())
/// ```
pub trait IndicatorsExt: Iterator<Item = f32> + Sized {
    /// The average velocity of each price, by a new [`VelocityStream`].
    fn avg_vel(self, length: i32, smooth: i32) -> Result<Updates<Self, VelocityStream>, Error> {
        Ok(self.through(VelocityStream::new(length, smooth)?))
    }

    /// The average acceleration of each price, by a new [`AccelerationStream`].
    fn avg_acc(self, length: i32, smooth: i32) -> Result<Updates<Self, AccelerationStream>, Error> {
        Ok(self.through(AccelerationStream::new(length, smooth)?))
    }

    /// Each price fed to `stream`, which may be `&mut` a stream.
    fn through<S: Update>(self, stream: S) -> Updates<Self, S> {
        Updates { prices: self, stream }
    }
}

impl<I: Iterator<Item = f32>> IndicatorsExt for I {}

/// The iterator of [`IndicatorsExt`]: each price's value from the stream.
#[derive(Debug, Clone)]
#[must_use = "iterators are lazy: nothing is fed until the values are taken"]
pub struct Updates<I, S> {
    prices: I,
    stream: S,
}

impl<I, S> Updates<I, S> {
    /// The stream, with every price taken so far fed to it.
    pub fn into_stream(self) -> S {
        self.stream
    }
}

impl<I: Iterator<Item = f32>, S: Update> Iterator for Updates<I, S> {
    type Item = Option<f32>;

    fn next(&mut self) -> Option<Option<f32>> {
        let x = self.prices.next()?;
        Some(self.stream.feed(x))
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        self.prices.size_hint()
    }
}

impl<I: ExactSizeIterator<Item = f32>, S: Update> ExactSizeIterator for Updates<I, S> {}
