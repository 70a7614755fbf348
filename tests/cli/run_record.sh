#!/usr/bin/env bash
# Recording and replaying runs: a replay repeats the recorded run byte for byte with the same exit
# status, even on the wall clock without a seed; a recording that does not belong to the program,
# or is damaged, is refused with status 2 and nothing on standard output.
set -u
vexo=$1
root=$2
examples=$root/examples
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Programs whose output depends on the wall clock and the unseeded generator, so that only a
# faithful replay can repeat it.
cat > "$work/loop.vc" <<'VC'
int i = 0;
while (i < 5)
  message("Runde " + i);
  i = i + 1;
endwhile
VC
cat > "$work/clock.vc" <<'VC'
int n = 0;
int start = zTicks();
while (zTicks() - start < 15)
  n = n + 1;
endwhile
message("gezählt " + n + ", Zufall " + random(1000000) + " " + random(1000000));
VC
cat > "$work/forever.vc" <<'VC'
int i = 0;
while (true)
  i = i + random(3);
endwhile
VC
printf 'int x = ;\n' > "$work/parse.vc"

# name | vexo run options | program
cases="schleife||$work/loop.vc
uhr und zufall||$work/clock.vc
uhr und zufall mit Spur|--trace|$work/clock.vc
Laufzeitfehler||$(dirname "$0")/programs/runtime_error.vc
Rechenfehler|--board|$(dirname "$0")/programs/fault.vc
Schrittgrenze|--max-steps 500 --board|$work/forever.vc
lange Spur, über 8 MiB|--trace --max-steps 3000000|$work/forever.vc
Parserfehler||$work/parse.vc
Spiel auf der Wanduhr|--keys 5:left,900:rotate,2000:right,3000:down --max-steps 40000 --board|$examples/brixel.bxc
Spiel mit Takt|--keys 50:left,400:rotate,4000:down --tick-ms 3 --max-steps 60000 --board|$examples/brixel.bxc
Autospieler|--tick-ms 1 --max-steps 100000 --board|$examples/autospieler.bxc"

n=0
while IFS='|' read -r name opts prog; do
  n=$((n + 1))
  rec="$work/$n.rec"
  # shellcheck disable=SC2086 # the options are split on purpose
  "$vexo" run --record "$rec" $opts "$prog" >"$work/a.out" 2>"$work/a.err"
  first=$?
  "$vexo" run --replay "$rec" "$prog" >"$work/b.out" 2>"$work/b.err"
  second=$?
  if [ "$first" != "$second" ] || ! cmp -s "$work/a.out" "$work/b.out" || ! cmp -s "$work/a.err" "$work/b.err"; then
    bad "$name: Wiederholung weicht ab (Rückgabewert $first, dann $second)"
    diff "$work/a.out" "$work/b.out" | head -n 5 | sed 's/^/  /'
    head -n 3 "$work/b.err" | sed 's/^/  /'
  else
    ok
  fi
  # Recording changes nothing a plain run prints when the run does not depend on the wall clock.
  case "$name" in
    schleife | Laufzeitfehler | Rechenfehler | Parserfehler)
      # shellcheck disable=SC2086
      "$vexo" run $opts "$prog" >"$work/c.out" 2>&1
      plain=$?
      if [ "$plain" == "$first" ] && cmp -s "$work/a.out" "$work/c.out"; then ok; else bad "$name: --record ändert die Ausgabe"; fi ;;
  esac
done <<<"$cases"

# The wall-clock program really differs between two live runs, so the replay above proved something.
"$vexo" run "$work/clock.vc" >"$work/live1.out"
"$vexo" run "$work/clock.vc" >"$work/live2.out"
if cmp -s "$work/live1.out" "$work/live2.out"; then bad "zwei Läufe von clock.vc geben dasselbe aus"; else ok; fi

