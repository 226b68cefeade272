#!/usr/bin/env bash
# Measures qyv against the engine's own tools on each workload, paired in one run:
#
#   rows       a table of N rows of mixed types, every 10th row with a short text blob
#   blobs      a table of large blobs (tens of KB each)
#   wide       a table of 300 columns
#   fb4-rows   the rows workload made by Firebird 4 (needs QYV_FB4_ROOT)
#   catalog-T  T tables with 3 indices and a trigger each, T/8 procedures, T/16 views
#
# Each database is made once (then reused, from build/linux/benchmark) with forced writes
# on, as in production. Each round, per workload and in turn, times:
#   cat DB > /dev/null          the physical floor: the file read once (warm cache)
#   qyv-recover DB OUT          (no engine)
#   dd of=FILE bs=1M            the bytes of OUT written into one file: with the floor,
#                               the least input and output any recovery does
#   qyv-rebuild OUT NEW.fdb     (the engine embedded, through its client library)
#   gbak -b DB BACKUP           (the engine, embedded)
#   gbak -c BACKUP RESTORED.fdb
# and prints, per workload, the median of each round's ratios:
#   recover / gbak -b,  (recover + rebuild) / (gbak -b + gbak -c),  recover / floor,
#   recover / (floor + the write of OUT's bytes)
# with the median wall times. Then the growth exponent of the recovery over the catalogs
# (log of the time ratio over log of the size ratio, smallest to largest).
#
#   tools/benchmark.sh [--runs K] [--only NAME[,NAME...]] [--smoke] [--fresh] [--jobs N]
#     --runs K    rounds (default 3)
#     --only      the workloads to run (rows,blobs,wide,fb4-rows,catalog)
#     --smoke     small sizes and one round: checks that every step runs, in a minute
#     --fresh     make the databases again
#     --jobs N    passed to qyv-recover (default: its own, one worker per processor)
# Env: QYV_BIN (binaries; default build/linux/bin, built when missing), QYV_FB4_ROOT.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
runs=3
only="rows,blobs,wide,fb4-rows,catalog"
smoke=""
fresh=""
jobs=()
while [ "$#" -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --smoke) smoke=1; runs=1; shift ;;
    --fresh) fresh=1; shift ;;
    --jobs) jobs=(--jobs "$2"); shift 2 ;;
    -h|--help) sed -n '2,32p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "benchmark.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$runs" in ''|*[!0-9]*) echo "benchmark.sh: --runs takes a number" >&2; exit 2 ;; esac

# Sizes: reduced from the production workloads so that the whole run takes minutes.
if [ -n "$smoke" ]; then
  rows=20000; blobs=200; wide_rows=500; catalogs="50 200"
else
  rows=1000000; blobs=5000; wide_rows=20000; catalogs="500 2000 8000"
fi

bin="${QYV_BIN:-$repo/build/linux/bin}"
if [ -z "${QYV_BIN:-}" ]; then
  [ -f "$repo/build/linux/CMakeCache.txt" ] ||
    cmake -S "$repo" -B "$repo/build/linux" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$repo/build/linux" -j4 --target qyv-recover qyvdll vqcmn qyv-rebuild \
    >"$repo/build/benchmark-build.log" 2>&1 ||
    { cat "$repo/build/benchmark-build.log" >&2; echo "benchmark.sh: build failed" >&2; exit 1; }
fi
for tool in qyv-recover qyv-rebuild; do
  [ -x "$bin/$tool" ] || { echo "benchmark.sh: $bin/$tool is missing" >&2; exit 1; }
done

work="$(dirname "$(realpath -m "$bin")")/benchmark"
mkdir -p "$work"
export QYV_BUILD_DIR="$(dirname "$work")"
source "$repo/tests/support/firebird_env.sh"
fb_available || { echo "benchmark.sh: $FB_ENV_ERROR" >&2; exit 1; }
[ -n "$FB_GBAK" ] || { echo "benchmark.sh: gbak is missing (firebird3.0-utils)" >&2; exit 1; }
GFIX="$(command -v gfix || true)"
[ -n "$GFIX" ] || { echo "benchmark.sh: gfix is missing (firebird3.0-utils)" >&2; exit 1; }

# ---- the databases -----------------------------------------------------------------

