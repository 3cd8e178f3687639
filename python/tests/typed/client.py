"""A typed client of zarn, as a user writes one: checked by mypy --strict
(test_typing.py). Every assignment states the type the call must give."""

import copy
import pickle

import numpy as np
import numpy.typing as npt
import pandas as pd

import zarn


def closes() -> "pd.Series[float]":
    index = pd.date_range("2020-01-01", periods=40, name="date")
    return pd.Series(np.linspace(100.0, 120.0, 40), index=index, name="close")


def batch() -> None:
    prices = closes()
    velocity: "pd.Series[float]" = zarn.avg_vel(prices, 14, 3)
    acceleration: "pd.Series[float]" = zarn.avg_acc(prices, 14, 3, gaps="error")
    raw: npt.NDArray[np.float32] = zarn.avg_vel(prices.to_numpy(), 14, 3, empty=None)
    listed: npt.NDArray[np.float32] = zarn.avg_acc([1.0, 2.0, 4.0], 1, 1)
    wide: pd.DataFrame = zarn.avg_vel(pd.DataFrame({"a": prices, "b": prices}), 14, 3)
    rows: npt.NDArray[np.float32] = zarn.avg_vel(np.ones((2, 40)), 14, 3, axis=1)
    both: pd.DataFrame = zarn.avg_vel_acc(prices, 14, 3, seed="empty")
    first: int = zarn.first_vel_index(14) + zarn.first_acc_index(14)
    print(velocity.iloc[-1], acceleration.iloc[-1], raw[-1], listed[-1], wide.shape,
          rows.shape, both.shape, first)


def streams() -> None:
    stream = zarn.VelocityStream(14, 3, gaps="skip", seed="value")
    value: np.float32 = stream.update(101.5)
    forming: np.float32 = stream.preview(102.0)
    many: npt.NDArray[np.float32] = stream.update_many([102.0, 103.0])
    state: bytes = stream.to_bytes()
    again: zarn.VelocityStream = zarn.VelocityStream.from_bytes(state)
    twin: zarn.VelocityStream = copy.copy(again)
    acceleration = zarn.AccelerationStream(5, 2, empty=None)
    fed: int = acceleration.bars + twin.length + twin.smooth
    pickled: bytes = pickle.dumps(acceleration)
    try:
        acceleration.reset()
    except zarn.StreamBusyError as busy:
        print(busy)
    print(value, forming, many, fed, len(pickled), stream.gaps, twin.seed)


if __name__ == "__main__":
    batch()
    streams()
