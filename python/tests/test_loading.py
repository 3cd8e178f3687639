"""The package as pip installs it: from the tree as it is, into a venv, with
the library's core compiled into its native module."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import zarn
from support import REPOSITORY

HEADER = REPOSITORY / "include" / "zarn.h"


def header_version():
    text = HEADER.read_text()
    return re.search(r'^#define ZARN_VERSION_STRING "([0-9.]+)"$', text, re.M).group(1)


def test_the_version_is_the_headers():
    assert zarn.__version__ == header_version()


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """A clean copy of the tree's sources (no build output), installed by pip
    into a venv that sees the system's numpy and pandas; its python."""
    pytest.importorskip("pip", reason="pip is not installed (apt-get install python3-pip)")
    top = tmp_path_factory.mktemp("tree")
    ignore = shutil.ignore_patterns("__pycache__", "build", "*.egg-info", "*.so")
    for part in ("python", "src", "include", "tools"):
        shutil.copytree(REPOSITORY / part, top / part, ignore=ignore)
    venv = top / "venv"
    # The system interpreter: the one whose numpy the module is built against.
    base = getattr(sys, "_base_executable", sys.executable)
    subprocess.run([base, "-m", "venv", "--system-site-packages", str(venv)], check=True,
                   timeout=120)
    python = venv / "bin" / "python"
    if sys.prefix != sys.base_prefix:
        # Run from a venv (the PyPI one): the new venv sees its packages too,
        # numpy and setuptools among them, through a path file.
        import site

        inner = subprocess.run([str(python), "-c", "import site; print(site.getsitepackages()[0])"],
                               capture_output=True, text=True, check=True).stdout.strip()
        Path(inner, "outer-venv.pth").write_text("\n".join(site.getsitepackages()) + "\n")
    install = subprocess.run([str(python), "-m", "pip", "install", "--quiet", "--no-build-isolation",
                              "--no-deps", "--no-index", "--no-cache-dir", str(top / "python")],
                             capture_output=True, text=True, timeout=600)
    assert install.returncode == 0, install.stdout + install.stderr
    # The source tree goes away: nothing of the install may point into it.
    shutil.rmtree(top / "src")
    return python, top


def run(python, code, cwd):
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "ZARN_LIBRARY")}
    return subprocess.run([str(python), "-c", code], cwd=cwd, env=env, capture_output=True,
                          text=True, timeout=120)


def test_pip_installs_the_whole_package_from_the_tree(installed):
    python, top = installed
    got = run(python, "import zarn, zarn._zarn as m; print(zarn.__version__); print(m.__file__); "
                      "print(zarn.avg_vel([0, 1, 4, 9], 1, 1)[2]); "
                      "print(zarn.VelocityStream(1, 1).update_many([0, 1, 4])[2])", cwd=top)
    assert got.returncode == 0, got.stderr
    version, module, velocity, streamed = got.stdout.split()
    assert version == header_version()
    assert Path(module).is_relative_to(top / "venv")
    assert (velocity, streamed) == ("600.0", "600.0")


def test_the_native_module_needs_no_shared_library(installed):
    python, top = installed
    module = run(python, "import zarn._zarn as m; print(m.__file__)", cwd=top).stdout.strip()
    ldd = shutil.which("ldd")
    if ldd is None:
        pytest.skip("no ldd here")
    linked = subprocess.run([ldd, module], capture_output=True, text=True).stdout
    assert "zarn" not in linked.replace(module, ""), linked
    nm = shutil.which("nm")
    if nm:
        exported = subprocess.run([nm, "-D", "--defined-only", module], capture_output=True,
                                  text=True).stdout.split()
        assert [name for name in exported if name.startswith(("Zarn", "_ZN4zarn"))] == []