# make_db ENGINE DB GENERATOR: creates DB with writes not forced (faster), runs the SQL
# that GENERATOR prints, then switches forced writes on.
make_db() {
  local engine="$1" db="$2" generator="$3" start
  [ -z "$fresh" ] && [ -f "$db" ] && return 0
  echo "making $(basename "$db")..."
  start=$(date +%s)
  rm -f "$db" "$db.part"
  if [ "$engine" = 4 ]; then
    printf '' | fb4_create "$db.part" 8192 NONE
    "$FB4_BIN/gfix4" -user SYSDBA -write async "$db.part"
    "$generator" | fb4_isql "$db.part" >/dev/null
    "$FB4_BIN/gfix4" -user SYSDBA -write sync "$db.part"
  else
    printf '' | fb_create "$db.part" 8192 NONE
    "$GFIX" -user SYSDBA -write async "$db.part"
    "$generator" | fb_isql "$db.part" >/dev/null
    "$GFIX" -user SYSDBA -write sync "$db.part"
  fi
  mv "$db.part" "$db"
  echo "  made in $(( $(date +%s) - start )) s, $(du -h "$db" | cut -f1)"
}

# Rows inserted by EXECUTE BLOCK loops inside the engine, 100,000 per transaction.
rows_sql() {
  cat <<'SQL'
CREATE TABLE BENCH (
  ID INTEGER NOT NULL, CODE CHAR(10), NAME VARCHAR(60), AMOUNT NUMERIC(15,2),
  RATIO DOUBLE PRECISION, SMALL SMALLINT, BIG BIGINT, CREATED TIMESTAMP, BORN DATE,
  FLAG BOOLEAN, NOTE BLOB SUB_TYPE TEXT);
COMMIT;
SET TERM ^ ;
SQL
  local from=0 to
  while [ "$from" -lt "$rows" ]; do
    to=$((from + 100000)); [ "$to" -gt "$rows" ] && to=$rows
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
}

# table_sql NAME COLUMNS ROWS VALUES: CREATE TABLE NAME (COLUMNS), then ROWS rows of
# VALUES (I counting from 0) inserted by a loop inside the engine.
table_sql() {
  cat <<SQL
CREATE TABLE $1 ($2);
COMMIT;
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < $3) DO BEGIN
    INSERT INTO $1 VALUES ($4);
    I = I + 1;
  END
END^
COMMIT^
SET TERM ; ^
SQL
}

# Blobs of 30 to 40 KB, on blob pages of their own.
blobs_sql() {
  table_sql BLOBS "ID INTEGER NOT NULL, NAME VARCHAR(40), DATA BLOB SUB_TYPE TEXT" "$blobs" \
    ":I, 'blob ' || :I, LPAD('', 30000, 'Lorem ipsum dolor sit amet. ') || :I || LPAD('', MOD(:I * 7919, 10000), 'xyz')"
}

# 300 columns: integers, texts, numerics, doubles and dates in turn.
wide_sql() {
  local i columns="" values=""
  for i in $(seq 1 300); do
    case $((i % 5)) in
      0) columns+=", C$i INTEGER"; values+=", :I + $i" ;;
      1) columns+=", C$i VARCHAR(20)"; values+=", 'v' || (:I + $i)" ;;
      2) columns+=", C$i NUMERIC(12,2)"; values+=", (:I + $i) / 4.0" ;;
      3) columns+=", C$i DOUBLE PRECISION"; values+=", (:I + $i) / 3.0e0" ;;
      4) columns+=", C$i DATE"; values+=", DATEADD(MOD(:I + $i, 3000) DAY TO DATE '2010-01-01')" ;;
    esac
  done
  table_sql WIDE "ID INTEGER NOT NULL$columns" "$wide_rows" ":I$values"
}

