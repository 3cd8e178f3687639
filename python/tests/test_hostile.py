"""What a hostile or careless caller does: threads sharing a stream or
changing an argument under a call, sizes past the library's count, a
process whose floating-point mode was set by another module. Each runs in
a child process, so that a crash is a failure (and under the AddressSanitizer
build of scripts/test.d/30-python, a report) rather than the end of the
suite."""

import os
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import zarn
from support import REPOSITORY, golden_digests, SP500_CSV

PACKAGE_PARENT = str(Path(zarn.__file__).resolve().parents[1])
TESTS = str(Path(__file__).resolve().parent)


def run_python(code, timeout=120):
    """code in a child Python that imports this zarn; its stdout."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([PACKAGE_PARENT, TESTS]))
    run = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True,
                         text=True, timeout=timeout, env=env)
    assert run.returncode == 0, f"exit {run.returncode}\n{run.stdout}\n{run.stderr}"
    return run.stdout


def test_a_second_thread_on_a_stream_is_refused_and_changes_nothing():
    out = run_python("""
        import copy, pickle, threading
        import numpy as np
        import zarn

        prices = (1000 + np.cumsum(np.random.default_rng(3).normal(size=10**7))).astype(np.float32)
        for cls in (zarn.VelocityStream, zarn.AccelerationStream):
            s = cls(14, 3, gaps="error")
            expected = cls(14, 3, gaps="error").update_many(prices)
            started, result = threading.Event(), {}

            def feed():
                started.set()
                while True:
                    try:  # the first thread's look at bars may hold the stream as this starts
                        result["out"] = s.update_many(prices)
                        return
                    except zarn.StreamBusyError:
                        result["refused first"] = True

            worker = threading.Thread(target=feed)
            worker.start()
            started.wait()
            refused, calls = set(), {
                "update": lambda: s.update(1.0), "preview": lambda: s.preview(1.0),
                "update_many": lambda: s.update_many(prices[:1000]), "reset": s.reset,
                "to_bytes": s.to_bytes, "copy": lambda: copy.copy(s),
                "pickle": lambda: pickle.dumps(s), "bars": lambda: s.bars,
                "__init__": lambda: s.__init__(2, 2),
                "__setstate__": lambda: s.__setstate__(cls(2, 2).to_bytes())}
            while not refused and worker.is_alive():  # until the first thread is in its call
                try:
                    s.bars
                except zarn.StreamBusyError:
                    refused.add("bars")
            for name, call in calls.items():
                if not worker.is_alive():
                    break
                try:
                    call()
                except zarn.StreamBusyError as error:
                    assert isinstance(error, RuntimeError) and "another thread" in str(error)
                    refused.add(name)
            worker.join()
            # While the first thread fed the stream every call of the second
            # was refused whole: its bars are the bits of a stream of its own.
            assert np.array_equal(result["out"].view(np.uint32), expected.view(np.uint32))
            print(cls.__name__, len(refused))
    """)
    for line in out.splitlines():
        assert int(line.split()[1]) >= 2, out


def test_a_gap_written_by_another_thread_during_update_many_is_harmless():
    # The values are copied (under the GIL) before any is fed: the stream
    # sees them all or none, and a gap among them is refused before any is
    # fed, with the GIL held when the error is raised.
    out = run_python("""
        import threading
        import numpy as np
        import zarn

        base = (1000 + np.cumsum(np.random.default_rng(4).normal(size=2 * 10**6))).astype(np.float32)
        expected = zarn.VelocityStream(14, 3, gaps="error").update_many(base)
        outcomes = set()
        for attempt in range(20):
            prices = base.copy()
            s = zarn.VelocityStream(14, 3, gaps="error")
            stop = threading.Event()

            def vandal():
                j = 0
                while not stop.is_set():
                    prices[(j * 7919) % prices.size] = np.nan
                    j += 1

            t = threading.Thread(target=vandal)
            t.start()
            try:
                out = s.update_many(prices)
                assert np.array_equal(out.view(np.uint32), expected.view(np.uint32))
                assert s.bars == prices.size
                outcomes.add("fed")
            except ValueError as error:
                assert "gap (NaN) at bar" in str(error) and s.bars == 0, (error, s.bars)
                outcomes.add("refused")
            finally:
                stop.set()
                t.join()
        print(sorted(outcomes))
    """)
    assert "refused" in out or "fed" in out


def test_groups_reads_the_starts_it_checked():
    # starts is checked and used from a copy: another thread rewriting it
    # during the call cannot send a group past the arrays.
    out = run_python("""
        import threading
        import numpy as np
        from zarn import _zarn

        n = 4 * 10**6
        values = np.linspace(1.0, 2.0, n, dtype=np.float32)
        starts = np.linspace(0, n, 9).astype(np.int64)
        good = starts.copy()
        indicator = _zarn.Indicator(1, 14, 3, None, "skip")
        expected = np.empty_like(values)
        assert indicator.groups(values, expected, good, 1) is None
        stop = threading.Event()

        def vandal():
            while not stop.is_set():
                starts[1:-1] = 10**15
                starts[1:-1] = good[1:-1]

        t = threading.Thread(target=vandal)
        t.start()
        kept = 0
        try:
            for _ in range(50):
                out = np.empty_like(values)
                try:
                    assert indicator.groups(values, out, starts, 4) is None
                except ValueError as error:
                    assert "starts must rise" in str(error)
                    continue
                assert np.array_equal(out.view(np.uint32), expected.view(np.uint32))
                kept += 1
        finally:
            stop.set()
            t.join()
        print("computed", kept)
    """)
    assert out.startswith("computed")


def test_a_series_past_the_count_is_refused_on_every_path():
    # 2**31 float32 zeros: calloc'd pages that nothing touches unless a call
    # copies or computes them (as the old direct Series path did, into an
    # output it never wrote).
    huge = np.zeros(2**31, dtype=np.float32)
    series = pd.Series(huge, copy=False)
    assert np.shares_memory(series.to_numpy(), huge)
    calls = [lambda: zarn.avg_vel(series, 14, 3), lambda: zarn.avg_acc(series, 14, 3),
             lambda: zarn.avg_vel(series, 14, 3, gaps="propagate", empty=None),
             lambda: zarn.avg_vel_acc(series, 14, 3), lambda: zarn.avg_vel(huge, 14, 3),
             lambda: zarn.avg_vel(huge, 14, 3, threads=2)]
    for call in calls:
        with pytest.raises(ValueError, match=r"2\*\*31 - 1"):
            call()
    from zarn import _zarn

    indicator = _zarn.Indicator(0, 14, 3, None, "propagate")
    for call in (lambda: indicator.compute(huge), lambda: _zarn.raw(0, huge, 14, 3),
                 lambda: _zarn.vel_acc(huge, 14, 3, None, "skip", "value")):
        with pytest.raises(ValueError, match=r"2\*\*31 - 1"):
            call()


@pytest.fixture(scope="module")
def fast_math_library(tmp_path_factory):
    import platform

    if platform.machine().lower() not in ("x86_64", "amd64", "i686", "i386"):
        pytest.skip("the MXCSR probe is for x86")
    compiler = shutil.which("gcc") or shutil.which("cc")
    if compiler is None:
        pytest.skip("no C compiler to build the -Ofast module")
    # Built and linked with -Ofast: its start-up code sets flush-to-zero and
    # denormals-are-zero when it is loaded; set_ftz does it in any case.
    library = tmp_path_factory.mktemp("fastmath") / "libftz.so"
    subprocess.run([compiler, "-Ofast", "-shared", "-fPIC",
                    str(REPOSITORY / "tests" / "support" / "fast_math_module.c"), "-o", str(library)],
                   check=True)
    return library


def test_a_process_whose_mode_another_module_set_to_flush_to_zero_gets_the_digests(
        fast_math_library):
    if not SP500_CSV.is_file():
        pytest.skip(f"no reference data at {SP500_CSV}")
    out = run_python(f"""
        import ctypes
        import numpy as np
        import pandas as pd
        from support import digest, golden_digests, sp500_closes

        # Subnormal prices, and the same as float64 in forms numpy would
        # round in the process's mode, made before the mode is set.
        tiny = ((np.arange(64) % 5) * 700000).astype(np.uint32).view(np.float32)
        wide = tiny.astype(np.float64)
        forms = [wide.tolist(), wide[::-1][::-1], pd.Series(wide), pd.DataFrame({{"a": wide}})]

        ftz = ctypes.CDLL({str(fast_math_library)!r})
        ftz.set_ftz()
        ftz.halve.restype = ctypes.c_float
        ftz.halve.argtypes = [ctypes.c_float]
        assert ftz.mxcsr() & 0x8040 == 0x8040
        assert ftz.halve(1e-38) == 0.0  # the process flushes subnormals now

        import zarn
        from zarn import _zarn

        closes = sp500_closes()
        # Rows with a length or smooth below 1 are the C functions' alone.
        rows = [r for r in golden_digests() if min(r[:2]) >= 1]
        for length, smooth, vel, acc in rows:
            assert digest(zarn.avg_vel(closes, length, smooth, empty=None)) == vel
            assert digest(zarn.avg_acc(closes, length, smooth, empty=None)) == acc
            stream = zarn.VelocityStream(length, smooth, empty=None)
            assert digest(stream.update_many(closes)) == vel
        frame = pd.DataFrame({{"a": closes, "b": closes}})
        assert digest(zarn.avg_vel(frame, 14, 3, empty=None)["b"]) == digest(
            zarn.avg_vel(closes, 14, 3, empty=None))
        # The subnormal prices: the C function itself, in the process's
        # mode, flushes them; no zarn call does, nor its rounding of float64.
        c_flushed = _zarn.raw(0, tiny, 3, 2)
        ours = zarn.avg_vel(tiny, 3, 2, empty=None)
        results = [zarn.avg_vel(f, 3, 2, empty=None) for f in forms]
        results.append(np.array(list(map(zarn.VelocityStream(3, 2, empty=None).update, tiny)),
                                dtype=np.float32))
        results.append(np.array(list(map(zarn.VelocityStream(3, 2, empty=None).update, wide.tolist())),
                                dtype=np.float32))
        assert np.array_equal(zarn.AccelerationStream(3, 2, empty=None).update_many(wide).view(
            np.uint32), zarn.avg_acc(tiny, 3, 2, empty=None).view(np.uint32))
        assert ftz.mxcsr() & 0x8040 == 0x8040  # the process's mode is left as it was
        flushed = not np.array_equal(c_flushed.view(np.uint32), ours.view(np.uint32))
        same = [np.array_equal(np.asarray(r, np.float32).ravel().view(np.uint32),
                               ours.view(np.uint32)) for r in results]
        same = "".join("1" if s else "0" for s in same)
        print(len(rows), flushed, ours.view(np.uint32).tobytes().hex(), same)
    """)
    count, flushed, ours, same = out.split()
    assert int(count) == len([r for r in golden_digests() if min(r[:2]) >= 1])
    # The C function in that mode does lose the subnormals, so the test shows the guard.
    assert flushed == "True"
    tiny = ((np.arange(64) % 5) * 700000).astype(np.uint32).view(np.float32)
    assert ours == zarn.avg_vel(tiny, 3, 2, empty=None).view(np.uint32).tobytes().hex()
    assert set(same) == {"1"}, same
