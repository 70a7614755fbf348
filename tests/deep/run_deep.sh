#!/usr/bin/env bash
# Generates the deep programs and runs each with both engines through the vexo command given (a
# native binary, or node with the WebAssembly build), comparing standard output and exit status
# with what the program states ("// expect: LINE", "// expect-exit: N").
set -u
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$here/generate.sh" "$work" || exit 1
pass=0
fail=0
for f in "$work"/*.vc; do
  expected=$(grep -o '^// expect: .*' "$f" | sed 's|^// expect: ||')
  expectedExit=$(sed -n 's|^// expect-exit: \([0-9]*\).*|\1|p' "$f" | head -n 1)
  [ -n "$expectedExit" ] || expectedExit=0
  for engine in vm baum; do
    actual=$("$@" run --engine=$engine "$f" 2>&1)
    code=$?
    if [ "$actual" == "$expected" ] && [ "$code" == "$expectedExit" ]; then
      pass=$((pass + 1))
    else
      fail=$((fail + 1))
      echo "FEHLER: $(basename "$f") (--engine=$engine): Rückgabewert $code, erwartet $expectedExit"
      diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | head -n 6 | cut -c1-200 | sed 's/^/  /'
    fi
  done
done
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
