#!/usr/bin/env bash
# Questions to a finished run (--woher, --meldepunkt): the answers of small programs whose past is
# known by construction, the same answers from a replay of a recording, and German refusals with
# status 2 and nothing on standard output.
set -u
vexo=$1
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# A value passed through two functions and a loop, and a condition that never holds.
cat > "$work/wert.vc" <<'VC'
function verdopple(int n): int
  result = n * 2;
endfunction
function plus1(int m): int
  int r = verdopple(m);
  result = r + 1;
endfunction
int x = 3;
int i = 0;
int y = 0;
while (i < 2)
  y = plus1(x + i);
  i = i + 1;
  message("y = " + y);
endwhile
if (y > 100)
  message("groß");
endif
VC

chain="Schritt 19, Zeile 12: y = 9
Schritt 18, Zeile 6: plus1.result = 9
Schritt 17, Zeile 5: plus1.r = 8
Schritt 16, Zeile 2: verdopple.result = 8
Schritt 15, Zeile 5: verdopple.n = 4 (Parameter beim Aufruf von verdopple)
Schritt 14, Zeile 12: plus1.m = 4 (Parameter beim Aufruf von plus1)
Schritt 11, Zeile 13: i = 1
Schritt 2, Zeile 9: i = 0"
expect "Kette durch zwei Funktionen und eine Schleife" 0 "$chain" "$vexo" run --woher y@23 "$work/wert.vc"
expect "Kette mit --tiefe" 0 "$(head -n 2 <<<"$chain")" "$vexo" run --woher y@23 --tiefe 2 "$work/wert.vc"
expect "in einer Funktion" 0 "Schritt 16, Zeile 2: verdopple.result = 8
Schritt 15, Zeile 5: verdopple.n = 4 (Parameter beim Aufruf von verdopple)
Schritt 14, Zeile 12: plus1.m = 4 (Parameter beim Aufruf von plus1)
Schritt 11, Zeile 13: i = 1
Schritt 2, Zeile 9: i = 0" "$vexo" run --woher verdopple.result@16 "$work/wert.vc"
expect "vor der Zuweisung in der Schleife" 0 "Schritt 3, Zeile 10: y = 0" "$vexo" run --woher y@9 "$work/wert.vc"

points="Schritt 9, Zeile 6: r * 10 = 60
Schritt 11, Zeile 13: i = 0
Schritt 18, Zeile 6: r * 10 = 80
Schritt 20, Zeile 13: i = 1
Schritt 23, Zeile 16: y > 100 = false
Meldepunkt Zeile 13 (i): 2 Treffer
Meldepunkt Zeile 6 (r * 10): 2 Treffer
Meldepunkt Zeile 16 (y > 100): 1 Treffer
Meldepunkt Zeile 17 (\"nie\"): 0 Treffer"
expect "Meldepunkte" 0 "$points" "$vexo" run --meldepunkt 13:i --meldepunkt '6:r * 10' --meldepunkt '16:y > 100' \
  --meldepunkt '17:"nie"' "$work/wert.vc"

# The same answers from a replay; the run's own output stays away.
"$vexo" run --record "$work/wert.rec" "$work/wert.vc" >/dev/null
expect "Kette aus einer Aufzeichnung" 0 "$chain" "$vexo" run --replay "$work/wert.rec" --woher y@23 "$work/wert.vc"
expect "Meldepunkt aus einer Aufzeichnung" 0 "Schritt 12, Zeile 14: \"y = \" + y = \"y = 7\"
Schritt 21, Zeile 14: \"y = \" + y = \"y = 9\"
Meldepunkt Zeile 14 (\"y = \" + y): 2 Treffer" "$vexo" run --replay "$work/wert.rec" --meldepunkt '14:"y = " + y' "$work/wert.vc"
# Without the new options the run prints what it always printed.
expect "ohne Fragen unverändert" 0 "y = 7
y = 9" "$vexo" run "$work/wert.vc"

# A row the program deletes and the score it sets: the values come from the game.
cat > "$work/reihe.vc" <<'VC'
init(4, 6);
int geloescht = 0;
if (not field(0, 5))
  deleteRow(5);
  geloescht = geloescht + 1;
endif
int punkte = geloescht * 100;
setPoints(punkte);
VC
expect "Wert aus einer gelöschten Reihe" 0 "Schritt 6, Zeile 7: punkte = 100
Schritt 5, Zeile 5: geloescht = 1
Schritt 2, Zeile 2: geloescht = 0" "$vexo" run --woher punkte@7 "$work/reihe.vc"

# The statement that ends the run with a fault still shows the values just before it; a value the
# expression cannot compute is reported, and the collection goes on.
printf 'int k = 0;\nint z = 5 div k;\n' > "$work/fehler.vc"
expect "Meldepunkt vor einem Rechenfehler" 0 "Schritt 2, Zeile 2: 10 div k = Fehler: Division durch Null
Schritt 2, Zeile 2: k = 0
Meldepunkt Zeile 2 (10 div k): 1 Treffer
Meldepunkt Zeile 2 (k): 1 Treffer" "$vexo" run --meldepunkt '2:10 div k' --meldepunkt 2:k "$work/fehler.vc"

# Refusals.
expect_refusal "unbekannte Variable" "Die Variable z gibt es bei Schritt 5 nicht." "$vexo" run --woher z@5 "$work/wert.vc"
expect_refusal "Funktionsvariable nach dem Aufruf" "Die Variable plus1.r gibt es bei Schritt 23 nicht." \
  "$vexo" run --woher plus1.r@23 "$work/wert.vc"
expect_refusal "Schritt hinter dem Lauf" "Schritt 500 liegt hinter dem letzten Schritt des Laufs" "$vexo" run --woher y@500 "$work/wert.vc"
expect_refusal "ohne Schritt" "--woher erwartet NAME@SCHRITT" "$vexo" run --woher y "$work/wert.vc"
expect_refusal "Ausdruck unübersetzbar" "Der Ausdruck lässt sich in Zeile 13 nicht übersetzen" "$vexo" run --meldepunkt '13:i +' "$work/wert.vc"
expect_refusal "Zeile ohne Anweisung" "In Zeile 15 steht keine Anweisung." "$vexo" run --meldepunkt 15:i "$work/wert.vc"
expect_refusal "Funktion des Programms" "plus1 ist hier nicht erlaubt" "$vexo" run --meldepunkt '13:plus1(1)' "$work/wert.vc"
expect_refusal "verändert das Spiel" "deleteRow ist hier nicht erlaubt" "$vexo" run --meldepunkt '4:deleteRow(1)' "$work/reihe.vc"
expect_refusal "Baum-Engine" "braucht den Verlauf der übersetzten Engine" "$vexo" run --engine=baum --woher y@3 "$work/wert.vc"
expect_refusal "mit --board" "--board ist dabei nicht erlaubt" "$vexo" run --board --woher y@3 "$work/wert.vc"
expect_refusal "--tiefe allein" "--tiefe gehört zu --woher" "$vexo" run --tiefe 3 "$work/wert.vc"
expect_refusal "fremde Aufzeichnung" "nicht abspielbar" "$vexo" run --replay "$work/wert.rec" --woher punkte@3 "$work/reihe.vc"
# A program that does not parse gives the parser's lines and status 1, as any run.
printf 'int x = ;\n' > "$work/parse.vc"
expect "Parserfehler" 1 "$("$vexo" run "$work/parse.vc")" "$vexo" run --woher x@1 "$work/parse.vc"

finish
