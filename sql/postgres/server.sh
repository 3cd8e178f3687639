# A PostgreSQL server of one's own for the tests and the benchmark: initdb
# as the postgres user into a temporary folder, a Unix socket there and no
# TCP port. Source it from the top of the checkout, as root, then
#   pg_server_start DIR [SETTING=VALUE ...]   (DIR: an empty folder)
#   pg_server_stop                           (safe to call twice; use it from a trap)
# After start, PGHOST and PGUSER point psql, pg_regress and libpq at it.

pg_server_start() {
  local dir=$1 option options=()
  shift
  pg_bindir=$(pg_config --bindir)
  pg_server_dir="$dir/server"
  mkdir "$pg_server_dir" && chown postgres: "$pg_server_dir" && chmod 700 "$pg_server_dir"
  for option in listen_addresses= "unix_socket_directories=$pg_server_dir" fsync=off "$@"; do
    options+=("-c ${option%%=*}='${option#*=}'")
  done
  runuser -u postgres -- "$pg_bindir/initdb" --no-sync --auth=trust --username=postgres \
    -D "$pg_server_dir/data" >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; return 1; }
  runuser -u postgres -- "$pg_bindir/pg_ctl" -D "$pg_server_dir/data" -l "$pg_server_dir/log" -w \
    -o "${options[*]}" start >/dev/null || { cat "$pg_server_dir/log" >&2; return 1; }
  export PGHOST=$pg_server_dir PGUSER=postgres
}

pg_server_stop() {
  if [ -n "${pg_server_dir:-}" ] && [ -f "$pg_server_dir/data/postmaster.pid" ]; then
    runuser -u postgres -- "$pg_bindir/pg_ctl" -D "$pg_server_dir/data" -m fast -w stop >/dev/null || true
  fi
}
