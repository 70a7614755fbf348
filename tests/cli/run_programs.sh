#!/usr/bin/env bash
# Runs vexo on every program in a folder and compares standard output and exit status with what
# the program states in its comments: "// expect: TEXT" for each output line in order,
# "// expect-exit: N" (default 0), and "// vexo: ARGS" for the command (default "run").
set -u
vexo=$1
dir=$2
pass=0
fail=0
for f in "$dir"/*.vc; do
  args=$(sed -n 's|^[[:space:]]*// vexo: ||p' "$f" | head -n 1)
  [ -n "$args" ] || args=run
  expected=$(grep -o '// expect: .*' "$f" | sed 's|^// expect: ||')
  expectedExit=$(sed -n 's|^[[:space:]]*// expect-exit: \([0-9]*\).*|\1|p' "$f" | head -n 1)
  [ -n "$expectedExit" ] || expectedExit=0
  # shellcheck disable=SC2086 # the arguments are split on purpose
  actual=$("$vexo" $args "$f" 2>&1)
  code=$?
  if [ "$actual" == "$expected" ] && [ "$code" == "$expectedExit" ]; then
    pass=$((pass + 1))
  else
    fail=$((fail + 1))
    echo "FEHLER: $(basename "$f"): Rückgabewert $code, erwartet $expectedExit"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | sed 's/^/  /'
  fi
done
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
