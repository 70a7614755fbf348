// The game board as text for a screen reader: rows top to bottom with their filled cells and the
// falling stone, the preview and the scores; and the names and letters of the stones' colours.
#pragma once

#include <string>
#include <vector>

#include "uRunSession.h"
#include "uTile.h"

namespace vexo {

// The German name of a colour ("rot", "türkis"); another colour is named by its text form.
std::string SpokenColor(TColor color);
// The letter of the stone kind whose colour this is ('I', 'J', ... 'Z'); 0 for any other colour.
char StoneLetter(TColor color);

// One line per board row, top first, in the program's coordinates: "Zeile 15: Spalte 0–3 rot,
// Spalte 5 blau", "Zeile 3: Stein gelb in Spalte 4–5", "Zeile 0: leer".
std::vector<std::string> BoardRowTexts(const TSandboxBrixel& game);
// The whole board: its size, the rows (runs of empty rows taken together), the falling stone, the
// preview and the scores, one sentence a line.
std::string BoardText(const TSandboxBrixel& game, const TGameValues& values);
// The row just below the falling stone's lowest cell, as BoardRowTexts says it, after "Unter dem
// Stein: "; when there is no stone or it stands on the floor, that.
std::string RowUnderStone(const TSandboxBrixel& game);

}  // namespace vexo
