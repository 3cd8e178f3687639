#!/usr/bin/env bash
# Rows per second of the PostgreSQL extension: the window function against
# the array function and against reading the rows out into the C library
# and writing the results back (pg_roundtrip.c), for one ticker and for
# 1,000 tickers at each size. Each query runs twice on a warm server and the
# faster run counts. Run as root from anywhere, after
#   cmake --workflow --preset default && make -C sql/postgres install
#   bench/sql/postgres.sh [ROWS ...]        (default 100000 1000000 10000000;
#                                           ZARN_BENCH_TICKERS="1 1000" the ticker counts)
# A server of its own in a temporary folder; a table of results on stdout.
set -euo pipefail
cd "$(dirname "$0")/../.."
sizes=("$@")
((${#sizes[@]})) || sizes=(100000 1000000 10000000)
length=14 smooth=5

. sql/postgres/server.sh
tmp=$(mktemp -d /tmp/zarn-sql-bench.XXXXXX)
chmod 755 "$tmp"
trap 'pg_server_stop; rm -rf "$tmp"' EXIT
cc -O2 -o "$tmp/pg_roundtrip" bench/sql/pg_roundtrip.c -Iinclude -I"$(pg_config --includedir)" \
  -Lbuild/default/src -Wl,-rpath,"$PWD/build/default/src" -lzarn -lpq
pg_server_start "$tmp" shared_buffers=2GB work_mem=1GB maintenance_work_mem=1GB jit=off \
  max_parallel_workers_per_gather=0
psql() { command psql -X -q -v ON_ERROR_STOP=1 "$@"; }
psql -c "SET client_min_messages = warning" -c "CREATE EXTENSION zarn"
export PGOPTIONS="-c client_min_messages=warning"

# Seconds of the faster of two runs of a statement (psql's \timing).
seconds() {
  local best="" t run
  for run in 1 2; do
    t=$(psql -c '\timing on' -c "$1" | sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p' | tail -n 1)
    best=$(echo "$t ${best:-$t}" | awk '{print ($1 < $2 ? $1 : $2)}')
  done
  echo "$best" | awk '{print $1 / 1000}'
}
report() {  # rows tickers method seconds
  awk -v n="$1" -v t="$2" -v m="$3" -v s="$4" \
    'BEGIN { printf "%10d %8d  %-34s %9.3f s %12.0f rows/s %8.1f ns/row\n", n, t, m, s, n / s, s * 1e9 / n }'
}

window="WINDOW w AS (PARTITION BY ticker ORDER BY day)"
printf '%10s %8s  %-34s %11s %19s %15s\n' rows tickers method time rate "per row"
for rows in "${sizes[@]}"; do
  for tickers in ${ZARN_BENCH_TICKERS:-1 1000}; do
    # Bars as a table of them grows, a day of all tickers after another,
    # with its key (ticker, day).
    psql -c "DROP TABLE IF EXISTS bars" -c "
      CREATE UNLOGGED TABLE bars AS
        SELECT 'T' || lpad((i % $tickers)::text, 4, '0') AS ticker, (i / $tickers)::integer AS day,
               (1000 + 100 * sin(i / 5000.0) + (i::bigint * 7919 % 1000) / 100.0)::real AS close
        FROM generate_series(0, $rows - 1) i" \
      -c "ALTER TABLE bars ADD PRIMARY KEY (ticker, day)" -c "VACUUM ANALYZE bars"
    report "$rows" "$tickers" "lag() window (the window's own cost)" \
      "$(seconds "SELECT count(v) FROM (SELECT lag(close) OVER w AS v FROM bars $window) s")"
    report "$rows" "$tickers" "zarn_avg_vel window" \
      "$(seconds "SELECT count(v) FROM (SELECT zarn_avg_vel(close, $length, $smooth) OVER w AS v FROM bars $window) s")"
    report "$rows" "$tickers" "zarn_avg_acc window" \
      "$(seconds "SELECT count(v) FROM (SELECT zarn_avg_acc(close, $length, $smooth) OVER w AS v FROM bars $window) s")"
    report "$rows" "$tickers" "zarn_avg_vel array (array_agg)" \
      "$(seconds "SELECT sum(cardinality(v)) FROM (SELECT zarn_avg_vel(array_agg(close ORDER BY day), $length, $smooth) AS v FROM bars GROUP BY ticker) s")"
    report "$rows" "$tickers" "zarn_avg_vel window into a table" \
      "$(seconds "DROP TABLE IF EXISTS r; CREATE UNLOGGED TABLE r AS SELECT ticker, day, zarn_avg_vel(close, $length, $smooth) OVER w AS avg_vel FROM bars $window")"
    report "$rows" "$tickers" "zarn_avg_vel array into a table" \
      "$(seconds "DROP TABLE IF EXISTS r; CREATE UNLOGGED TABLE r AS SELECT ticker, unnest(array_agg(day ORDER BY day)) AS day, unnest(zarn_avg_vel(array_agg(close ORDER BY day), $length, $smooth)) AS avg_vel FROM bars GROUP BY ticker")"
    best=""
    for run in 1 2; do
      start=$(date +%s.%N)
      "$tmp/pg_roundtrip" "$length" "$smooth" >/dev/null
      t=$(echo "$(date +%s.%N) $start" | awk '{print $1 - $2}')
      best=$(echo "$t ${best:-$t}" | awk '{print ($1 < $2 ? $1 : $2)}')
    done
    report "$rows" "$tickers" "read out, C library, write back" "$best"
  done
done
