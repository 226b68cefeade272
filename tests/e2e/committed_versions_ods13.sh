#!/usr/bin/env bash
# The cases of committed_versions.sh on files of Firebird 4 (ODS 13).
exec bash "$(dirname "$0")/committed_versions.sh" ods13
