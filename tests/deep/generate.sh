#!/usr/bin/env bash
# Writes the deep programs into the folder given: the longest chains, the deepest brackets and
# blocks, the longest argument lists and call chains that vexo runs, each with the output it must
# give ("// expect: LINE", "// expect-exit: N"), and one beyond each limit with its error line.
set -eu
out=$1
mkdir -p "$out"

# A chain of N operators: FIRST OP TERM OP TERM ..., assigned to a variable of TYPE and printed.
chain() {
  local file=$1 type=$2 first=$3 op=$4 term=$5 n=$6 expect=$7
  awk -v t="$type" -v f="$first" -v op="$op" -v term="$term" -v n="$n" -v e="$expect" 'BEGIN {
    print "// expect: " e
    printf "%s x = %s", t, f
    for (i = 0; i < n; i++) printf " %s %s", op, term
    print ";"
    print "message(x);"
  }' > "$out/$file"
}

# The chains the engines must take: 25,000 operators, left- and right-grouping, and unary.
chain kette_plus.vc int 0 + 2 25000 50000
chain kette_minus.vc int 100000 - 3 25000 25000
chain kette_mal.vc float 1.0 "*" 1.0001 25000 12.1809713456283
chain kette_komma.vc float 0.1 + 0.1 25000 2500.1
chain kette_text.vc string '""' + '"ab"' 5000 "$(awk 'BEGIN { for (i = 0; i < 5000; i++) printf "ab" }')"
chain kette_gleich.vc bool true == true 25000 true
chain kette_und.vc bool true and true 25000 true
chain kette_oder.vc bool false or false 25000 false
awk 'BEGIN {
  print "// expect: true"
  printf "bool x = "
  for (i = 0; i < 25000; i++) printf "not "
  print "true;"
  print "message(x);"
}' > "$out/kette_nicht.vc"
# Terms with an operator of their own, and the relations in one chain: each level's chain inside
# the operands of the next looser one.
awk 'BEGIN {
  print "// expect: 15000"
  printf "int x = 0"
  for (i = 0; i < 5000; i++) printf " + 3 * 2 - 4 div 2 * 1 - 1 %% 3"
  print ";"
  print "message(x);"
}' > "$out/kette_stufen.vc"
# A chain whose terms call a user function: every call pauses the statement and goes on after it.
awk 'BEGIN {
  print "// expect: 5000"
  print "// expect: 5000"
  print "int calls = 0;"
  print "function eins(): int"
  print "  calls = calls + 1;"
  print "  result = 1;"
  print "endfunction"
  printf "int x = 0"
  for (i = 0; i < 5000; i++) printf " + eins()"
  print ";"
  print "message(x);"
  print "message(calls);"
}' > "$out/kette_aufrufe.vc"

# Calls in long chains that group to the right and in a long run of "not": each call pauses the
# statement deep inside the tree.
awk 'BEGIN {
  print "// expect: true"
  print "// expect: true"
  print "// expect: true"
  print "// expect: true"
  print "// expect: 9001"
  print "int calls = 0;"
  print "function ja(): bool"
  print "  calls = calls + 1;"
  print "  result = true;"
  print "endfunction"
  print "function nein(): bool"
  print "  calls = calls + 1;"
  print "  result = false;"
  print "endfunction"
  printf "bool a = ja()"
  for (i = 1; i < 3000; i++) printf " and ja()"
  print ";"
  printf "bool o = nein()"
  for (i = 1; i < 2999; i++) printf " or nein()"
  print " or ja();"
  printf "bool g = ja()"
  for (i = 1; i < 3000; i++) printf " == ja()"
  print ";"
  printf "bool n = "
  for (i = 0; i < 3000; i++) printf "not "
  print "ja();"
  print "message(a);"
  print "message(o);"
  print "message(g);"
  print "message(n);"
  print "message(calls);"
}' > "$out/kette_aufrufe_rechts.vc"

# 200 brackets inside one another, each holding every operator level that can go with the others.
awk 'BEGIN {
  print "// expect: true"
  print "// expect: 201"
  e = "true"
  for (i = 0; i < 200; i++) e = "(true <= true >= true == true != true <> true < true > true or true and " e ")"
  print "bool b = " e ";"
  e = "1"
  for (i = 0; i < 200; i++) e = "(1 + " e ")"
  print "int x = " e ";"
  print "message(b);"
  print "message(x);"
}' > "$out/klammern.vc"
# Calls inside the arguments of calls, 200 deep, of a user function and of a built-in (random(0)
# is 0).
awk 'BEGIN {
  print "// expect: 200"
  print "// expect: 0"
  print "function plus1(int n): int"
  print "  result = n + 1;"
  print "endfunction"
  e = "0"
  for (i = 0; i < 199; i++) e = "plus1(" e ")"
  print "message(plus1(" e "));"
  e = "0"
  for (i = 0; i < 199; i++) e = "random(" e ")"
  print "message(random(" e "));"
}' > "$out/klammern_aufrufe.vc"