# T tables of six columns with a primary key, two more indices, one row and a trigger
# each; T/8 procedures and T/16 views over them.
catalog_sql() {
  awk -v n="$catalog_tables" '
    # The statement of object i of a kind, ended by `end`.
    function statement(kind, i, end,   t, q) {
      t = sprintf("T%05d", i); q = sprintf("%c", 39)
      if (kind == "table")
        return sprintf("CREATE TABLE %s (ID INTEGER NOT NULL, NAME VARCHAR(40), CODE CHAR(8), AMOUNT NUMERIC(12,2), CREATED TIMESTAMP, NOTE BLOB SUB_TYPE TEXT, CONSTRAINT PK_%s PRIMARY KEY (ID))%s", t, t, end)
      if (kind == "index")
        return sprintf("CREATE INDEX IX_%s_NAME ON %s (NAME)%s\nCREATE INDEX IX_%s_CODE ON %s (CODE)%s", t, t, end, t, t, end)
      if (kind == "row")
        return sprintf("INSERT INTO %s VALUES (%d, %sName %d%s, %sC%d%s, %d.25, TIMESTAMP %s2024-01-01 10:00:00%s, %snote %d%s)%s", t, i, q, i, q, q, i, q, i, q, q, q, i, q, end)
      if (kind == "trigger")
        return sprintf("CREATE TRIGGER TR_%s FOR %s BEFORE INSERT AS BEGIN IF (NEW.CREATED IS NULL) THEN NEW.CREATED = CURRENT_TIMESTAMP; END%s", t, t, end)
      if (kind == "procedure")
        return sprintf("CREATE PROCEDURE P%05d (A INTEGER) RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM %s WHERE ID > :A INTO :N; SUSPEND; END%s", i, t, end)
      return sprintf("CREATE VIEW V%05d AS SELECT ID, NAME, AMOUNT FROM %s WHERE AMOUNT > 0%s", i, t, end)
    }
    # Objects 1..count of a kind, committed every 200.
    function all(kind, count, end,   i) {
      for (i = 1; i <= count; i++) {
        print statement(kind, i, end)
        if (i % 200 == 0) print "COMMIT" end
      }
      print "COMMIT" end
    }
    BEGIN {
      print "SET AUTODDL OFF;"
      all("table", n, ";"); all("index", n, ";"); all("row", n, ";")
      print "SET TERM ^ ;"
      all("trigger", n, "^"); all("procedure", int(n / 8), "^")
      print "SET TERM ; ^"
      all("view", int(n / 16), ";")
    }'
}

workloads=()  # "label engine db"
wanted() { case ",$only," in *",$1,"*) return 0 ;; *) return 1 ;; esac; }
if wanted rows; then
  make_db 3 "$work/rows-$rows.fdb" rows_sql
  workloads+=("rows:$rows 3 $work/rows-$rows.fdb")
fi
if wanted blobs; then
  make_db 3 "$work/blobs-$blobs.fdb" blobs_sql
  workloads+=("blobs:$blobs 3 $work/blobs-$blobs.fdb")
fi
if wanted wide; then
  make_db 3 "$work/wide-300x$wide_rows.fdb" wide_sql
  workloads+=("300cols:$wide_rows 3 $work/wide-300x$wide_rows.fdb")
fi
if wanted fb4-rows; then
  if [ -n "${QYV_FB4_ROOT:-}" ] && [ -x "$QYV_FB4_ROOT/bin/isql4" ]; then
    make_db 4 "$work/fb4-rows-$rows.fdb" rows_sql
    workloads+=("fb4-rows:$rows 4 $work/fb4-rows-$rows.fdb")
  else
    echo "note: no Firebird 4 root (QYV_FB4_ROOT): the fb4-rows workload is left out"
  fi
fi
if wanted catalog; then
  for catalog_tables in $catalogs; do
    make_db 3 "$work/catalog-$catalog_tables.fdb" catalog_sql
    workloads+=("catalog:$catalog_tables 3 $work/catalog-$catalog_tables.fdb")
  done
fi

# ---- the timing ------------------------------------------------------------------

# seconds CMD...: runs CMD (output to $work/last.out) and prints its wall seconds; the
# exit status is CMD's.
seconds() {
  local start=$EPOCHREALTIME status=0
  "$@" >"$work/last.out" 2>&1 || status=$?
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }'
  return "$status"
}
step_failed() {
  echo "benchmark.sh: $1 failed on $2; its output:" >&2
  tail -20 "$work/last.out" >&2
  exit 1
}
rebuild4() {
  ( source "$QYV_FB4_ROOT/bin/fb4env"; exec $FB4_RUN "$bin/qyv-rebuild" --quiet "$@" )
}

