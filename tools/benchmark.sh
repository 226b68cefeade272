#!/usr/bin/env bash
# Times a recovery against the engine's own backup of the same database.
#
# Makes (once, then reuses) a database of 1,000,000 rows of mixed types with some
# text blobs, then runs on that file, one after the other in this run:
#   qyv-recover DB OUT            (build/linux, no engine)
#   gbak -b DB BACKUP             (the engine, embedded)
# and prints wall time, CPU time and peak memory of each and the time ratio.
#
#   tools/benchmark.sh [--rows N] [--fresh] [--runs K]
#     --rows N   rows in the database (default 1000000)
#     --fresh    make the database again even when one of that size exists
#     --runs K   time each tool K times and keep the fastest run (default 1)
# Env: QYV_BIN (binaries; default build/linux/bin, built when missing).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
rows=1000000
fresh=""
runs=1
while [ "$#" -gt 0 ]; do
  case "$1" in
    --rows) rows="$2"; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --runs) runs="$2"; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "benchmark.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$rows$runs" in *[!0-9]*) echo "benchmark.sh: --rows and --runs take numbers" >&2; exit 2 ;; esac

if [ ! -x /usr/bin/time ]; then
  echo "installing time (for /usr/bin/time -v)"
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q time </dev/null >/dev/null
  else
    sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install -y -q time </dev/null >/dev/null
  fi
fi

bin="${QYV_BIN:-$repo/build/linux/bin}"
if [ -z "${QYV_BIN:-}" ]; then
  [ -f "$repo/build/linux/CMakeCache.txt" ] ||
    cmake -S "$repo" -B "$repo/build/linux" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$repo/build/linux" -j"$(nproc)" --target qyv-recover qyvdll vqcmn \
    >"$repo/build/benchmark-build.log" 2>&1 ||
    { cat "$repo/build/benchmark-build.log" >&2; echo "benchmark.sh: build failed" >&2; exit 1; }
fi
host="$bin/qyv-recover"
[ -x "$host" ] || { echo "benchmark.sh: $host is missing" >&2; exit 1; }

work="$(dirname "$(realpath -m "$bin")")/benchmark"
mkdir -p "$work"
export QYV_BUILD_DIR="$(dirname "$work")"
source "$repo/tests/support/firebird_env.sh"
fb_available || { echo "benchmark.sh: $FB_ENV_ERROR" >&2; exit 1; }
[ -n "$FB_GBAK" ] || { echo "benchmark.sh: gbak is missing (firebird3.0-utils)" >&2; exit 1; }

db="$work/bench-$rows.fdb"
if [ -n "$fresh" ] || [ ! -f "$db" ]; then
  echo "making $db ($rows rows)..."
  start=$(date +%s)
  rm -f "$db" "$db.part"
  # Rows are inserted by EXECUTE BLOCK loops inside the engine, 100,000 per
  # transaction; every 10th row has a short text blob, every 1000th a long one.
  {
    cat <<'SQL'
CREATE TABLE BENCH (
  ID      INTEGER NOT NULL,
  CODE    CHAR(10),
  NAME    VARCHAR(60),
  AMOUNT  NUMERIC(15,2),
  RATIO   DOUBLE PRECISION,
  SMALL   SMALLINT,
  BIG     BIGINT,
  CREATED TIMESTAMP,
  BORN    DATE,
  FLAG    BOOLEAN,
  NOTE    BLOB SUB_TYPE TEXT
);
COMMIT;
SET TERM ^ ;
SQL
    from=0
    while [ "$from" -lt "$rows" ]; do
      to=$((from + 100000))
      [ "$to" -gt "$rows" ] && to=$rows
      cat <<SQL
EXECUTE BLOCK AS
  DECLARE I INTEGER = $from;
  DECLARE NOTE BLOB SUB_TYPE TEXT;
BEGIN
  WHILE (I < $to) DO BEGIN
    NOTE = NULL;
    IF (MOD(I, 10) = 0) THEN
      NOTE = 'Note for row ' || I || ': ' || LPAD('', MOD(I, 200), 'abcdefghij');
    IF (MOD(I, 1000) = 0) THEN
      NOTE = NOTE || ASCII_CHAR(10) || LPAD('', 20000, 'The quick brown fox. ');
    INSERT INTO BENCH VALUES (:I, 'C' || MOD(:I, 100000),
      'Name ' || :I || IIF(MOD(:I, 3) = 0, ' O''Hara', ''),
      :I * 1.25 - 5000, :I / 7.0e0, MOD(:I, 30000) - 15000, :I * 1000003,
      DATEADD(:I SECOND TO TIMESTAMP '2020-01-01 00:00:00'), DATEADD(MOD(:I, 3650) DAY TO DATE '2015-01-01'),
      MOD(:I, 2) = 0, :NOTE);
    I = I + 1;
  END
END^
COMMIT^
SQL
      from=$to
    done
    printf 'SET TERM ; ^\n'
  } | fb_create "$db.part" 8192 NONE
  mv "$db.part" "$db"
  echo "made in $(( $(date +%s) - start )) s, $(du -h "$db" | cut -f1)"
