#!/usr/bin/env bash
# Times the way from a database file to a working database: qyv-recover + qyv-rebuild
# against the engine's own backup and restore (gbak -b + gbak -c) of the same file.
#
# Makes (once, then reuses) a database of 1,000,000 rows of mixed types with some
# text blobs, then, in this run and on that file, times each step K times in turn:
#   qyv-recover DB OUT            (build/linux, no engine)
#   qyv-rebuild OUT NEW.fdb       (the engine embedded, through its client library)
#   gbak -b DB BACKUP             (the engine, embedded)
#   gbak -c BACKUP RESTORED.fdb
# and prints the median wall time, CPU time and peak memory of each step, the rows per
# second of the rebuild, and the ratio of the two ways.
#
#   tools/benchmark.sh [--rows N] [--fresh] [--runs K]
#     --rows N   rows in the database (default 1000000)
#     --fresh    make the database again even when one of that size exists
#     --runs K   time each step K times and keep the median (default 3)
# Env: QYV_BIN (binaries; default build/linux/bin, built when missing).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
rows=1000000
fresh=""
runs=3
while [ "$#" -gt 0 ]; do
  case "$1" in
    --rows) rows="$2"; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --runs) runs="$2"; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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
  cmake --build "$repo/build/linux" -j"$(nproc)" --target qyv-recover qyvdll vqcmn qyv-rebuild \
    >"$repo/build/benchmark-build.log" 2>&1 ||
    { cat "$repo/build/benchmark-build.log" >&2; echo "benchmark.sh: build failed" >&2; exit 1; }
fi
host="$bin/qyv-recover"
rebuild="$bin/qyv-rebuild"
for tool in "$host" "$rebuild"; do
  [ -x "$tool" ] || { echo "benchmark.sh: $tool is missing" >&2; exit 1; }
done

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

# The steps of one round, in turn; each appends its line to $work/<step>.times.
round() {
  local line
  cat "$db" >/dev/null  # the same warm page cache for both ways
  rm -rf "$work/recovered" "$work/rebuilt.fdb"
  line="$(timed "$host" --quiet "$db" "$work/recovered")"
  echo "$line" >>"$work/recover.times"
  check recover "$line"
  line="$(timed "$rebuild" --quiet "$work/recovered" "$work/rebuilt.fdb")"
  echo "$line" >>"$work/rebuild.times"
  check rebuild "$line"
  cp "$work/last.out" "$work/rebuild.summary"
  cat "$db" >/dev/null
  rm -f "$work/bench.fbk" "$work/restored.fdb"
  line="$(timed "$FB_GBAK" -b -user SYSDBA "$db" "$work/bench.fbk")"
  echo "$line" >>"$work/backup.times"
  check "gbak -b" "$line"
  line="$(timed "$FB_GBAK" -c -user SYSDBA "$work/bench.fbk" "$work/restored.fdb")"
  echo "$line" >>"$work/restore.times"
  check "gbak -c" "$line"
}

check() {
  if [ "$(echo "$2" | cut -d' ' -f4)" != 0 ]; then
    echo "benchmark.sh: $1 failed; its output:" >&2
    tail -20 "$work/last.out" >&2
  fi
}

# The median of field F of a times file (the middle run; the lower middle for even K).
median() {
  sort -n -k"$2" "$work/$1.times" | awk -v f="$2" '{ v[NR] = $f } END { print v[int((NR + 1) / 2)] }'
}
worst_status() { awk '$4 != 0 { s = $4 } END { print s + 0 }' "$work/$1.times"; }

echo "database: $db ($size bytes, $rows rows); median of $runs run(s)"
rm -f "$work"/*.times
for _ in $(seq "$runs"); do round; done

mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
printf '\n%-14s %10s %10s %14s %8s\n' step "wall (s)" "cpu (s)" "peak RSS (MiB)" status
for step in recover rebuild backup restore; do
  case "$step" in
    recover) label=qyv-recover ;; rebuild) label=qyv-rebuild ;;
    backup) label="gbak -b" ;; restore) label="gbak -c" ;;
  esac
  printf '%-14s %10s %10s %14s %8s\n' "$label" "$(median "$step" 1)" "$(median "$step" 2)" \
    "$(mib "$(median "$step" 3)")" "$(worst_status "$step")"
done
# The sum of each round's two steps, then the median of the sums: one way's time.
paste -d' ' "$work/recover.times" "$work/rebuild.times" | awk '{ print $1 + $5, $2 + $6 }' >"$work/qyv.times"
paste -d' ' "$work/backup.times" "$work/restore.times" | awk '{ print $1 + $5, $2 + $6 }' >"$work/gbak.times"
qyv_total="$(median qyv 1)"
gbak_total="$(median gbak 1)"
printf '%-14s %10s %10s\n' "recover+rebuild" "$qyv_total" "$(median qyv 2)"
printf '%-14s %10s %10s\n' "gbak -b + -c" "$gbak_total" "$(median gbak 2)"
for step in recover rebuild backup restore; do
  if [ "$(worst_status "$step")" != 0 ]; then
    echo "a step failed (status above): no ratio"
    exit 1
  fi
done
rebuild_wall="$(median rebuild 1)"
awk -v q="$qyv_total" -v g="$gbak_total" -v r="$rows" -v w="$rebuild_wall" 'BEGIN {
  if (w > 0) printf "\nrows per second of qyv-rebuild: %d\n", r / w;
  if (g > 0) printf "time ratio (qyv-recover + qyv-rebuild) / (gbak -b + gbak -c): %.2f\n", q / g;
  else print "time ratio: gbak took no measurable time" }'
echo "qyv-rebuild's summary of the last run:"
sed 's/^/  /' "$work/rebuild.summary"
echo "recovered folder: $work/recovered ($(du -sh "$work/recovered" 2>/dev/null | cut -f1)); backup: $(du -h "$work/bench.fbk" 2>/dev/null | cut -f1)"
