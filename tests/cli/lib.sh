# Shared by the shell checks of vexo: a scratch folder removed at exit, the counters, the
# comparisons, and the summary that sets the exit status. Source it after setting `vexo`.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pass=0
fail=0
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FEHLER: $*"; }

# expect NAME WANTED_EXIT WANTED_OUTPUT COMMAND...: compares exit status and standard output;
# standard error is left in "$work/stderr".
expect() {
  local name=$1 wantExit=$2 wantOut=$3
  shift 3
  local out code
  out=$("$@" 2>"$work/stderr")
  code=$?
  if [ "$code" == "$wantExit" ] && [ "$out" == "$wantOut" ]; then
    ok
  else
    bad "$name: Rückgabewert $code, erwartet $wantExit"
    diff <(printf '%s\n' "$wantOut") <(printf '%s\n' "$out") | head -n 10 | sed 's/^/  /'
  fi
}

# expect_refusal NAME MESSAGE COMMAND...: status 2, nothing on standard output, MESSAGE on standard error.
expect_refusal() {
  local name=$1 message=$2
  shift 2
  expect "$name" 2 "" "$@"
  if ! grep -qF -- "$message" "$work/stderr"; then
    bad "$name: Meldung \"$message\" fehlt, stattdessen: $(cat "$work/stderr")"
  fi
}

finish() {
  echo "$pass passed, $fail failed"
  [ "$fail" -eq 0 ]
}
