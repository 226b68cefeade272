#!/usr/bin/env bash
# Catalog rows that the engine makes for itself, rebuilt on Firebird 4 with runme.sh:
#   - a backup from before Firebird 3 (from $QYV_FBQA, default /work/shared/fbqa, when
#     present) restored by the Firebird 4 gbak, which gives PUBLIC USAGE on every domain:
#     no SQL grants that, so Grants.sql holds none of it and the log counts it;
#   - a collation created without FROM (the engine finds it under its own name), with the
#     version attribute the engine adds, a domain and a column on it, and a default role:
#     the extract of the rebuilt database equals the original's.
set -u

source "${QYV_SOURCE_DIR:?}/tests/support/firebird_env.sh"
source "$QYV_SOURCE_DIR/tests/support/e2e_run.sh"
source "$QYV_SOURCE_DIR/tests/support/fb4_compare.sh"
if ! fb4_available; then
  echo "skipped: no Firebird 4 root (QYV_FB4_ROOT)"
  exit 77
fi
e2e_need qyv-recover

e2e_start engine_made_catalog

# A collation without FROM, a default role.
db="$work/made.fdb"
fb4_create "$db" 8192 UTF8 <<'SQL' >"$work/made.make" 2>&1 || fail "cannot create the database: $(tail -5 "$work/made.make")"
CREATE COLLATION DOS437_UNICODE FOR DOS437;
CREATE DOMAIN D_DOS AS VARCHAR(20) CHARACTER SET DOS437 COLLATE DOS437_UNICODE;
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(10) CHARACTER SET DOS437 COLLATE DOS437_UNICODE, B D_DOS);
CREATE ROLE R_READ;
CREATE ROLE R_ADMIN;
GRANT SELECT ON T TO ROLE R_READ;
GRANT DEFAULT R_READ TO ANN;
GRANT DEFAULT R_ADMIN TO BOB WITH ADMIN OPTION;
COMMIT;
INSERT INTO T VALUES (1, 'abc', 'Abc');
SQL
if [ -s "$db" ]; then
  grep -q "COLL-VERSION" <(fb4_extract "$db") || fail "the engine stored no version attribute: the case is not shown"
  if rebuilt="$(fb4_rebuild "$db" "$work/made")"; then
    grep -q 'VERSION' "$work/made/Collations.sql" && fail "Collations.sql writes the engine's version attribute"
    fb4_extract "$db" >"$work/made.original.x"
    fb4_extract "$rebuilt" >"$work/made.rebuilt.x"
    fb4_same "collation without FROM, default roles: definitions" "$work/made.original.x" "$work/made.rebuilt.x"
    grep -q 'COLLATE DOS437_UNICODE' "$work/made.rebuilt.x" || fail "the table lost its collation"
  fi
fi

# A backup from before Firebird 3, restored by the Firebird 4 gbak.
backup="${QYV_FBQA:-/work/shared/fbqa}/backups/core3697-ods11.fbk"
if [ ! -f "$backup" ]; then
  echo "no $backup: the restored backup is not tried"
else
  restored="$work/restored.fdb"
  "$FB4_BIN/gbak4" -c -user SYSDBA "$backup" "$restored" >"$work/restored.gbak" 2>&1 ||
    fail "gbak cannot restore $backup: $(tail -5 "$work/restored.gbak")"
  count="$(fb4_isql "$restored" <<<"SET HEADING OFF; SELECT COUNT(*) FROM RDB\$USER_PRIVILEGES WHERE RDB\$PRIVILEGE = 'G' AND RDB\$OBJECT_TYPE = 9 AND RDB\$USER = 'PUBLIC' AND RDB\$RELATION_NAME NOT STARTING 'RDB\$';" | tr -d ' \n')"
  [ "${count:-0}" -gt 0 ] || fail "the restore made no USAGE on a domain: the case is not shown"
  if rebuilt="$(fb4_rebuild "$restored" "$work/restored")"; then
    grep -q 'USAGE ON DOMAIN' "$work/restored"/*.sql && fail "a script grants USAGE on a domain"
    counted="$(sed -n 's/^\([0-9]*\) privileges that only the engine creates.*/\1/p' "$work/restored.log")"
    [ "${counted:-0}" -ge "${count:-1}" ] ||
      fail "the log counts ${counted:-no} privileges only the engine creates, the restore made $count"
    fb4_extract "$restored" | grep '^GRANT' >"$work/restored.original.grants"
    fb4_extract "$rebuilt" | grep '^GRANT' >"$work/restored.rebuilt.grants"
    fb4_same "restored backup: grants" "$work/restored.original.grants" "$work/restored.rebuilt.grants"
  fi
fi

e2e_finish "catalog rows the engine makes: ok"