# The example of the format description replays with the output it was recorded with.
doc="$root/docs/Aufzeichnung.md"
awk '/^Ein Beispiel:/ { on = 1; next } on && /^```$/ { if (inside) exit; inside = 1; next } inside' "$doc" > "$work/doc.rec"
sed -n 's/^| \{0,1\}//p' "$work/doc.rec" > "$work/doc.vc"
out=$("$vexo" run --replay "$work/doc.rec" "$work/doc.vc" 2>&1)
if [ "$?" == 0 ] && [ "$out" == "$(printf 't0 r81\nt0 r4\nt0 r82')" ]; then ok; else bad "Beispiel der Formatbeschreibung: $out"; fi

# refused NAME RECORDING PROGRAM: status 2, nothing on standard output, a German reason.
refused() {
  local name=$1
  "$vexo" run --replay "$2" "$3" >"$work/r.out" 2>"$work/r.err"
  local code=$?
  if [ "$code" == 2 ] && [ ! -s "$work/r.out" ] && grep -q "nicht abspielbar: " "$work/r.err"; then
    ok
  else
    bad "$name: Rückgabewert $code, Ausgabe $(head -c 80 "$work/r.out"), Meldung $(cat "$work/r.err")"
  fi
}
good="$work/2.rec"  # the recording of clock.vc
sed 's/15/16/' "$work/clock.vc" > "$work/other.vc"
refused "anderes Programm" "$good" "$work/other.vc"
refused "anderes Programm, kürzer" "$good" "$work/loop.vc"
sed '1s/.*/Aufzeichnung 1/' "$good" > "$work/header.rec"
refused "falscher Kopf" "$work/header.rec" "$work/clock.vc"
sed '1s/ 1$/ 2/' "$good" > "$work/version.rec"
refused "falsche Version" "$work/version.rec" "$work/clock.vc"
head -c "$(($(wc -c < "$good") / 2))" "$good" > "$work/half.rec"
refused "abgeschnitten" "$work/half.rec" "$work/clock.vc"
head -n -1 "$good" > "$work/nosum.rec"
refused "ohne Prüfsumme" "$work/nosum.rec" "$work/clock.vc"
sed 's/^Schritte: .*/Schritte: 1/' "$good" > "$work/edited.rec"
refused "verändert" "$work/edited.rec" "$work/clock.vc"
head -c 3000 /dev/urandom > "$work/garbage.rec"
refused "Datenmüll" "$work/garbage.rec" "$work/clock.vc"
: > "$work/empty.rec"
refused "leer" "$work/empty.rec" "$work/clock.vc"
refused "fehlt" "$work/fehlt.rec" "$work/clock.vc"

"$vexo" run --replay "$work/version.rec" "$work/clock.vc" 2>&1 >/dev/null | grep -q 'Version "2"' && ok || bad "Version wird nicht genannt"

# The command line: --replay takes every option from the recording, and the recording never
# overwrites the program.
usage() {
  local name=$1
  shift
  "$vexo" "$@" >"$work/u.out" 2>"$work/u.err"
  local code=$?
  if [ "$code" == 2 ] && [ ! -s "$work/u.out" ] && [ -s "$work/u.err" ]; then ok; else bad "$name: Rückgabewert $code"; fi
}
usage "--replay mit --seed" run --replay "$good" --seed 1 "$work/clock.vc"
usage "--replay mit --record" run --replay "$good" --record "$work/x.rec" "$work/clock.vc"
usage "--replay mit --hinweise" run --replay "$good" --hinweise "$work/clock.vc"
usage "--record mit --hinweise" run --record "$work/y.rec" --hinweise "$work/clock.vc"
usage "--record ohne Wert" run "$work/loop.vc" --record
usage "--record nicht schreibbar" run --record "$work/fehlt/x.rec" "$work/loop.vc"
cp "$work/loop.vc" "$work/keep.vc"
usage "--record auf das Programm" run --record "$work/keep.vc" "$work/keep.vc"
if cmp -s "$work/loop.vc" "$work/keep.vc"; then ok; else bad "das Programm wurde überschrieben"; fi
if "$vexo" --help | grep -q -- "--record REC" && "$vexo" --help | grep -q -- "--replay REC"; then ok; else bad "--help nennt --record und --replay nicht"; fi

finish
