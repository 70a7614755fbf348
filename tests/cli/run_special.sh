#!/usr/bin/env bash
# Checks of vexo that need generated files: the command line, file encodings, repeatable games,
# and sources of extreme size and nesting, which must end with exit status 0 or 1, never a crash.
set -u
vexo=$1
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Usage errors go to standard error with status 2; the help is German and complete.
echo 'message("x");' > "$work/ok.vc"
expect "ohne Befehl" 2 "" "$vexo"
expect "unbekannter Befehl" 2 "" "$vexo" start "$work/ok.vc"
expect "fehlende Datei" 2 "" "$vexo" run "$work/fehlt.vc"
expect "check mit Option" 2 "" "$vexo" check --trace "$work/ok.vc"
expect "ungültige Zahl" 2 "" "$vexo" run --max-steps -1 "$work/ok.vc"
expect "ungültiger Schlüssel" 2 "" "$vexo" run --keys 3:up "$work/ok.vc"
expect "zwei Dateien" 2 "" "$vexo" run "$work/ok.vc" "$work/ok.vc"
if "$vexo" --help | grep -q -- "--tick-ms" && "$vexo" --help | grep -q "Rückgabewert"; then
  pass=$((pass + 1))
else
  fail=$((fail + 1))
  echo "FEHLER: --help nennt nicht alle Optionen"
fi

# Hints and the warnings for blocks left open come only with --hinweise; without it the lines are
# those scripts have always read.
printf 'int i = 0;\nwhile (i < 3)\n  i = i + 1;\n  mesage("Hallo");\n' > "$work/hints.vc"
expect "check ohne Hinweise" 1 "Fehler: Zeile 4 : ungültige Anweisung" "$vexo" check "$work/hints.vc"
expect "check mit Hinweisen" 1 "Fehler: Zeile 4 : ungültige Anweisung
  Hinweis: „mesage“ ist nicht bekannt – meintest du „message“?
Warnung: Zeile 2 : while ohne endwhile
  Hinweis: Die Schleife reicht bis zum Ende des Programms – fehlt ein „endwhile“?" "$vexo" check --hinweise "$work/hints.vc"
printf 'int i = 0;\nwhile (i < 2)\n  i = i + 1;\n  message(i);\n' > "$work/open.vc"
expect "run ohne Hinweise" 0 "1
2" "$vexo" run "$work/open.vc"
expect "run mit Hinweisen" 0 "Warnung: Zeile 2 : while ohne endwhile
  Hinweis: Die Schleife reicht bis zum Ende des Programms – fehlt ein „endwhile“?
1
2" "$vexo" run --hinweise "$work/open.vc"
if "$vexo" --help | grep -q -- "--hinweise"; then
  pass=$((pass + 1))
else
  fail=$((fail + 1))
  echo "FEHLER: --help nennt --hinweise nicht"
fi

# Both engines give the same lines and status, the default being the compiled one; an unknown
# engine is a usage error.
printf 'function f(ref int n): int\n  n = n + 1;\n  result = n * 2;\nendfunction\nint a = 1;\nmessage(a + f(ref a));\nmessage(a);\nmessage(random(1000));\nmessage(7 div 0);\n' > "$work/engines.vc"
baum=$("$vexo" run --engine=baum --seed 3 "$work/engines.vc")
expect "--engine=baum" 4 "5
2
$(echo "$baum" | sed -n 3p)
Fehler in Zeile 9: Division durch Null" "$vexo" run --engine=baum --seed 3 "$work/engines.vc"
tree=$("$vexo" run --engine=baum --trace --board --seed 3 --tick-ms 10 "$work/engines.vc")
expect "--engine=vm wie baum" 4 "$tree" "$vexo" run --engine=vm --trace --board --seed 3 --tick-ms 10 "$work/engines.vc"
expect "ohne --engine wie baum" 4 "$tree" "$vexo" run --trace --board --seed 3 --tick-ms 10 "$work/engines.vc"
expect "--engine baum" 4 "$tree" "$vexo" run --engine baum --trace --board --seed 3 --tick-ms 10 "$work/engines.vc"
"$vexo" run --record "$work/engines.rec" --trace --seed 3 "$work/engines.vc" > "$work/recorded.out"
expect "--replay mit --engine=baum" 4 "$(cat "$work/recorded.out")" "$vexo" run --replay "$work/engines.rec" --engine=baum "$work/engines.vc"
expect "unbekannte Maschine" 2 "" "$vexo" run --engine=tree "$work/ok.vc"
expect "leere Maschine" 2 "" "$vexo" run --engine= "$work/ok.vc"
expect "--engine ohne Wert" 2 "" "$vexo" run "$work/ok.vc" --engine
expect "check mit --engine" 2 "" "$vexo" check --engine=vm "$work/ok.vc"
if "$vexo" --help | grep -q -- "--engine=NAME"; then
  pass=$((pass + 1))
else
  fail=$((fail + 1))
  echo "FEHLER: --help nennt --engine nicht"
fi

# --stop-on ends the run after the statement with the first such event, with status 6; the run
# without the event goes on as before; an unknown event is a usage error.
printf 'int n = 0;\nwhile (n < 3)\n  n = n + 1;\nendwhile\ndeleteRow(15);\nsetPoints(5);\nmessage("fertig");\n' > "$work/events.vc"
for engine in vm baum; do
  expect "--stop-on reihe ($engine)" 6 "Angehalten nach Schritt 9, Zeile 5: Reihe gelöscht" \
    "$vexo" run --engine=$engine --stop-on reihe "$work/events.vc"
  expect "--stop-on wert:n ($engine)" 6 "Angehalten nach Schritt 1, Zeile 1: Wert von n ändert sich" \
    "$vexo" run --engine=$engine --stop-on level,wert:n "$work/events.vc"
