import os
import re
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

import zarn

PACKAGE = Path(zarn.__file__).resolve().parent
# The package's sources, whichever copy of zarn the tests imported.
SOURCE = Path(__file__).resolve().parents[1]
BUILT = Path(zarn.library_path).resolve()
NAME = zarn._native.LIBRARY_NAME
# A copy of the package must not bring along a library someone put beside it.
LIBRARY_NAMES = ("libzarn.so", "libzarn.dylib", "Zarn.dll")


def copy_package(into):
    target = into / "zarn"
    shutil.copytree(PACKAGE, target, ignore=shutil.ignore_patterns("__pycache__", *LIBRARY_NAMES))
    return into


def import_zarn(path_entry, library=None):
    """Imports zarn from path_entry in a fresh interpreter; its stdout is the
    library path, or the import's failure is on stderr."""
    env = {k: v for k, v in os.environ.items() if k not in ("ZARN_LIBRARY", "PYTHONPATH")}
    if library is not None:
        env["ZARN_LIBRARY"] = str(library)
    env["PYTHONPATH"] = str(path_entry)
    return subprocess.run(
        [sys.executable, "-c", "import zarn; print(zarn.library_path); "
                               "print(zarn.avg_vel([0, 1, 4, 9], 1, 1)[2])"],
        cwd=path_entry, env=env, capture_output=True, text=True, timeout=60)


def beside(tmp_path):
    root = copy_package(tmp_path / "site")
    shutil.copy(BUILT, root / "zarn" / NAME)
    return root, root / "zarn" / NAME


def in_checkout(tmp_path):
    checkout = tmp_path / "checkout"
    copy_package(checkout / "python")
    library = checkout / "build" / "default" / "src" / NAME
    library.parent.mkdir(parents=True)
    shutil.copy(BUILT, library)
    return checkout / "python", library


def beside_in_checkout(tmp_path):
    path_entry, _ = in_checkout(tmp_path)
    shutil.copy(BUILT, path_entry / "zarn" / NAME)
    return path_entry, path_entry / "zarn" / NAME


@pytest.mark.parametrize("layout", [beside, in_checkout, beside_in_checkout])
def test_the_library_is_found_without_zarn_library(tmp_path, layout):
    path_entry, expected = layout(tmp_path)
    run = import_zarn(path_entry)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == [str(expected), "600.0"]


def test_zarn_library_comes_before_the_copy_beside_the_package(tmp_path):
    path_entry, _ = beside(tmp_path)
    elsewhere = tmp_path / "elsewhere" / NAME
    elsewhere.parent.mkdir()
    shutil.copy(BUILT, elsewhere)
    run = import_zarn(path_entry, library=elsewhere)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split()[0] == str(elsewhere)


@pytest.mark.parametrize("setup, message", [
    pytest.param(lambda tmp: (copy_package(tmp / "lonely"), None),
                 "cmake --build --preset default --target zarn", id="nowhere"),
    pytest.param(lambda tmp: (beside(tmp)[0], tmp / "missing" / NAME),
                 "ZARN_LIBRARY is .*missing.*, which is not a file", id="ZARN_LIBRARY missing"),
    pytest.param(lambda tmp: (beside(tmp)[0], Path(__file__)),
                 "zarn cannot load .*test_loading.py", id="ZARN_LIBRARY not a library"),
])
def test_no_usable_library_is_an_import_error_that_says_what_to_do(tmp_path, setup, message):
    path_entry, library = setup(tmp_path)
    run = import_zarn(path_entry, library=library)
    assert run.returncode != 0
    assert "ImportError" in run.stderr
    assert re.search(message, run.stderr), run.stderr


def pip(*arguments):
    return subprocess.run([sys.executable, "-m", "pip", *arguments, "--quiet", "--no-build-isolation",
                           "--no-deps", "--no-cache-dir", "--no-index"],
                          capture_output=True, text=True, timeout=300)


def test_pip_builds_a_platform_wheel_that_installs_offline(tmp_path):
    pytest.importorskip("pip", reason="pip is not installed (apt-get install python3-pip)")
    source = tmp_path / "source"
    shutil.copytree(SOURCE, source,
                    ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info",
                                                  *LIBRARY_NAMES))
    # Without the library beside the package there is nothing to carry.
    refused = pip("wheel", "--wheel-dir", str(tmp_path / "none"), str(source))
    assert refused.returncode != 0 and "copy the built library there" in refused.stderr
    shutil.copy(BUILT, source / "zarn" / NAME)
    built = pip("wheel", "--wheel-dir", str(tmp_path / "wheels"), str(source))
    assert built.returncode == 0, built.stderr
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    wheel = tmp_path / "wheels" / f"zarn-{zarn.__version__}-py3-none-{platform}.whl"
    assert [p.name for p in wheel.parent.iterdir()] == [wheel.name]
    target = tmp_path / "installed"
    install = pip("install", "--target", str(target), str(wheel))
    assert install.returncode == 0, install.stderr
    run = import_zarn(target)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == [str(target / "zarn" / NAME), "600.0"]