# One round of one workload: appends "floor recover rebuild backup restore write" to its
# file.
round() {
  local label="$1" engine="$2" db="$3" floor recover rebuild backup restore write bytes gbak
  gbak="$FB_GBAK"; [ "$engine" = 4 ] && gbak="$FB4_BIN/gbak4"
  # Every step starts on the same warm page cache with nothing left to write back, so
  # that no step pays for the writes of the one before.
  rm -rf "$work/recovered" "$work/rebuilt.fdb" "$work/bench.fbk" "$work/restored.fdb"
  cat "$db" >/dev/null
  sync
  floor="$(seconds sh -c 'cat "$1" >/dev/null' sh "$db")"
  recover="$(seconds "$bin/qyv-recover" --quiet "${jobs[@]}" "$db" "$work/recovered")" ||
    step_failed qyv-recover "$label"
  sync
  bytes="$(du -sb "$work/recovered" | cut -f1)"
  write="$(seconds dd if=/dev/zero of="$work/written.out" bs=1M count="$bytes" iflag=count_bytes status=none)"
  rm -f "$work/written.out"
  sync
  if [ "$engine" = 4 ]; then
    rebuild="$(seconds rebuild4 "$work/recovered" "$work/rebuilt.fdb")" || step_failed qyv-rebuild "$label"
  else
    rebuild="$(seconds "$bin/qyv-rebuild" --quiet "$work/recovered" "$work/rebuilt.fdb")" ||
      step_failed qyv-rebuild "$label"
  fi
  sync
  backup="$(seconds "$gbak" -b -user SYSDBA "$db" "$work/bench.fbk")" || step_failed "gbak -b" "$label"
  sync
  restore="$(seconds "$gbak" -c -user SYSDBA "$work/bench.fbk" "$work/restored.fdb")" ||
    step_failed "gbak -c" "$label"
  echo "$floor $recover $rebuild $backup $restore $write" >>"$work/${label//[:]/-}.times"
}

# The median of column C of the lines on stdin.
median() { sort -g -k"$1" | awk -v c="$1" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'; }

echo "median of $runs round(s); workloads made by the engines here, 8 KB pages, forced writes on"
for entry in "${workloads[@]}"; do
  read -r label _ _ <<<"$entry"
  rm -f "$work/${label//[:]/-}.times"
done
for _ in $(seq "$runs"); do
  for entry in "${workloads[@]}"; do
    read -r label engine db <<<"$entry"
    round "$label" "$engine" "$db"
  done
done

printf '\n%-16s %9s %9s %9s %9s %9s | %13s %22s %14s %18s\n' workload "floor s" "recover" \
  "rebuild" "gbak -b" "gbak -c" "recover/gbak" "(rec+reb)/(gbak b+c)" "recover/floor" "recover/io floor"
for entry in "${workloads[@]}"; do
  read -r label _ db <<<"$entry"
  times="$work/${label//[:]/-}.times"
  # Each round's four ratios, then the median of each.
  awk '{ a = ($4 > 0) ? $2 / $4 : 0; b = ($4 + $5 > 0) ? ($2 + $3) / ($4 + $5) : 0; c = ($1 > 0) ? $2 / $1 : 0
         d = ($1 + $6 > 0) ? $2 / ($1 + $6) : 0
         printf "%s %s %s %s %s %.4f %.4f %.4f %.4f\n", $1, $2, $3, $4, $5, a, b, c, d }' \
    "$times" >"$times.ratios"
  printf '%-16s %9s %9s %9s %9s %9s | %13.2f %22.2f %14.1f %18.1f\n' "$label" \
    "$(median 1 <"$times.ratios")" "$(median 2 <"$times.ratios")" "$(median 3 <"$times.ratios")" \
    "$(median 4 <"$times.ratios")" "$(median 5 <"$times.ratios")" \
    "$(median 6 <"$times.ratios")" "$(median 7 <"$times.ratios")" "$(median 8 <"$times.ratios")" \
    "$(median 9 <"$times.ratios")"
done

# Growth of the recovery over the catalogs: time ~ tables^exponent.
catalog_times=()
for entry in "${workloads[@]}"; do
  read -r label _ _ <<<"$entry"
  case "$label" in catalog:*) catalog_times+=("${label#catalog:} $(median 2 <"$work/${label//[:]/-}.times.ratios")") ;; esac
done
if [ "${#catalog_times[@]}" -ge 2 ]; then
  printf '%s\n' "${catalog_times[@]}" | sort -n | awk '
    NR == 1 { n0 = $1; t0 = $2 } { n1 = $1; t1 = $2 }
    END { if (t0 > 0 && n1 > n0) printf "\ncatalog growth of qyv-recover from %d to %d tables: exponent %.2f\n", n0, n1, log(t1 / t0) / log(n1 / n0) }'
fi
