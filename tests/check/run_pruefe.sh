#!/usr/bin/env bash
# vexo pruefe end to end: exit statuses, the error lines of a broken task file, the reports, and
# the worked examples of docs/Aufgaben.md, which pass on the shipped programs.
set -u
vexo=$1
root=$2
klasse=$root/tests/check/klasse
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pass=0
fail=0
ok() { pass=$((pass + 1)); }
bad() { fail=$((fail + 1)); echo "FEHLER: $*"; }

"$vexo" pruefe "$klasse/zaehlen.aufgabe" "$klasse/abgaben/anna.vc" > "$work/out" 2> "$work/err"
code=$?
[ "$code" == 0 ] && grep -q "^1 von 1 Abgabe bestanden alle Fälle.$" "$work/out" && ok || bad "anna allein: $code"
# A redirected error stream carries no progress line.
[ ! -s "$work/err" ] && ok || bad "Standardfehlerausgabe nicht leer: $(head -c 200 "$work/err")"

"$vexo" pruefe --memory-mib 160 --csv "$work/k.csv" --html "$work/k.html" "$klasse/zaehlen.aufgabe" "$klasse/abgaben" > "$work/out"
code=$?
[ "$code" == 1 ] && ok || bad "Klasse: Rückgabewert $code, erwartet 1"
[ "$(grep -c '\.vc ' "$work/out")" == 7 ] && ok || bad "Klasse: nicht sieben Zeilen"
[ "$(wc -l < "$work/k.csv")" == 8 ] && ok || bad "CSV: nicht acht Zeilen"
grep -q "<svg" "$work/k.html" && ok || bad "HTML ohne Spielfeld"

printf 'Aufgabe: kaputt\nFall: a\nAusgabee:\nPunkte: viele\n' > "$work/kaputt.aufgabe"
"$vexo" pruefe "$work/kaputt.aufgabe" "$klasse/abgaben" > "$work/out" 2> "$work/err"
code=$?
expected="$work/kaputt.aufgabe:3: unbekannter Eintrag \"Ausgabee\"
$work/kaputt.aufgabe:4: \"Punkte\" erwartet eine ganze Zahl, nicht \"viele\""
[ "$code" == 2 ] && [ "$(cat "$work/err")" == "$expected" ] && [ ! -s "$work/out" ] && ok ||
  bad "kaputte Aufgabe: Rückgabewert $code, $(cat "$work/err")"

"$vexo" pruefe "$klasse/zaehlen.aufgabe" > /dev/null 2>&1
[ $? == 2 ] && ok || bad "ohne Abgabe"
"$vexo" pruefe --jobs 0 "$klasse/zaehlen.aufgabe" "$klasse/abgaben" > /dev/null 2>&1
[ $? == 2 ] && ok || bad "--jobs 0"
"$vexo" pruefe "$klasse/zaehlen.aufgabe" "$work/leer" > /dev/null 2>&1
[ $? == 2 ] && ok || bad "keine Abgabe gefunden"
"$vexo" run --csv x.csv "$klasse/abgaben/anna.vc" > /dev/null 2>&1
[ $? == 2 ] && ok || bad "run kennt --csv nicht"
"$vexo" --help | grep -q "Rückgabewert von pruefe" && ok || bad "--help ohne pruefe"

# The worked examples of the docs pass on the shipped programs.
"$vexo" pruefe "$root/examples/aufgaben/zaehlen.aufgabe" "$root/examples/aufgaben/zaehlen.vc" > "$work/out"
[ $? == 0 ] && ok || { bad "Beispiel zaehlen"; cat "$work/out"; }
"$vexo" pruefe "$root/examples/aufgaben/brixel.aufgabe" "$root/examples/brixel.bxc" > "$work/out"
[ $? == 0 ] && ok || { bad "Beispiel brixel"; cat "$work/out"; }

echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
