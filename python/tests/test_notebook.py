"""The quickstart notebook in docs/ runs headless from top to bottom."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

from support import REPOSITORY, SP500_CSV

NOTEBOOK = REPOSITORY / "docs" / "python-quickstart.ipynb"


def test_the_notebook_is_stored_without_outputs():
    cells = json.loads(NOTEBOOK.read_text())["cells"]
    code = [c for c in cells if c["cell_type"] == "code"]
    assert code and all(c["outputs"] == [] and c["execution_count"] is None for c in code)


def test_the_notebook_runs(tmp_path):
    pytest.importorskip("nbconvert", reason="apt-get install jupyter-nbconvert python3-ipykernel")
    pytest.importorskip("ipykernel", reason="apt-get install python3-ipykernel")
    if not SP500_CSV.is_file():
        pytest.skip(f"no {SP500_CSV}")
    import zarn

    # The kernel is this interpreter, importing the zarn under test.
    package_parent = str(Path(zarn.__file__).resolve().parents[1])
    env = dict(os.environ, MPLBACKEND="module://matplotlib_inline.backend_inline",
               PYDEVD_DISABLE_FILE_VALIDATION="1",
               PYTHONPATH=os.pathsep.join([package_parent, os.environ.get("PYTHONPATH", "")]))
    run = subprocess.run([sys.executable, "-Xfrozen_modules=off", "-m", "jupyter", "nbconvert",
                          "--to", "notebook", "--execute", "--ExecutePreprocessor.timeout=120",
                          "--output-dir", str(tmp_path), str(NOTEBOOK)],
                         cwd=NOTEBOOK.parent, env=env, capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr[-3000:]
    executed = json.loads((tmp_path / NOTEBOOK.name).read_text())
    figure = executed["cells"][-1]["outputs"]
    assert any("image/png" in o.get("data", {}) for o in figure), "the chart was not drawn"