done
expect "--stop-on ohne das Ereignis" 0 "fertig" "$vexo" run --stop-on gelandet --stop-on level "$work/events.vc"
expect "--stop-on unbekannt" 2 "" "$vexo" run --stop-on zeile "$work/events.vc"
expect "--stop-on mit --record" 2 "" "$vexo" run --stop-on reihe --record "$work/x.rec" "$work/events.vc"

# Encodings: a byte-order mark selects UTF-8 or UTF-16; other non-UTF-8 text is Windows-1252.
printf 'message("Gr\xfc\xdfe");\n' > "$work/ansi.vc"
expect "Windows-1252" 0 "Grüße" "$vexo" run "$work/ansi.vc"
printf '\xef\xbb\xbfmessage("Grüße");\n' > "$work/utf8bom.vc"
expect "UTF-8 mit BOM" 0 "Grüße" "$vexo" run "$work/utf8bom.vc"
{ printf '\xff\xfe'; printf 'message("ü");\n' | iconv -f UTF-8 -t UTF-16LE; } > "$work/utf16.vc"
expect "UTF-16" 0 "ü" "$vexo" run "$work/utf16.vc"

# Equal seeds give equal games.
printf 'int i = 0;\nstring s = "";\nwhile (i < 20)\n  s = s + random(1000) + " ";\n  i = i + 1;\nendwhile\nmessage(s);\n' > "$work/random.vc"
first=$("$vexo" run --seed 42 "$work/random.vc")
expect "gleicher Startwert" 0 "$first" "$vexo" run --seed 42 "$work/random.vc"

# A 10 MB source parses and runs.
awk 'BEGIN { print "int x = 0;"; n = 0; while (n < 10485760) { l = "x = x + 1; // eins mehr\n"; printf "%s", l; n += length(l) } print "message(x);" }' > "$work/big.vc"
expect "10 MB" 0 "436907" "$vexo" run "$work/big.vc"

# A chain of 20,000 terms is built and evaluated.
awk 'BEGIN { printf "int x = 0"; for (i = 0; i < 19999; i++) printf " + 2"; print ";"; print "message(x);" }' > "$work/chain.vc"
expect "20000 Glieder" 0 "39998" "$vexo" run "$work/chain.vc"

# Brackets nested 100,000 deep and blocks nested 100,000 deep give error lines.
awk 'BEGIN { printf "int x = "; for (i = 0; i < 100000; i++) printf "("; printf "1"; for (i = 0; i < 100000; i++) printf ")"; print ";" }' > "$work/brackets.vc"
expect "100000 Klammern" 1 "Fehler: Zeile 1 : Ausdruck zu tief verschachtelt: mehr als 200 Klammerebenen
Fehler: Zeile 1 : Fehler in Initialisierung" "$vexo" check "$work/brackets.vc"
awk 'BEGIN { for (i = 0; i < 100000; i++) print "while (true)"; for (i = 0; i < 100000; i++) print "endwhile" }' > "$work/blocks.vc"
"$vexo" check "$work/blocks.vc" > "$work/blocks.out"
code=$?
if [ "$code" == 1 ] && head -n 1 "$work/blocks.out" | grep -q "Blöcke zu tief verschachtelt"; then
  pass=$((pass + 1))
else
  fail=$((fail + 1))
  echo "FEHLER: 100000 Blöcke: Rückgabewert $code"
fi

# --code lists what the compiled engine runs instead of running it: the functions' heads, a
# conversion with its line, the calls; a parse error stops it as it stops a run; with any run
# option but --hinweise it is refused.
printf 'function twice(int n): float\n  result = n * 2;\nendfunction\nfloat f = twice(3);\nmessage(f);\n' > "$work/code.vc"
"$vexo" run --code "$work/code.vc" > "$work/code.out"
code=$?
if [ "$code" == 0 ] && ! grep -qx "6" "$work/code.out" && grep -qx "Funktion twice(int n): float" "$work/code.out" &&
   grep -q "StoreConv  twice.result = %[0-9]*  (int -> float, Fehler in Zeile 2)" "$work/code.out" &&
   grep -q "CallUser   %[0-9]* = twice(%[0-9]*)" "$work/code.out" && grep -q "CallBin    %[0-9]* = message(" "$work/code.out"; then
  pass=$((pass + 1))
else
  fail=$((fail + 1))
  echo "FEHLER: --code: Rückgabewert $code"
  sed 's/^/  /' "$work/code.out"
fi
expect "--code mit Parserfehler" 1 "Fehler: Zeile 4 : ungültige Anweisung
  Hinweis: „mesage“ ist nicht bekannt – meintest du „message“?
Warnung: Zeile 2 : while ohne endwhile
  Hinweis: Die Schleife reicht bis zum Ende des Programms – fehlt ein „endwhile“?" "$vexo" run --code --hinweise "$work/hints.vc"
expect "--code mit --trace" 2 "" "$vexo" run --code --trace "$work/code.vc"
expect "--code mit --engine" 2 "" "$vexo" run --engine=baum --code "$work/code.vc"

finish
