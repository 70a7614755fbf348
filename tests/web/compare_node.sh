#!/usr/bin/env bash
# Runs programs through the native vexo and through the WebAssembly one under Node, compares
# standard output, standard error and exit status byte for byte, prints a table of the runs and
# fails on any difference.
#   compare_node.sh NATIVE_VEXO VEXO_JS SOURCE_DIR GROUP [VEXODOC]
# GROUP: beispiele (examples and the language guide's), programme (the runner's test programs),
# bench (the benchmark programs), tief (the deep programs), aufnahmen (recordings of the native
# vexo, replayed by both).
set -u
native=$1
vexojs=$2
root=$3
group=$4
vexodoc=${5:-}
if [ ! -f "$vexojs" ]; then
  echo "$vexojs fehlt: scripts/build-web baut die Browser-Ausgabe"
  exit 77
fi
node=${NODE:-node}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
examples=$root/examples

# The cases: "NAME|ARGUMENTS" with the file last among the arguments.
cases=()
add() { cases+=("$1|$2"); }
# A program run with each engine, plainly and with the trace and the board.
addRuns() {
  local name=$1 opts=$2 file=$3 traceCap=${4:-}
  for engine in vm baum; do
    add "$name" "run --engine=$engine $opts $file"
    add "$name" "run --engine=$engine --trace $traceCap $opts $file"
    add "$name" "run --engine=$engine --board $opts $file"
  done
}
addChecks() {
  add "$1" "check $2"
  add "$1" "check --hinweise $2"
}

