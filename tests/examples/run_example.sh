#!/usr/bin/env bash
# Runs `vexo` on an example twice and checks that both runs print exactly the expected text and
# end with the expected exit code.
# Usage: run_example.sh VEXO EXPECTED_FILE|- EXPECTED_RC [--min-rows N] -- VEXO_ARGS...
# "-" expects no output at all. --min-rows checks the "Reihen" count of the final score line.
set -u

vexo=$1 expected=$2 want_rc=$3
shift 3
min_rows=""
if [[ ${1:-} == --min-rows ]]; then
    min_rows=$2
    shift 2
fi
[[ ${1:-} == -- ]] && shift

run() {
    local out rc
    out=$("$vexo" "$@" 2>&1)
    rc=$?
    printf '%s\n[rc=%d]\n' "$out" "$rc"
}

first=$(run "$@")
second=$(run "$@")
if [[ "$first" != "$second" ]]; then
    echo "FEHLER: zwei Läufe geben verschiedene Ausgaben"
    diff <(echo "$first") <(echo "$second") | head -20
    exit 1
fi

if [[ $expected == - ]]; then
    want=$(printf '\n[rc=%d]\n' "$want_rc")
else
    want=$(printf '%s\n[rc=%d]\n' "$(cat "$expected")" "$want_rc")
fi
if [[ "$first" != "$want" ]]; then
    echo "FEHLER: Ausgabe weicht ab (erwartet < > erhalten)"
    diff <(echo "$want") <(echo "$first") | head -40
    exit 1
fi

if [[ -n $min_rows ]]; then
    rows=$(sed -n 's/^Level [0-9]*, Punkte [0-9]*, Reihen \([0-9]*\)$/\1/p' <<<"$first" | tail -1)
    if [[ -z $rows || $rows -lt $min_rows ]]; then
        echo "FEHLER: ${rows:-keine} Reihen gelöscht, erwartet mindestens $min_rows"
        exit 1
    fi
fi
exit 0
