#!/usr/bin/env bash
# vexo pruefe end to end: exit statuses, the error lines of a broken task file, the reports, and
# the worked examples of docs/Aufgaben.md, which pass on the shipped programs.
set -u
vexo=$1
root=$2
klasse=$root/tests/check/klasse
source "$(dirname "${BASH_SOURCE[0]}")/../cli/lib.sh"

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

# A text doubled without end meets the text limit long before the memory limit: said as a fault of
# the program, and the check ends as for any failed submission.
"$vexo" pruefe "$klasse/zaehlen.aufgabe" "$klasse/abgaben/greta.vc" > "$work/out" 2> "$work/err"
code=$?
[ "$code" == 1 ] && grep -q 'greta.vc .*Rechenfehler: Fehler in Zeile 3: Text zu lang: mehr als 64 MiB$' "$work/out" && ok ||
  bad "greta: Rückgabewert $code, $(cat "$work/out" "$work/err")"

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

# Re-grade against the sheet just written: nothing changed, every row says so.
"$vexo" pruefe --memory-mib 160 --vorher "$work/k.csv" "$klasse/zaehlen.aufgabe" "$klasse/abgaben" > "$work/out"
code=$?
[ "$code" == 1 ] && grep -q "^Abgabe    Bestanden  Vorher  Änderung  Schritte  Erster Fehler$" "$work/out" &&
  grep -q "^0 von 7 Abgaben haben jetzt andere Punkte als in \"$work/k.csv\".$" "$work/out" && ok ||
  bad "--vorher: Rückgabewert $code, $(cat "$work/out")"
"$vexo" pruefe --vorher "$work/fehlt.csv" "$klasse/zaehlen.aufgabe" "$klasse/abgaben" > /dev/null 2> "$work/err"
[ $? == 2 ] && grep -q "^vexo: --vorher \"$work/fehlt.csv\": nicht lesbar$" "$work/err" && ok || bad "--vorher ohne Datei"

# Similar submissions, within the class and against an earlier year's folder.
aehnlich=$root/tests/check/aehnlich
mkdir -p "$work/frueher/2024"
sed 's/anzahl/wieviele/g' "$aehnlich/abgaben/berta.vc" > "$work/frueher/2024/xaver.vc"
"$vexo" pruefe --aehnlich --frueher "$work/frueher" --html "$work/a.html" "$aehnlich/primzahlen.aufgabe" "$aehnlich/abgaben" > "$work/out"
code=$?
[ "$code" == 1 ] && grep -q "^Ähnliche Abgaben (Ähnlichkeit ab 70 %, ohne die Vorlage): 3 Paare$" "$work/out" &&
  grep -q "^      100 %  anton.vc  gustav.vc$" "$work/out" && grep -q "^      100 %  berta.vc  früher: 2024/xaver.vc$" "$work/out" &&
  grep -q '<section id="paar3">' "$work/a.html" && ok || bad "--aehnlich: Rückgabewert $code, $(cat "$work/out")"
for args in "--frueher $work/frueher" "--schwelle 60" "--aehnlich --schwelle 0" "--aehnlich --frueher $work/nichts"; do
  # shellcheck disable=SC2086
  "$vexo" pruefe $args "$aehnlich/primzahlen.aufgabe" "$aehnlich/abgaben" > /dev/null 2>&1
  [ $? == 2 ] && ok || bad "pruefe $args: kein Rückgabewert 2"
done
printf 'Aufgabe: t\nVorlage: weg.vc\nFall: a\n' > "$work/ohne-vorlage.aufgabe"
"$vexo" pruefe "$work/ohne-vorlage.aufgabe" "$klasse/abgaben" > /dev/null 2> "$work/err"
[ $? == 2 ] && [ "$(cat "$work/err")" == "$work/ohne-vorlage.aufgabe:2: die Vorlage \"weg.vc\" ist nicht zu finden" ] && ok ||
  bad "fehlende Vorlage: $(cat "$work/err")"

# The worked examples of the docs pass on the shipped programs.
"$vexo" pruefe "$root/examples/aufgaben/zaehlen.aufgabe" "$root/examples/aufgaben/zaehlen.vc" > "$work/out"
[ $? == 0 ] && ok || { bad "Beispiel zaehlen"; cat "$work/out"; }
"$vexo" pruefe "$root/examples/aufgaben/brixel.aufgabe" "$root/examples/brixel.bxc" > "$work/out"
[ $? == 0 ] && ok || { bad "Beispiel brixel"; cat "$work/out"; }

finish