# 10,000 blocks inside one another: loops, conditions, an elseif chain, and in a function.
awk 'BEGIN {
  print "// expect: innen"
  print "// expect: 10000"
  print "bool weiter = true;"
  print "int n = 0;"
  for (i = 0; i < 10000; i++) print "while (weiter)"
  print "weiter = false;"
  print "message(\"innen\");"
  for (i = 0; i < 10000; i++) { print "n = n + 1;"; print "endwhile" }
  print "message(n);"
}' > "$out/bloecke_while.vc"
awk 'BEGIN {
  print "// expect: innen"
  for (i = 0; i < 10000; i++) print "if (true)"
  print "message(\"innen\");"
  for (i = 0; i < 10000; i++) { print "else"; print "message(\"nie\");"; print "endif" }
}' > "$out/bloecke_if.vc"
awk 'BEGIN {
  print "// expect: 9999"
  print "int x = 9999;"
  print "if (x == 0)"
  print "message(0);"
  for (i = 1; i < 10000; i++) { print "elseif (x == " i ")"; print "message(" i ");" }
  print "endif"
}' > "$out/bloecke_elseif.vc"
awk 'BEGIN {
  print "// expect: 9999"
  print "function tief(): int"
  for (i = 0; i < 9999; i++) print "if (true)"
  print "result = 9999;"
  for (i = 0; i < 9999; i++) print "endif"
  print "endfunction"
  print "message(tief());"
}' > "$out/bloecke_funktion.vc"

# Long argument lists, and a chain of 10,000 distinct functions each calling the next.
awk 'BEGIN {
  print "// expect: 2001000"
  printf "function summe("
  for (i = 1; i <= 2000; i++) printf "%sint a%d", (i > 1 ? ", " : ""), i
  print "): int"
  printf "  result = 0"
  for (i = 1; i <= 2000; i++) printf " + a%d", i
  print ";"
  print "endfunction"
  printf "message(summe("
  for (i = 1; i <= 2000; i++) printf "%s%d", (i > 1 ? ", " : ""), i
  print "));"
}' > "$out/argumente.vc"
awk 'BEGIN {
  print "// expect: 10000"
  for (i = 9999; i >= 0; i--) {
    print "function f" i "(int n): int"
    if (i == 9999) print "  result = n + 1;"
    else print "  result = f" i + 1 "(n + 1);"
    print "endfunction"
  }
  print "message(f0(0));"
}' > "$out/aufrufkette.vc"

# One beyond each limit: the same German line in every build.
awk 'BEGIN {
  print "// expect: Fehler: Zeile 4 : Ausdruck zu lang: mehr als 25000 Operatoren in einer Kette"
  print "// expect: Fehler: Zeile 4 : Fehler in Initialisierung"
  print "// expect-exit: 1"
  printf "int x = 0"
  for (i = 0; i < 25001; i++) printf " + 1"
  print ";"
}' > "$out/zu_lang.vc"
awk 'BEGIN {
  print "// expect: Fehler: Zeile 4 : Ausdruck zu tief verschachtelt: mehr als 200 Klammerebenen"
  print "// expect: Fehler: Zeile 4 : Fehler in Initialisierung"
  print "// expect-exit: 1"
  e = "1"
  for (i = 0; i < 201; i++) e = "(1 + " e ")"
  print "int x = " e ";"
}' > "$out/zu_tief_klammern.vc"
awk 'BEGIN {
  print "// expect: Fehler: Zeile 10005 : Blöcke zu tief verschachtelt: mehr als 10000 Ebenen"
  print "// expect: Fehler: Zeile 10005 : Fehler in bedingter Anweisung"
  print "// expect: Fehler: Zeile 20006 : unerwartetes Ende von bedingter Anweisung"
  print "// expect-exit: 1"
  for (i = 0; i < 10001; i++) print "if (true)"
  for (i = 0; i < 10001; i++) print "endif"
}' > "$out/zu_tief_bloecke.vc"
