use std::fmt;

/// Why a call was refused. Each variant names the argument at fault; a
/// refused call writes nothing.
///
/// ```
/// let error = zarn::avg_vel(&[1.0, 2.0], 0, 3).unwrap_err();
/// assert_eq!(error, zarn::Error::Length(0));
/// assert_eq!(error.to_string(), "length must be in 1 ..= 1073741823, got 0");
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
#[non_exhaustive]
pub enum Error {
    /// `length` outside 1 ..= [`MAX_LENGTH`](crate::MAX_LENGTH).
    Length(i32),
    /// `smooth` outside 1 ..= `i32::MAX`.
    Smooth(i32),
    /// The input has more bars than the library takes (`i32::MAX`).
    TooManyBars(usize),
    /// The output's length differs from the input's.
    OutputLength {
        /// Bars in the input.
        input: usize,
        /// Elements in the output.
        output: usize,
    },
    /// A gap (NaN) under [`Gaps::Error`](crate::Gaps::Error): the index of
    /// the first one in the input of a batch call, or of the bar fed to a
    /// stream (counting from 0).
    Gap(usize),
    /// The memory a call or a stream's window needed could not be had.
    Memory,
    /// Saved stream bytes that are truncated, altered, not a stream's
    /// state, or the state of the other indicator.
    State,
    /// Saved stream bytes of a newer format (this version) than this build
    /// of the library reads.
    Version(u32),
}

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match *self {
            Error::Length(length) => {
                write!(f, "length must be in 1 ..= {}, got {}", crate::MAX_LENGTH, length)
            }
            Error::Smooth(smooth) => write!(f, "smooth must be in 1 ..= {}, got {}", zarn_sys::ZARN_MAX_SMOOTH, smooth),
            Error::TooManyBars(bars) => {
                write!(f, "input has {} bars; the library takes at most {}", bars, zarn_sys::ZARN_MAX_COUNT)
            }
            Error::OutputLength { input, output } => write!(
                f,
                "output has {} elements but input has {} bars; they must be as long",
                output, input
            ),
            Error::Gap(bar) => write!(
                f,
                "gap (NaN) at bar {}; use Gaps::Skip to compute over the bars with a value, \
                 or Gaps::Propagate",
                bar
            ),
            Error::Memory => write!(f, "out of memory"),
            Error::State => write!(
                f,
                "saved state refused: truncated, altered, not a stream's state, or of the other indicator"
            ),
            Error::Version(version) => write!(
                f,
                "saved state of format version {}, newer than this library reads",
                version
            ),
        }
    }
}

impl std::error::Error for Error {}
