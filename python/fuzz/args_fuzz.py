"""A fuzz target (atheris) over the native module's argument parsing: every
entry point of zarn._zarn and the public calls, given arguments drawn from
the fuzzer's bytes (arrays of every dtype, shape and stride, numbers of
every kind and range, strings, None, saved states cut and changed). Each
call either returns or raises TypeError, ValueError, OverflowError or
MemoryError; anything else, and any crash, is a finding.

    build/pypi-harden/bin/python python/fuzz/args_fuzz.py -max_total_time=20

(scripts/test.d/90-fuzz installs the package into that venv and runs it.)
"""

import copy
import pickle
import sys

import atheris

with atheris.instrument_imports():
    import numpy as np

    import zarn
    from zarn import _zarn

EXPECTED = (TypeError, ValueError, OverflowError, MemoryError)
DTYPES = [np.float32, np.float64, np.float16, np.int8, np.int16, np.int32, np.int64, np.uint8,
          np.uint16, np.uint32, np.uint64, np.bool_, np.complex64, object, ">f4", "<f8", ">i4"]
WORDS = ["skip", "propagate", "error", "value", "empty", "", "SKIP", "skip\0", "é"]
SPECIAL = [0.0, -0.0, np.nan, np.inf, -np.inf, 1e-45, 3.4e38, 1e300, -1e300,
           float(np.uint32(0x7F7FC99E).view(np.float32))]


class Draw:
    def __init__(self, data):
        self.fdp = atheris.FuzzedDataProvider(data)

    def int(self, lo, hi):
        return self.fdp.ConsumeIntInRange(lo, hi)

    def pick(self, items):
        return items[self.int(0, len(items) - 1)]

    def number(self):
        """A length, smooth or threads argument: any kind of object."""
        kind = self.int(0, 9)
        if kind <= 3:
            return self.int(-3, 40)
        if kind == 4:
            return self.pick([2**30 - 1, 2**30, 2**31 - 1, 2**31, 2**63, -(2**63), 10**30])
        if kind == 5:
            return self.pick([True, False, np.bool_(True)])
        if kind == 6:
            return self.pick([1.0, 2.5, np.nan, np.float32(3)])
        if kind == 7:
            return self.pick([np.int8(3), np.uint64(2**64 - 1), np.int64(-1)])
        if kind == 8:
            return self.pick([None, "3", b"3", [3], 3j])
        return self.fdp.ConsumeInt(8)

    def real(self):
        kind = self.int(0, 5)
        if kind <= 2:
            return self.pick(SPECIAL)
        if kind == 3:
            return self.fdp.ConsumeFloat()
        if kind == 4:
            return self.pick([None, "1", 1j, np.float32(2), np.float16(1), 10**400, True])
        return self.fdp.ConsumeInt(4)

    def word(self):
        if self.int(0, 7) == 0:
            return self.pick([None, 0, b"skip", ["skip"]])
        return self.pick(WORDS)

    def array(self):
        size = self.int(0, 80)
        dtype = self.pick(DTYPES)
        raw = np.array([self.real() if self.int(0, 3) else self.int(-5, 5) for _ in range(size)],
                       dtype=object)
        try:
            values = raw.astype(dtype)
        except (TypeError, ValueError, OverflowError):
            values = np.zeros(size, dtype=dtype)
        shape = self.int(0, 4)
        if shape == 1 and size:
            values = values[::self.int(1, 3)]
        elif shape == 2 and size >= 4:
            values = values[: size - size % 2].reshape(2, -1)
            if self.int(0, 1):
                values = values.T
        elif shape == 3:
            values = np.ma.masked_array(values, mask=[self.int(0, 1) == 1 for _ in range(size)])
        elif shape == 4 and self.int(0, 1):
            return self.pick([[1.0, 2.0], (), "prices", None, 3.0, [[1.0], [2.0, 3.0]]])
        return values


def saved_state(draw):
    cls = draw.pick([zarn.VelocityStream, zarn.AccelerationStream])
    s = cls(draw.int(1, 6), draw.int(1, 5), gaps=draw.pick(["skip", "propagate", "error"]))
    s.update_many(np.linspace(1, 2, draw.int(0, 30), dtype=np.float32))
    data = bytearray(s.to_bytes())
    for _ in range(draw.int(0, 3)):
        if data and draw.int(0, 1):
            data[draw.int(0, len(data) - 1)] = draw.int(0, 255)
        else:
            del data[draw.int(0, len(data)):]
    return bytes(data)


