# Shell functions shared by scripts/test and its parts (scripts/test.d/*).
# Source it after cd to the checkout's top:  . scripts/lib.sh
#
# A part that cannot run on this machine says what is missing and what
# installs it. On a developer's machine it then skips (exit 0); with
# CI=true it fails, so that a missing install step shows instead of hiding
# behind a skip.

have() { command -v "$1" >/dev/null 2>&1; }

# part_unavailable WHAT INSTALL: the part cannot run; skip, or fail in CI.
part_unavailable() {
  if [ "${CI:-}" = true ]; then
    echo "FAILED: $1 (CI=true: a part that cannot run fails); install with: $2" >&2
    exit 1
  fi
  echo "SKIPPED: $1; install with: $2"
  exit 0
}

# require_commands INSTALL COMMAND...: every command on PATH, or the part
# is unavailable.
require_commands() {
  local install=$1 missing=() c
  shift
  for c in "$@"; do have "$c" || missing+=("$c"); done
  ((${#missing[@]} == 0)) || part_unavailable "needs ${missing[*]}" "$install"
}

# require_files INSTALL PATH...: every path exists, or the part is unavailable.
require_files() {
  local install=$1 missing=() f
  shift
  for f in "$@"; do [ -e "$f" ] || missing+=("$f"); done
  ((${#missing[@]} == 0)) || part_unavailable "needs ${missing[*]}" "$install"
}

# require_python_modules INSTALL MODULE...: Debian's python3 imports each one.
require_python_modules() {
  local install=$1 missing=() m
  shift
  [ -x /usr/bin/python3 ] || part_unavailable "needs /usr/bin/python3" "$install"
  for m in "$@"; do /usr/bin/python3 -c "import $m" 2>/dev/null || missing+=("$m"); done
  ((${#missing[@]} == 0)) || part_unavailable "needs the Python modules ${missing[*]} for /usr/bin/python3" "$install"
}

# deps_line LIST...: the install command for some of scripts/deps/*.txt.
deps_line() { echo "scripts/install-deps $*"; }

# require_built PATH...: files of the default preset's build, which scripts/test
# makes before the parts run.
require_built() {
  local f
  for f in "$@"; do
    [ -e "$f" ] || { echo "error: $f is missing; build it with: cmake --workflow --preset default" >&2; exit 1; }
  done
}

# cargo_directory_source DIR CRATE...: DIR becomes a directory source that
# holds the given .crate files unpacked and every crate of Debian's registry
# (/usr/share/cargo/registry), for `[source]` replacement in place of
# crates.io: what `cargo vendor` makes, from packaged crates.
cargo_directory_source() {
  local dir=$1 crate sum folder
  shift
  mkdir -p "$dir"
  for folder in /usr/share/cargo/registry/*/; do
    [ -e "$dir/$(basename "$folder")" ] || ln -s "${folder%/}" "$dir/"
  done
  for crate in "$@"; do
    folder=$(basename "$crate" .crate)
    rm -rf "${dir:?}/$folder"
    tar -xzf "$crate" -C "$dir"
    sum=$(sha256sum "$crate" | cut -d' ' -f1)
    printf '{"package":"%s","files":{}}\n' "$sum" >"$dir/$folder/.cargo-checksum.json"
  done
}