brixelKeys="100:rotate,300:left,500:left,700:left,900:left,2500:left,5100:left,5300:left,5500:left,5700:left,5900:left,7700:right,10300:right,10500:right,10700:right,10900:down,11000:down,11100:down,11200:down"
case "$group" in
  beispiele)
    for f in hallo.vc schleifen.vc funktionen.vc aufgaben/zaehlen.vc; do
      addChecks "$f" "$examples/$f"
      addRuns "$f" "--seed 1" "$examples/$f"
    done
    # The games: the trace of a whole game is long, so it stops after some thousand steps.
    addChecks brixel.bxc "$examples/brixel.bxc"
    addRuns brixel.bxc "--seed 1 --tick-ms 10 --keys $brixelKeys" "$examples/brixel.bxc" "--max-steps 5000"
    add brixel.bxc "run --seed 1 --tick-ms 10 --keys $brixelKeys --stop-on reihe $examples/brixel.bxc"
    addRuns autospieler.bxc "--seed 1 --tick-ms 10 --max-steps 50000000" "$examples/autospieler.bxc" "--max-steps 5000"
    add autospieler.bxc "run --seed 2 --tick-ms 10 --stop-on level,wert:besterWert $examples/autospieler.bxc"
    # Questions to the finished run, answered from its history.
    add autospieler.bxc "run --seed 2 --tick-ms 10 --max-steps 20000 --woher besterWert@15000 $examples/autospieler.bxc"
    add autospieler.bxc "run --seed 2 --tick-ms 10 --max-steps 20000 --meldepunkt 192:wert --meldepunkt 190:gefunden $examples/autospieler.bxc"
    add autospieler.bxc "run --seed 2 --tick-ms 10 --max-steps 20000 --woher fehlt@15000 $examples/autospieler.bxc"
    # The language guide's examples, as its own check runs them.
    mkdir -p "$work/leitfaden"
    if [ -n "$vexodoc" ] && "$vexodoc" --snippets "$root/docs/VexoCode.md" "$work/leitfaden" >/dev/null &&
      compgen -G "$work/leitfaden/*.vc" >/dev/null; then
      for f in "$work"/leitfaden/*.vc; do
        for engine in vm baum; do
          add "VexoCode.md $(basename "$f")" "run --engine=$engine --seed 1 --tick-ms 10 --max-steps 1000000 $f"
        done
        add "VexoCode.md $(basename "$f")" "run --trace --seed 1 --tick-ms 10 --max-steps 1000000 $f"
      done
    else
      echo "FEHLER: die Beispiele aus docs/VexoCode.md ließen sich nicht ausziehen"
      exit 1
    fi
    ;;
  programme)
    for f in "$root"/tests/cli/programs/*.vc; do
      args=$(sed -n 's|^[[:space:]]*// vexo: ||p' "$f" | head -n 1)
      [ -n "$args" ] || args=run
      [ "$args" == check ] || addChecks "$(basename "$f")" "$f"
      case "$args" in
        run*) addRuns "$(basename "$f")" "${args#run}" "$f" ;;
        *) add "$(basename "$f")" "$args $f" ;;
      esac
    done
    # The runner's own words: help, usage errors, a missing file, and pruefe, which only the
    # native runner has (its message differs; its exit status does not).
    add "--help" "--help"
    add "ohne Befehl" ""
    add "falsche Option" "run --max-steps -1 $root/examples/hallo.vc"
    add "fehlende Datei" "run $work/fehlt.vc"
    ;;
  bench)
    # Long runs that print many numbers; what they print is the same on both engines (the tests
    # of the engines see to that), so the compiled one, the one everybody uses, runs them here.
    for f in "$root"/bench/programs/*.vc; do
      add "$(basename "$f")" "run $f"
      add "$(basename "$f")" "run --trace --max-steps 20000 $f"
    done
    ;;
  tief)
    bash "$root/tests/deep/generate.sh" "$work/tief" || exit 1
    for f in "$work"/tief/*.vc; do
      case "$(basename "$f")" in zu_*) add "$(basename "$f")" "check --hinweise $f" ;; esac
      add "$(basename "$f")" "run --engine=vm $f"
      add "$(basename "$f")" "run --engine=baum $f"
      add "$(basename "$f")" "run --trace --max-steps 30000 $f"
    done
    ;;
  aufnahmen)
    # Runs on the wall clock and the unseeded generator, recorded by the native vexo: only a
    # faithful replay repeats them.
    cat >"$work/uhr.vc" <<'VC'
int n = 0;
int start = zTicks();
while (zTicks() - start < 15)
  n = n + 1;
endwhile
message("gezählt " + n + ", Zufall " + random(1000000) + " " + random(1000000));
VC
    cat >"$work/endlos.vc" <<'VC'
float x = 0.5;
while (true)
  x = x * 1.1 + random(3) / 7;
  message(x);
endwhile
VC
    n=0
    while IFS='|' read -r name opts prog; do
      n=$((n + 1))
      rec="$work/$n.rec"
      # shellcheck disable=SC2086 # the options are split on purpose
      "$native" run --record "$rec" $opts "$prog" >/dev/null 2>&1
      for engine in vm baum; do add "$name" "run --engine=$engine --replay $rec $prog"; done
      add "$name" "run --replay $rec --meldepunkt 1:1 $prog"
    done <<EOF
Uhr und Zufall||$work/uhr.vc
Uhr und Zufall mit Spur|--trace|$work/uhr.vc
Gleitkomma ohne Ende|--max-steps 3000 --board|$work/endlos.vc
Spiel auf der Wanduhr|--keys 5:left,900:rotate,2000:right,3000:down --max-steps 40000 --board|$examples/brixel.bxc
Spiel mit Takt|--keys 50:left,400:rotate,4000:down --tick-ms 3 --max-steps 60000 --board|$examples/brixel.bxc
Autospieler|--tick-ms 1 --max-steps 100000 --board|$examples/autospieler.bxc
Laufzeitfehler||$root/tests/cli/programs/runtime_error.vc
Rechenfehler|--board|$root/tests/cli/programs/fault.vc
EOF
    ;;
  *)
    echo "compare_node.sh: unbekannte Gruppe $group" >&2
    exit 2
    ;;
esac

row() { printf '%-34.34s  %-60.60s  %5s  %5s  %s\n' "$@"; }
row Programm Optionen nativ node gleich
set -f
same=0
differ=0
for c in "${cases[@]}"; do
  name=${c%%|*}
  args=${c#*|}
  # shellcheck disable=SC2086 # the arguments are split on purpose (globbing is off)
  "$native" $args >"$work/n.out" 2>"$work/n.err"
  nc=$?
  # shellcheck disable=SC2086
  "$node" "$vexojs" $args >"$work/w.out" 2>"$work/w.err"
  wc=$?
  shown=$(printf '%s' "$args" | tr -s ' ' | sed "s|$work/||g; s|$root/||g; s|[^ ]*/\([^ /]*\)$|\1|")
  if [ "$nc" == "$wc" ] && cmp -s "$work/n.out" "$work/w.out" && cmp -s "$work/n.err" "$work/w.err"; then
    same=$((same + 1))
    row "$name" "$shown" "$nc" "$wc" ja
  else
    differ=$((differ + 1))
    row "$name" "$shown" "$nc" "$wc" NEIN
    diff "$work/n.out" "$work/w.out" | head -n 6 | cut -c1-160 | sed 's/^/    stdout /'
    diff "$work/n.err" "$work/w.err" | head -n 6 | cut -c1-160 | sed 's/^/    stderr /'
  fi
done
echo "$same gleich, $differ verschieden"
[ "$differ" -eq 0 ]
