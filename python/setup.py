"""Builds the package with its native module, zarn._zarn: the module's own
sources (native/*.cpp), every source of the library listed in the checkout's
src/sources.txt (the core and the engine) and the reader of price files from
its tools/ (the one the zarn tool and the page use), compiled here with the
flags of src/flags.txt and each library file's own flags from sources.txt,
so that the installed package needs no shared library. The version comes from
include/zarn.h.

    /usr/bin/python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-build-isolation ./python
"""

import os
import platform
import re
import struct
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
# The checkout holding this package; ZARN_SOURCE_DIR names another one.
TOP = Path(os.environ.get("ZARN_SOURCE_DIR", HERE.parent)).resolve()
SRC = TOP / "src"
TOOLS = TOP / "tools"
# The reader of price files: the same sources as the zarn tool's.
READER = ["csv.cpp", "csv_file.cpp", "decimal.cpp"]
HEADER = TOP / "include" / "zarn.h"


def version():
    text = HEADER.read_text()
    parts = [re.search(rf"^#define ZARN_VERSION_{p} (\d+)$", text, re.M) for p in
             ("MAJOR", "MINOR", "PATCH")]
    if not all(parts):
        raise SystemExit(f"error: no ZARN_VERSION_MAJOR/MINOR/PATCH lines in {HEADER}")
    return ".".join(p.group(1) for p in parts)


def target_isa():
    machine = platform.machine().lower()
    if machine in ("x86_64", "amd64", "i386", "i486", "i586", "i686", "x86"):
        return "x86"
    if machine in ("aarch64", "arm64"):
        return "aarch64"
    return "generic"


def _lines(path):
    """(line number, words) of a list of src/: # starts a comment."""
    if not path.is_file():
        raise SystemExit(f"error: {path} is missing: build the package from a checkout")
    for number, line in enumerate(path.read_text().splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if words:
            yield number, words


def library_sources(isa):
    """(source, its own flags) of the library for this target, from
    src/sources.txt: one source a line, relative to src/, then its group (all,
    or the instruction set it is for) and the flags of that file alone."""
    manifest = SRC / "sources.txt"
    sources = []
    for number, words in _lines(manifest):
        if len(words) < 2:
            raise SystemExit(f"error: {manifest}:{number}: a source without its group")
        path, group, flags = words[0], words[1], words[2:]
        if group in ("all", isa):
            if sys.platform == "win32" and any(f.startswith("-mavx") for f in flags):
                # MinGW's GCC does not realign its stack for ymm and zmm spills.
                flags = flags + ["-Wa,-muse-unaligned-vector-move"]
            sources.append((SRC / path, flags))
    return sources


def library_flags(isa):
    """The flags every source takes, from src/flags.txt: the language
    standard, the arithmetic flags, the 32-bit x86 ones there, and the
    definition of the target's group."""
    manifest = SRC / "flags.txt"
    groups = {words[0]: words[1:] for _, words in _lines(manifest)}
    for needed in ("std", "all"):
        if needed not in groups:
            raise SystemExit(f"error: {manifest} has no '{needed}' line")
    flags = groups["std"] + groups["all"]
    if isa == "x86" and struct.calcsize("P") == 4:
        flags += groups.get("x86-32", [])
    return flags + groups.get(f"define-{isa}", [])


class BuildCore(build_ext):
    """Compiles the library beside the module, each file with its own flags,
    on as many threads as there are cores (or ZARN_BUILD_JOBS)."""

    def build_extension(self, ext):
        if not HEADER.is_file():
            raise SystemExit(f"error: {HEADER} is missing: build the package from a checkout "
                             f"(or set ZARN_SOURCE_DIR to one)")
        import numpy

        isa = target_isa()
        # The library's flags, and the module's symbols kept inside it.
        base = library_flags(isa) + ["-fvisibility=hidden", "-fvisibility-inlines-hidden"]
        # Python's own CFLAGS may carry options for C only.
        self.compiler.compiler_so = [f for f in self.compiler.compiler_so
                                     if f not in ("-Wstrict-prototypes", "-std=c99")]
        include = [str(TOP / "include"), str(SRC), str(TOOLS), numpy.get_include()]
        native = sorted((HERE / "native").glob("*.cpp"))
        units = ([(path, []) for path in native] + [(TOOLS / name, []) for name in READER]
                 + library_sources(isa))
        temp = Path(self.build_temp)

        def compile_one(unit):
            path, flags = unit
            return self.compiler.compile([str(path)], output_dir=str(temp), include_dirs=include,
                                         extra_postargs=base + flags, debug=self.debug)

        # ZARN_BUILD_JOBS: at most that many compilers at once.
        jobs = int(os.environ.get("ZARN_BUILD_JOBS") or os.cpu_count() or 1)
        with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
            objects = [o for found in pool.map(compile_one, units) for o in found]
        ext_path = self.get_ext_fullpath(ext.name)
        Path(ext_path).parent.mkdir(parents=True, exist_ok=True)
        link_flags = ["-pthread"]
        if sys.platform.startswith("linux"):
            link_flags += ["-static-libstdc++", "-static-libgcc"] if os.environ.get(
                "ZARN_STATIC_RUNTIME") else []
        self.compiler.link_shared_object(objects, ext_path, libraries=["stdc++"],
                                         extra_postargs=link_flags,
                                         target_lang="c++", debug=self.debug)


setup(version=version(),
      ext_modules=[Extension("zarn._zarn", sources=[])],
      cmdclass={"build_ext": BuildCore})
