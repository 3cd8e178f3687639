#!/usr/bin/python3
"""Runs the fenced code blocks of README.md, CONTRIBUTING.md and docs/*.md,
each page in order in a scratch copy of the checkout, so that a page whose
commands no longer work fails the suite.

    /usr/bin/python3 tests/project/doc_blocks.py [--jobs N] [--list] [PAGE...]

The blocks of a page:
  ```sh                 run with bash, in order, in one shell (set -e), each
                        block starting at the top of the scratch copy
  ```LANG file=PATH     written to PATH (relative to the scratch copy's top)
                        before the next sh block runs
  ```text               output, shown and not run
  <!-- not run: WHY --> on the line right before a block: the block is not run
Any other block is an error, so that nothing on a page is left untried by
accident. Each page gets a fresh copy of the tracked files and of what
scripts/install-deps puts in a checkout (web/node_modules, the PyPI venvs), with the shared
data folder beside it (../shared, as in a checkout), and nothing built.
Logs go to build/docs/<page>.log.
"""

import argparse
import concurrent.futures
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
from pathlib import Path

TOP = Path(__file__).resolve().parents[2]
# What scripts/install-deps leaves inside a checkout, beside the tracked
# files: a page starts after it, as a user's checkout would.
INSTALLED = ["web/node_modules", "build/dotnet-runtimes", "build/pypi-python"]
FENCE = re.compile(r"^(`{3,})\s*(\S*)\s*(.*)$")
NOT_RUN = re.compile(r"^<!--\s*not run:\s*(.+?)\s*-->\s*$")


class PageError(Exception):
    pass


def blocks(page):
    """(line, kind, info, text, reason) for each fenced block of a page."""
    lines = page.read_text().split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        fence, lang, rest = m[1], m[2], m[3]
        start = i + 1
        j = start
        while j < len(lines) and not lines[j].startswith(fence):
            j += 1
        if j == len(lines):
            raise PageError(f"{page.name}:{i + 1}: the block is not closed")
        text = "\n".join(lines[start:j]) + "\n"
        prev = lines[i - 1] if i > 0 else ""
        skip = NOT_RUN.match(prev)
        yield i + 1, lang, rest, text, skip[1] if skip else None
        i = j + 1


def script_of(page):
    """The bash script that runs a page's blocks, and its not-run marks."""
    rel = page.relative_to(TOP)
    out = ["set -eo pipefail", 'trap \'echo "FAILED: $ZARN_DOC_BLOCK" >&2\' ERR']
    marks = []
    for line, lang, rest, text, reason in blocks(page):
        where = f"{rel}:{line}"
        if reason:
            marks.append((where, reason))
            continue
        if lang == "text":
            continue
        attrs = dict(a.split("=", 1) for a in rest.split() if "=" in a)
        if "file" in attrs:
            path = attrs["file"]
            if path.startswith("/") or ".." in Path(path).parts:
                raise PageError(f"{where}: file={path} must stay inside the checkout")
            delimiter = "ZARN_DOC_BLOCK_END"
            out.append(f"ZARN_DOC_BLOCK={shlex.quote(where)}")
            target = '"$ZARN_DOC_TOP"/' + shlex.quote(path)
            out.append(f'mkdir -p "$(dirname {target})"')
            out.append(f"cat > {target} <<'{delimiter}'\n{text}{delimiter}")
            continue
        if lang in ("sh", "bash", "shell"):
            out.append(f"ZARN_DOC_BLOCK={shlex.quote(where)}")
            out.append(f"echo '== {where}'")
            out.append(f"cd \"$ZARN_DOC_TOP\"\n{text}")
            continue
        raise PageError(f"{where}: a ```{lang} block that is neither run (sh, file=PATH), "
                        f"nor output (text), nor marked <!-- not run: why -->")
    return "\n".join(out) + "\n", marks


def scratch_copy(dest):
    files = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                           cwd=TOP, check=True, capture_output=True).stdout.split(b"\0")
    main = dest / "main"
    for f in files:
        if not f:
            continue
        src = TOP / os.fsdecode(f)
        if not src.is_file():
            continue  # deleted in the work tree
        target = main / os.fsdecode(f)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(src, target, follow_symlinks=False)
    for rel in INSTALLED:
        if (TOP / rel).is_dir():
            (main / rel).parent.mkdir(parents=True, exist_ok=True)
            # Hard links: the same files, no copy of their bytes.
            subprocess.run(["cp", "-al", str(TOP / rel), str(main / rel)], check=True)
    shared = (TOP.parent / "shared").resolve()
    if shared.is_dir():
        (dest / "shared").symlink_to(shared)
    return main


def run_page(page, work):
    name = str(page.relative_to(TOP)).replace("/", "_")
    script, marks = script_of(page)
    dest = work / name.removesuffix(".md")
    shutil.rmtree(dest, ignore_errors=True)
    dest.mkdir(parents=True)
    main = scratch_copy(dest)
    log = work / f"{name.removesuffix('.md')}.log"
    # Pages run side by side: each installs R packages into a library of
    # its own (first on R's search path), never into one they all share.
    r_library = dest / "R-library"
    r_library.mkdir()
    env = dict(os.environ, ZARN_DOC_TOP=str(main), R_LIBS=str(r_library))
    start = time.monotonic()
    with open(log, "w") as out:
        status = subprocess.run(["bash", "-c", script], cwd=main, env=env, stdout=out,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL).returncode
    seconds = time.monotonic() - start
    if status == 0:
        shutil.rmtree(dest, ignore_errors=True)
    return page, status, seconds, log, marks


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("pages", nargs="*", type=Path)
    parser.add_argument("--jobs", type=int, default=4, help="pages run at once")
    parser.add_argument("--list", action="store_true", help="check the pages and list the marks")
    args = parser.parse_args()
    pages = [p.resolve() for p in args.pages] or [TOP / "README.md", TOP / "CONTRIBUTING.md", *sorted((TOP / "docs").glob("*.md"))]

    problems = []
    for page in pages:
        try:
            _, marks = script_of(page)
        except PageError as e:
            problems.append(str(e))
            continue
        for where, reason in marks:
            print(f"not run: {where}: {reason}")
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    if args.list:
        return 0

    work = TOP / "build" / "docs"
    work.mkdir(parents=True, exist_ok=True)
    failed = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for page, status, seconds, log, _ in pool.map(lambda p: run_page(p, work), pages):
            rel = page.relative_to(TOP)
            print(f"-- {rel}: {'passed' if status == 0 else 'FAILED'} in {seconds:.0f} s ({log.relative_to(TOP)})")
            if status:
                failed.append((rel, log))
    for rel, log in failed:
        print(f"-- {rel} FAILED; the end of {log.relative_to(TOP)}:")
        print("".join(log.read_text(errors="replace").splitlines(keepends=True)[-40:]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
