"""The module rounds a Python float to float32 in integer arithmetic (no
mode of the thread reaches it, and reading the mode would cost a stream
update a sixth of its time): the same bits as the hardware's conversion in
the default mode, for every kind of double."""

import numpy as np

from zarn import _zarn


def doubles():
    rng = np.random.default_rng(29)
    every = rng.integers(0, 2**64, size=400_000, dtype=np.uint64)  # any bits at all
    # Exponents around float32's range: its largest, its normals, its subnormals,
    # and below half its least subnormal.
    exponent = rng.integers(1023 - 152, 1023 + 130, size=400_000).astype(np.uint64)
    near = (exponent << np.uint64(52)) | rng.integers(0, 2**52, size=400_000, dtype=np.uint64)
    near |= rng.integers(0, 2, size=400_000, dtype=np.uint64) << np.uint64(63)
    # Exactly halfway between two floats (the tie goes to even), and one
    # bit either side of halfway.
    floats = rng.integers(0, 0x7F800000, size=100_000, dtype=np.uint32).view(np.float32)
    halfway = floats.astype(np.float64).view(np.uint64) | np.uint64(1 << 28)
    edges = np.concatenate([halfway, halfway + np.uint64(1), halfway - np.uint64(1)])
    special = np.array([0.0, -0.0, np.inf, -np.inf, np.nan, -np.nan, 3.4028234663852886e38,
                        3.4028235677973366e38, 3.4028235677973362e38, 1.1754943508222875e-38,
                        1.1754942807573643e-38, 1.401298464324817e-45, 7.006492321624085e-46,
                        7.006492321624087e-46, 5e-324, -5e-324, 1e300, -1e300, 2.0**-150,
                        2.0**-149 * 1.5], dtype=np.float64)
    return np.concatenate([every.view(np.float64), near.view(np.float64), edges.view(np.float64),
                           special])


def test_the_rounding_gives_the_hardware_bits_for_every_kind_of_double():
    values = doubles()
    with np.errstate(all="ignore"):
        expected = values.astype(np.float32)
    got = _zarn._round(values)
    differ = np.flatnonzero(got.view(np.uint32) != expected.view(np.uint32))
    assert differ.size == 0, [(values[j].hex() if np.isfinite(values[j]) else values[j],
                               hex(got.view(np.uint32)[j]), hex(expected.view(np.uint32)[j]))
                              for j in differ[:5]]
