"""Finds and loads the shared library and declares its two functions."""

import ctypes
import os
import sys
from pathlib import Path

EMPTY_VALUE_BITS = 0x7F7FC99E

if sys.platform == "win32":
    LIBRARY_NAME = "Zarn.dll"
elif sys.platform == "darwin":
    LIBRARY_NAME = "libzarn.dylib"
else:
    LIBRARY_NAME = "libzarn.so"

_PACKAGE_DIR = Path(__file__).resolve().parent

_HOW_TO_BUILD = (
    f"build it from a checkout with `cmake --preset default && cmake --build --preset "
    f"default --target zarn` (it lands in "
    f"build/default/src/{LIBRARY_NAME}), then copy it into {_PACKAGE_DIR} or set "
    f"ZARN_LIBRARY to its path"
)


def _checkout_library():
    # A package imported from a checkout finds the library its build made.
    for folder in _PACKAGE_DIR.parents:
        candidate = folder / "build" / "default" / "src" / LIBRARY_NAME
        if candidate.is_file():
            return candidate
    return None


def find_library():
    """The path the library is loaded from: ZARN_LIBRARY, else next to the
    package, else the build/default of the checkout holding the package."""
    configured = os.environ.get("ZARN_LIBRARY")
    if configured:
        path = Path(configured)
        if not path.is_file():
            raise ImportError(f"ZARN_LIBRARY is {configured!r}, which is not a file; "
                              f"point it at the built library, or unset it")
        return path
    beside = _PACKAGE_DIR / LIBRARY_NAME
    if beside.is_file():
        return beside
    found = _checkout_library()
    if found is not None:
        return found
    raise ImportError(f"zarn cannot find {LIBRARY_NAME}: {_HOW_TO_BUILD}")


def _load(path):
    try:
        # CDLL: the cdecl convention the library uses everywhere, and the GIL
        # is released for the duration of each call.
        library = ctypes.CDLL(str(path))
    except OSError as error:
        raise ImportError(f"zarn cannot load {path}: {error}") from error
    float_p = ctypes.POINTER(ctypes.c_float)
    functions = []
    for name in ("Zarn_Avg_Vel", "Zarn_Avg_Acc"):
        try:
            function = getattr(library, name)
        except AttributeError as error:
            raise ImportError(f"{path} does not export {name}; is it the zarn library?") from error
        function.argtypes = (float_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, float_p)
        function.restype = None
        functions.append(function)
    return functions


library_path = find_library()
avg_vel_function, avg_acc_function = _load(library_path)
float_pointer = ctypes.POINTER(ctypes.c_float)