fi

size=$(stat -c %s "$db")

# One timed run: prints "wall_seconds user+sys_seconds peak_kib exit_status".
timed() {
  local log="$work/time.log" status=0
  /usr/bin/time -v -o "$log" "$@" >"$work/last.out" 2>&1 || status=$?
  awk -v status="$status" '
    /Elapsed \(wall clock\)/ { n = split($NF, t, ":"); wall = (n == 3) ? t[1]*3600 + t[2]*60 + t[3] : t[1]*60 + t[2] }
    /User time/ { cpu += $NF }
    /System time/ { cpu += $NF }
    /Maximum resident set size/ { rss = $NF }
    END { printf "%.2f %.2f %d %d\n", wall, cpu, rss, status }' "$log"
}

best() {  # best of $runs: the run with the least wall time
  local name="$1" result line
  shift
  result=""
  for _ in $(seq "$runs"); do
    "$name"_prepare
    cat "$db" >/dev/null  # the same warm page cache for both tools
    line="$(timed "$@")"
    if [ "$(echo "$line" | cut -d' ' -f4)" != 0 ]; then
      echo "benchmark.sh: $name failed; its output:" >&2
      tail -20 "$work/last.out" >&2
    fi
    if [ -z "$result" ] || awk -v a="$line" -v b="$result" 'BEGIN { split(a, x, " "); split(b, y, " "); exit !(x[1] < y[1]) }'; then
      result="$line"
    fi
  done
  echo "$result"
}

qyv_prepare() { rm -rf "$work/recovered"; }
gbak_prepare() { rm -f "$work/bench.fbk"; }

echo "database: $db ($size bytes, $rows rows); best of $runs run(s)"
qyv="$(best qyv "$host" --quiet "$db" "$work/recovered")"
gbak="$(best gbak "$FB_GBAK" -b -user SYSDBA "$db" "$work/bench.fbk")"

read -r qyv_wall qyv_cpu qyv_rss qyv_status <<<"$qyv"
read -r gbak_wall gbak_cpu gbak_rss gbak_status <<<"$gbak"
printf '\n%-12s %10s %10s %14s %8s\n' tool "wall (s)" "cpu (s)" "peak RSS (MiB)" status
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
printf '%-12s %10s %10s %14s %8s\n' qyv-recover "$qyv_wall" "$qyv_cpu" "$(mib "$qyv_rss")" "$qyv_status"
printf '%-12s %10s %10s %14s %8s\n' "gbak -b" "$gbak_wall" "$gbak_cpu" "$(mib "$gbak_rss")" "$gbak_status"
if [ "$qyv_status" != 0 ] || [ "$gbak_status" != 0 ]; then
  echo "a tool failed (status above): no ratio"
  exit 1
fi
awk -v q="$qyv_wall" -v g="$gbak_wall" -v qm="$qyv_rss" -v gm="$gbak_rss" 'BEGIN {
  if (g > 0) printf "\ntime ratio qyv-recover / gbak: %.2f\n", q / g; else print "\ntime ratio: gbak took no measurable time";
  if (gm > 0) printf "memory ratio qyv-recover / gbak: %.2f\n", qm / gm }'
echo "recovered folder: $work/recovered ($(du -sh "$work/recovered" 2>/dev/null | cut -f1)); backup: $(du -h "$work/bench.fbk" 2>/dev/null | cut -f1)"