def one_call(draw):
    op = draw.int(0, 9)
    if op == 0:
        kind = draw.pick([0, 1, 2, -1, 2**40, None])
        args = [kind, draw.array(), draw.number(), draw.number(), draw.real(), draw.word(),
                draw.word()]
        if draw.int(0, 1):
            args.append(draw.pick([True, False, None, "yes"]))
        _zarn.fast(*args[:draw.int(6, len(args))])
    elif op == 1:
        indicator = _zarn.Indicator(draw.pick([0, 1]), draw.number(), draw.number(), draw.real(),
                                    draw.word(), draw.word())
        method = draw.int(0, 2)
        if method == 0:
            indicator.compute(draw.array(), draw.pick([None, draw.array()]))
        elif method == 1:
            matrix = draw.array()
            indicator.columns(matrix, draw.pick([matrix, np.empty((2, 2), np.float32, order="F"),
                                                 draw.array()]), draw.number())
        else:
            values = draw.array()
            starts = np.array(sorted(draw.int(-2, 90) for _ in range(draw.int(0, 5))),
                              dtype=draw.pick([np.int64, np.int32, np.float64]))
            out = draw.array()
            indicator.groups(values, out, starts, draw.number(),
                             *([draw.array()] if draw.int(0, 1) else []))
    elif op == 2:
        _zarn.vel_acc(draw.array(), draw.number(), draw.number(), draw.real(), draw.word(),
                      draw.word())
    elif op == 3:
        function = draw.pick([_zarn.slopes, _zarn.smooth, _zarn.meet])
        if function is _zarn.slopes:
            function(draw.array(), draw.number(), draw.number())
        elif function is _zarn.smooth:
            function(draw.array(), draw.number(), draw.pick([True, False, 2, None]), draw.real())
        else:
            function(draw.array(), draw.number())
    elif op == 4:
        _zarn.float32(draw.array())
    elif op in (5, 6):
        cls = draw.pick([zarn.VelocityStream, zarn.AccelerationStream])
        options = {}
        for name in draw.pick([(), ("empty",), ("gaps",), ("seed",), ("empty", "gaps", "seed")]):
            options[name] = draw.real() if name == "empty" else draw.word()
        s = cls(draw.number(), draw.number(), **options)
        for _ in range(draw.int(1, 8)):
            step = draw.int(0, 8)
            try:
                if step <= 1:
                    s.update(draw.real())
                elif step == 2:
                    s.preview(draw.real())
                elif step == 3:
                    s.update_many(draw.array())
                elif step == 4:
                    s = type(s).from_bytes(s.to_bytes())
                elif step == 5:
                    s = pickle.loads(pickle.dumps(s)) if draw.int(0, 1) else copy.copy(s)
                elif step == 6:
                    s.reset()
                elif step == 7:
                    s.__setstate__(saved_state(draw))
                else:
                    repr(s), s.bars, s.length, s.empty
            except EXPECTED:
                pass
    elif op == 7:
        cls = draw.pick([zarn.VelocityStream, zarn.AccelerationStream])
        s = cls.from_bytes(saved_state(draw))
        s.update(draw.real())
    elif op == 8:
        bare = draw.pick([zarn.VelocityStream, zarn.AccelerationStream]).__new__(zarn.VelocityStream)
        draw.pick([lambda: bare.update(1.0), bare.to_bytes, lambda: bare.__setstate__(b"")])()
    else:
        function = draw.pick([zarn.avg_vel, zarn.avg_acc, zarn.avg_vel_acc])
        options = {"empty": draw.real(), "gaps": draw.word()}
        if draw.int(0, 1):
            options["threads"] = draw.number()
        if function is not zarn.avg_vel_acc and draw.int(0, 2) == 0:
            options["axis"] = draw.pick([None, 0, 1, -1, 2, "x"])
        function(draw.array(), draw.number(), draw.number(), **options)


def test_one_input(data):
    draw = Draw(data)
    for _ in range(draw.int(1, 4)):
        try:
            one_call(draw)
        except EXPECTED:
            pass


if __name__ == "__main__":
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()
