import sys
from pathlib import Path

# The package under test is the one in this checkout, unless the run says
# otherwise through PYTHONPATH.
_PYTHON_DIR = str(Path(__file__).resolve().parents[1])
if _PYTHON_DIR not in sys.path:
    sys.path.append(_PYTHON_DIR)


def pytest_configure(config):
    config.addinivalue_line("markers", "cluster: starts a Dask LocalCluster on 127.0.0.1 "
                                       "(deselect with -m 'not cluster')")
    # Debian's distributed on its tornado: harmless, and not ours to fix.
    config.addinivalue_line("filterwarnings",
                            "ignore:make_current is deprecated:DeprecationWarning")
