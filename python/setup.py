"""The wheel carries the native library, so it is tagged for this platform
(py3-none-<platform>), not as pure Python; everything else is in
pyproject.toml."""

from pathlib import Path

from setuptools import setup

try:
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:  # setuptools before 70.1 takes it from the wheel package
    from wheel.bdist_wheel import bdist_wheel

LIBRARY_NAMES = ("libzarn.so", "libzarn.dylib", "Zarn.dll")


class PlatformWheel(bdist_wheel):
    def finalize_options(self):
        super().finalize_options()
        self.root_is_pure = False

    def get_tag(self):
        # Any Python 3 can load the library through ctypes; only the platform binds.
        return "py3", "none", super().get_tag()[2]

    def run(self):
        package = Path(__file__).resolve().parent / "zarn"
        if not any((package / name).is_file() for name in LIBRARY_NAMES):
            raise SystemExit(f"error: no {' or '.join(LIBRARY_NAMES)} in {package}: copy the "
                             f"built library there before building or installing the package")
        super().run()


setup(cmdclass={"bdist_wheel": PlatformWheel})
