"""Inputs from libraries the package does not need: polars Series and
DataFrames, pyarrow arrays and chunked arrays, xarray DataArrays. Each is
read as float32 with its nulls as gaps (NaN), computed as an array, and the
result built as the same kind of object. None of these libraries is
imported unless the input comes from it."""

import numpy as np

from . import _batch


def _library(values):
    return (type(values).__module__ or "").split(".")[0]


def _numeric_error(what, dtype):
    return TypeError(f"{what} must be numeric (ints or floats), got dtype {dtype}")


class _Polars:
    def __init__(self, values):
        import polars

        self.pl, self.values = polars, values
        self.frame = isinstance(values, polars.DataFrame)

    def _column(self, series, what):
        if not series.dtype.is_numeric():
            raise _numeric_error(what, series.dtype)
        # Float32 first: nulls become NaN, as a missing bar of a float column is.
        return _batch.as_float32(series.cast(self.pl.Float32).to_numpy(), what=what)

    def series(self, what="values"):
        if self.frame:
            return None
        return self._column(self.values, what)

    def matrix(self):
        frame = self.values
        matrix = np.empty(frame.shape, dtype=np.float32, order="F")
        for i, name in enumerate(frame.columns):
            matrix[:, i] = self._column(frame.get_column(name), f"column {name!r}")
        return matrix

    def labels(self):
        return list(self.values.columns)

    def build(self, out):
        if self.frame:
            return self.pl.DataFrame({name: out[:, i] for i, name in enumerate(self.values.columns)})
        return self.pl.Series(self.values.name, out)

    def build_both(self, velocity, acceleration):
        return self.pl.DataFrame({"avg_vel": velocity, "avg_acc": acceleration})


class _Arrow:
    def __init__(self, values):
        import pyarrow
        import pyarrow.compute

        self.pa, self.compute, self.values = pyarrow, pyarrow.compute, values
        self.frame = False

    def series(self, what="values"):
        pa, kind = self.pa, self.values.type
        if not (pa.types.is_integer(kind) or pa.types.is_floating(kind)
                or pa.types.is_decimal(kind)):
            raise _numeric_error(what, kind)
        as_float = self.compute.cast(self.values, pa.float32())
        # Nulls become NaN, a gap.
        return _batch.as_float32(as_float.to_numpy(zero_copy_only=False), what=what)

    def build(self, out):
        if isinstance(self.values, self.pa.ChunkedArray):
            return self.pa.chunked_array([out], type=self.pa.float32())
        return self.pa.array(out, type=self.pa.float32())

    def build_both(self, velocity, acceleration):
        return self.pa.table({"avg_vel": velocity, "avg_acc": acceleration})


class _Xarray:
    def __init__(self, values):
        import xarray

        self.xr, self.values = xarray, values
        self.frame = values.ndim == 2

    def axis(self, axis):
        """A dimension's name as its axis number."""
        if isinstance(axis, str):
            return self.values.get_axis_num(axis)
        return axis

    def series(self, what="values"):
        if self.frame:
            return None
        return _batch.as_float32(self.values.to_numpy(), what=what)

    def array(self):
        return self.values.to_numpy()

    def _like(self, out, name):
        v = self.values
        return self.xr.DataArray(out, coords=v.coords, dims=v.dims, name=name)

    def build(self, out):
        return self._like(out, self.values.name)

    def build_both(self, velocity, acceleration):
        return self.xr.Dataset({"avg_vel": self._like(velocity, "avg_vel"),
                                "avg_acc": self._like(acceleration, "avg_acc")})


def adapter(values):
    """The adapter for an input of polars, pyarrow or xarray, or None."""
    library = _library(values)
    if library == "polars":
        import polars

        if isinstance(values, (polars.Series, polars.DataFrame)):
            return _Polars(values)
    elif library == "pyarrow":
        import pyarrow

        if isinstance(values, (pyarrow.Array, pyarrow.ChunkedArray)):
            return _Arrow(values)
    elif library == "xarray":
        import xarray

        if isinstance(values, xarray.DataArray):
            return _Xarray(values)
    return None
