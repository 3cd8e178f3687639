# Types of avg_vel, avg_acc and avg_vel_acc: an array gives an array, a
# Series a Series, a DataFrame a DataFrame; polars, pyarrow and xarray input
# (optional libraries) the same kind of object.
from typing import Any, Literal, Optional, Union, overload

import numpy as np
import numpy.typing as npt
import pandas as pd

_Gaps = Literal["skip", "propagate", "error"]
_Seed = Literal["value", "empty"]
_Axis = Optional[Union[int, str]]
_F32 = npt.NDArray[np.float32]
_Masked = np.ma.MaskedArray[Any, np.dtype[np.float32]]

@overload
def avg_vel(values: pd.DataFrame, length: int, smooth: int, *, empty: Optional[float] = ...,
            gaps: _Gaps = ..., seed: _Seed = ..., threads: Optional[int] = ...,
            by: None = ..., order: None = ..., column: None = ...,
            axis: _Axis = ...) -> pd.DataFrame: ...
@overload
def avg_vel(values: pd.DataFrame, length: int, smooth: int, *, empty: Optional[float] = ...,
            gaps: _Gaps = ..., seed: _Seed = ..., threads: Optional[int] = ..., by: str,
            order: Optional[str] = ..., column: str, axis: None = ...) -> "pd.Series[float]": ...
@overload
def avg_vel(values: "pd.Series[Any]", length: int, smooth: int, *,
            empty: Optional[float] = ..., gaps: _Gaps = ..., seed: _Seed = ...,
            threads: Optional[int] = ..., axis: _Axis = ...) -> "pd.Series[float]": ...
@overload
def avg_vel(values: "np.ma.MaskedArray[Any, Any]", length: int, smooth: int, *,
            empty: Optional[float] = ..., gaps: _Gaps = ..., seed: _Seed = ...,
            threads: Optional[int] = ..., axis: _Axis = ...) -> _Masked: ...
@overload
def avg_vel(values: npt.ArrayLike, length: int, smooth: int, *, empty: Optional[float] = ...,
            gaps: _Gaps = ..., seed: _Seed = ..., threads: Optional[int] = ...,
            axis: _Axis = ...) -> _F32: ...
@overload
def avg_vel(values: Any, length: int, smooth: int, *, empty: Optional[float] = ...,
            gaps: _Gaps = ..., seed: _Seed = ..., threads: Optional[int] = ...,
            by: Optional[str] = ..., order: Optional[str] = ..., column: Optional[str] = ...,
            axis: _Axis = ...) -> Any: ...

@overload
def avg_acc(values: pd.DataFrame, length: int, smooth: int, *, empty: Optional[float] = ...,
            gaps: _Gaps = ..., threads: Optional[int] = ..., by: None = ..., order: None = ...,
            column: None = ..., axis: _Axis = ...) -> pd.DataFrame: ...
@overload
def avg_acc(values: pd.DataFrame, length: int, smooth: int, *, empty: Optional[float] = ...,
            gaps: _Gaps = ..., threads: Optional[int] = ..., by: str,
            order: Optional[str] = ..., column: str, axis: None = ...) -> "pd.Series[float]": ...
@overload
def avg_acc(values: "pd.Series[Any]", length: int, smooth: int, *,
            empty: Optional[float] = ..., gaps: _Gaps = ..., threads: Optional[int] = ...,
            axis: _Axis = ...) -> "pd.Series[float]": ...
@overload
def avg_acc(values: "np.ma.MaskedArray[Any, Any]", length: int, smooth: int, *,
            empty: Optional[float] = ..., gaps: _Gaps = ..., threads: Optional[int] = ...,
            axis: _Axis = ...) -> _Masked: ...
@overload
def avg_acc(values: npt.ArrayLike, length: int, smooth: int, *, empty: Optional[float] = ...,
            gaps: _Gaps = ..., threads: Optional[int] = ..., axis: _Axis = ...) -> _F32: ...
@overload
def avg_acc(values: Any, length: int, smooth: int, *, empty: Optional[float] = ...,
            gaps: _Gaps = ..., threads: Optional[int] = ..., by: Optional[str] = ...,
            order: Optional[str] = ..., column: Optional[str] = ...,
            axis: _Axis = ...) -> Any: ...

@overload
def avg_vel_acc(values: Union["pd.Series[Any]", pd.DataFrame, npt.ArrayLike], length: int,
                smooth: int, *, empty: Optional[float] = ..., gaps: _Gaps = ...,
                seed: _Seed = ..., threads: Optional[int] = ..., by: Optional[str] = ...,
                order: Optional[str] = ..., column: Optional[str] = ...) -> pd.DataFrame: ...
@overload
def avg_vel_acc(values: Any, length: int, smooth: int, *, empty: Optional[float] = ...,
                gaps: _Gaps = ..., seed: _Seed = ..., threads: Optional[int] = ...,
                by: Optional[str] = ..., order: Optional[str] = ...,
                column: Optional[str] = ...) -> Any: ...

def available_cores() -> int: ...
