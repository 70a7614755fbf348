// The parser's message lines and the hints beside them: how far a word is from the names the learner
// may have meant, where a word stands in the source, and the hint for each kind of mistake.
#include "uVexoParserHints.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vexo {

namespace {

// Folds only the ASCII letters A to Z. Bytes of a UTF-8 sequence pass through unchanged, so "Ä"
// and "ä" stay different here.
char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// How many edits a typo of `word` may hold and still count as meant: short words allow fewer.
int allowedEdits(std::size_t length) {
    // Words of one or two letters get no guess at all, since one edit would turn them into almost
    // any other short word. Three or four letters allow one edit, five to eight allow two.
    if (length <= 2) return 0;
    if (length <= 4) return 1;
    if (length <= 8) return 2;
    return 3;
}

}  // namespace

// Counts insertions, deletions, replacements and swaps of neighbours, ignoring ASCII case and
// working on bytes. The result is exact as long as it does not exceed `limit`; a larger result
// only means "too far" and may be more than limit + 1, so callers must compare with > and not with
// ==.
int EditDistance(std::string_view a, std::string_view b, int limit) {
    const std::size_t n = a.size(), m = b.size();
    // Each insertion or deletion changes the length by one, so the difference in length is a lower
    // bound for the distance and the table need not be built.
    if ((n > m ? n - m : m - n) > static_cast<std::size_t>(limit)) return limit + 1;
    // Three rows suffice: a swap of two neighbours looks two rows back.
    std::vector<int> before(m + 1), prev(m + 1), cur(m + 1);
    // Row 0: building the first j characters of `b` from nothing takes j insertions.
    for (std::size_t j = 0; j <= m; ++j) prev[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        cur[0] = static_cast<int>(i);
        int rowBest = cur[0];
        for (std::size_t j = 1; j <= m; ++j) {
            const int cost = lowerChar(a[i - 1]) == lowerChar(b[j - 1]) ? 0 : 1;
            // The cheapest of dropping a character of `a`, inserting one of `b`, or keeping or
            // replacing the current one.
            int d = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
            // Two neighbours in swapped order cost one edit instead of two replacements. For "fi"
            // against "if", i = 2 and j = 2 read before[0] + 1 = 1. The test on i and j keeps both
            // indexes from going below zero.
            if (i > 1 && j > 1 && lowerChar(a[i - 1]) == lowerChar(b[j - 2]) &&
                lowerChar(a[i - 2]) == lowerChar(b[j - 1]))
                d = std::min(d, before[j - 2] + 1);
            cur[j] = d;
            rowBest = std::min(rowBest, d);
        }
        // The minimum of a row grows by at most one per row, so the row before this one already
        // stands at `limit` or more. Even a swap that reaches back to it ends above the limit, and
        // no later row can come back down.
        if (rowBest > limit) return limit + 1;
        // The two swaps rotate the rows without copying: `before` takes row i - 1, `prev` takes
        // row i, and `cur` gets the oldest row, which the next pass overwrites completely.
        std::swap(before, prev);
        std::swap(prev, cur);
    }
    // After the rotation the last finished row is in `prev`; with an empty `a` this is still row
    // 0, which gives m.
    return prev[m];
}

// Returns no name, one name, or two names that are equally near. A name that differs only in case
// wins at once and alone, whatever the length of the word. Otherwise the smallest distance within
// allowedEdits counts: "whlie" has five letters, may hold two edits, and reaches "while" with one
// swap.
std::vector<std::string> NearestNames(std::string_view word, const std::vector<std::string_view>& candidates) {
    std::vector<std::string> found;
    // Names are told apart by case, so a word that differs from a name only in case is that name.
    for (std::string_view c : candidates)
        if (c.size() == word.size() && c != word && EditDistance(word, c, 0) == 0) return {std::string(c)};
    // The work grows with the product of both lengths, so very long words get only the comparison
    // by case above.
    if (word.size() > 64) return found;
    const int limit = allowedEdits(word.size());
    if (limit == 0) return found;
    int best = limit + 1;
    for (std::string_view c : candidates) {
        if (c == word || c.empty()) continue;
        // Passing the best distance so far lets EditDistance give up early on worse candidates,
        // while an equal distance still comes back exactly and counts as a tie.
        const int d = EditDistance(word, c, std::min(best, limit));
        if (d > limit || d > best) continue;
        // A strictly nearer name makes all names found so far obsolete.
        if (d < best) {
            best = d;
            found.clear();
        }
        // On a tie the first two different names in candidate order stay, so the order in which
        // the caller lists them decides. A candidate listed twice is taken once.
        if (found.size() < 2 && std::find(found.begin(), found.end(), c) == found.end()) found.emplace_back(c);
    }
    return found;
}

// Puts the German quotation marks around the word, low at the start and high at the end. The word
// itself goes in unchanged, with nothing escaped.
std::string Quoted(std::string_view word) {
    std::string s = "\u201E";
    s += word;
    s += "\u201C";
    return s;
}

// Joins with commas and puts "oder" before the last name: three names give „a“, „b“ oder „c“, two
// give „a“ oder „b“, one stands alone, and none gives an empty text.
std::string QuoteList(const std::vector<std::string>& names) {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) s += i + 1 == names.size() ? " oder " : ", ";
        s += Quoted(names[i]);
    }
    return s;
}

// A leading digit is accepted, so "12" passes too; callers that need a real name test the first
// character themselves. An empty word and letters outside ASCII fail.
bool isIdentifierWord(std::string_view word) {
    if (word.empty()) return false;
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// The result is a view into `text`, not a copy. hintStatement relies on this when it compares
// pointers to see whether a blank follows the word. It is empty when the text begins with another
// character.
std::string_view leadingIdentifier(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && isIdentifierWord(text.substr(n, 1))) ++n;
    return text.substr(0, n);
}

// ---- message lines and hints --------------------------------------------------------------------

namespace {

std::string lineMessage(const char* kind, int line, const std::string& msg) {
    std::string s = kind;
    s += std::to_string(line);
    s += " : ";
    s += msg;
    return s;
}

}  // namespace

// curLineNr counts from 0, while both the text and the `line` field count from 1; the two must
// agree. A hint for this error has to be given after this call, because hintLastError works on the
// last entry.
void TParseHints::addError(const std::string& msg) {
    errorLog.push_back({lineMessage("Fehler: Zeile ", curLineNr + 1, msg), curLineNr + 1});
}

void TParseHints::addWarning(const std::string& msg) { addWarningAt(curLineNr, msg); }

// Takes a 0-based line. The returned reference points into the list and holds only until the next
// warning is appended, which may move the entries.
TMessageLine& TParseHints::addWarningAt(int lineNr, const std::string& msg) {
    warningLog.push_back({lineMessage("Warnung: Zeile ", lineNr + 1, msg), lineNr + 1});
    return warningLog.back();
}

// Must run before the errors of a statement are logged: `errorsBefore` marks where they begin, and
// the hints for the whole statement look only from there on. The first piece always starts at
// offset 0.
void TParseHints::startLogicalLine(const TLogicalLine& line) {
    joined = line.text;
    pieces.assign(1, {0, line.index, line.col, line.text.size()});
    errorsBefore = errorLog.size();
}

// Appends the next source line to the logical line, with one blank between.
void TParseHints::join(const TLogicalLine& next) {
    // The blank goes in before the offset is recorded, so it belongs to no piece. Joining "b" to
    // the seven characters "a = 1 +" puts the blank at 7 and the new piece at 8. Appending can
    // move the buffer, so views into `joined` taken earlier must not be used afterwards.
    joined += ' ';
    pieces.push_back({joined.size(), next.index, next.col, next.text.size()});
    joined += next.text;
}

// Translates an offset in the logical line back to a source line and column. With pieces at 0
// (length 7) and 8 (length 1, column 4), offset 8 gives columns 4 to 5 of the second line, while
// offset 7, the joining blank, gives an empty range.
TSourceRange TParseHints::rangeInJoined(std::size_t off, std::size_t len) const {
    if (pieces.empty() || len == 0) return {};
    // Finds the first piece that starts behind `off`; the one before it is the piece that holds
    // the offset.
    auto it = std::upper_bound(pieces.begin(), pieces.end(), off,
                               [](std::size_t o, const TPiece& p) { return o < p.at; });
    const TPiece& p = it == pieces.begin() ? pieces.front() : *std::prev(it);
    std::size_t inPiece = off >= p.at ? off - p.at : 0;
    if (inPiece >= p.len) return {};
    // A range can name only one source line, so a stretch that runs into the next piece is cut at
    // the end of its first line.
    len = std::min(len, p.len - inPiece);
    return {p.index + 1, p.col + static_cast<int>(inPiece), p.col + static_cast<int>(inPiece + len)};
}

// Where `len` characters from `off` inside `context` stand in the source. `context` is a view
// into the logical line or a copy of a part of it; a copy is found again by its text.
TSourceRange TParseHints::locate(std::string_view context, std::size_t off, std::size_t len) const {
    // A view that lies inside the buffer of `joined` gives its offset directly, which stays right
    // even when the same text occurs several times.
    const char* base = joined.data();
    if (context.data() >= base && context.data() + context.size() <= base + joined.size())
        return rangeInJoined(static_cast<std::size_t>(context.data() - base) + off, len);
    // A copy has no position of its own, so its first occurrence counts. If the copy as a whole
    // does not occur in the line, the next step looks for the marked word alone.
    std::size_t at = joined.find(context);
    if (at != std::string::npos) return rangeInJoined(at + off, len);
    // The offset is capped because substr throws when it starts behind the end of the text.
    std::string_view word = context.substr(std::min(off, context.size()), len);
    at = word.empty() ? std::string::npos : joined.find(word);
    return at == std::string::npos ? TSourceRange{} : rangeInJoined(at, word.size());
}

// The first whole word `word` inside `context`.
TSourceRange TParseHints::locateWord(std::string_view context, std::string_view word) const {
    // Skips hits inside longer words. Looking for "a" in "bar = a", the hit at 1 has a "b" before
    // it, so the search goes on from 2 and ends at 6. An empty word yields an empty range.
    std::size_t from = 0;
    while (!word.empty()) {
        std::size_t p = context.find(word, from);
        if (p == std::string_view::npos) break;
        // A neighbour counts only if the edge of the searched word is itself a letter, digit or
        // underscore; a sign such as ";" therefore matches anywhere.
        bool before = p > 0 && isIdentifierWord(context.substr(p - 1, 1)) && isIdentifierWord(word.substr(0, 1));
        bool after = p + word.size() < context.size() && isIdentifierWord(context.substr(p + word.size(), 1)) &&
                     isIdentifierWord(word.substr(word.size() - 1));
        if (!before && !after) return locate(context, p, word.size());
        from = p + 1;
    }
    return {};
}

// hintsLeft is the number of hints that may still be given; at 0 the messages appear without
// hints. Callers ask first to spare themselves the work of building a text.
bool TParseHints::hintWanted() const { return hintsLeft > 0; }

void TParseHints::giveHint(TMessageLine& m, std::string text, TSourceRange where) {
    // The first hint of a message stays, and only a hint that is really stored uses up the budget.
    // To replace one, clear it first as hintWholeStatement does.
    if (hintsLeft <= 0 || !m.hint.empty()) return;
    m.hint = std::move(text);
    m.word = where;
    --hintsLeft;
}

// Belongs directly after the addError it explains: another error logged in between would receive
// the hint instead. Does nothing while the list is empty.
void TParseHints::hintLastError(std::string text, TSourceRange where) {
    if (!errorLog.empty()) giveHint(errorLog.back(), std::move(text), where);
}

bool TParseHints::statementHasHint() const {
    for (std::size_t i = errorsBefore; i < errorLog.size(); ++i)
        if (!errorLog[i].hint.empty()) return true;
    return false;
}

// The names a misspelt word may have meant here: the variables in scope, every function,
// the keywords, type names and literal words.
std::vector<std::string_view> TParseHints::knownNames(bool withVariables) {
    // The order matters for ties, as NearestNames keeps the first two: functions come before
    // variables, and variables before the fixed words.
    std::vector<std::string_view> names = functionNames();
    if (withVariables)
        for (std::string_view v : variableNames()) names.push_back(v);
    for (std::string_view w : {"if", "elseif", "else", "endif", "while", "endwhile", "function", "endfunction",
                               "div", "or", "and", "not", "ref", "true", "false", "kNone", "kLeft", "kRight",
                               "kDown", "kRotate"})
        names.push_back(w);
    return names;
}

// "„x“ ist nicht bekannt – meintest du „y“?" for a name that is neither variable nor function.
std::string TParseHints::unknownNameHint(const std::string& name, bool call) {
    if (int line = functionHeaderLine(name); line > curLineNr + 1)
        return Quoted(name) + " steht erst in Zeile " + std::to_string(line) +
               " – eine Funktion muss über ihrem ersten Aufruf stehen.";
    std::vector<std::string> near = NearestNames(name, knownNames(true));
    if (!near.empty()) {
        std::string h = Quoted(name) + " ist nicht bekannt – meintest du " + QuoteList(near) + "?";
        // True only when the names differ in nothing but case; the learner would otherwise see two
        // words that look almost the same.
        if (near.size() == 1 && lowerAscii(near[0]) == lowerAscii(name))
            h += " Groß- und Kleinschreibung zählt.";
        return h;
    }
    // A name used as a call gets no advice to declare a variable, which would not help there.
    if (call) return Quoted(name) + " ist nicht bekannt – keine Funktion heißt so.";
    return Quoted(name) + " ist nicht bekannt – eine Variable muss vorher deklariert werden, z. B. " +
           Quoted("int " + name + " = 0;") + ".";
}

// Type names and the words other languages use for them.
std::string TParseHints::nearestTypeName(std::string_view word) {
    // These words are looked up first because spelling alone would not lead to the right type:
    // "double" is too many edits away from "float".
    static const std::vector<std::pair<std::string_view, std::string_view>> others = {
        {"integer", "int"}, {"long", "int"},      {"double", "float"}, {"real", "float"},
        {"boolean", "bool"}, {"str", "string"},   {"char", "string"},  {"text", "string"},
    };
    std::string lower = lowerAscii(word);
    for (const auto& [other, ours] : others)
        if (lower == other) return std::string(ours);
    std::vector<std::string> near = NearestNames(lower, {"void", "bool", "int", "float", "string", "key"});
    // Two equally near types count as no answer, and the caller then falls back to its general
    // example. "flaot" gives "float" by one swap.
    return near.size() == 1 ? near[0] : std::string();
}

// The display name of a type, for hints.
std::string TParseHints::typeText(TType t) { return std::string(TypeName(t)); }

// Whether `text` holds a single "=" outside strings and brackets that is no part of "==",
// "<=", ">=", "!="; its position.
bool TParseHints::loneEquals(std::string_view text, std::size_t& pos) {
    // `pos` is set only when the result is true. An "=" inside brackets is passed over, so "(a =
    // b)" yields false.
    TQuoteTracker q;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!q.inString) {
            if (c == '(') ++depth;
            else if (c == ')') --depth;
            else if (c == '=' && depth == 0) {
                char before = i > 0 ? text[i - 1] : ' ';
                char after = i + 1 < text.size() ? text[i + 1] : ' ';
                // Steps over both characters of "==", so that the second one is not taken for a
                // single "=".
                if (after == '=') {
                    ++i;
                    continue;
                }
                // Here the "=" may still be the second character of "<=", ">=" or "!=", or the
                // third of "===".
                if (before != '<' && before != '>' && before != '!' && before != '=') {
                    pos = i;
                    return true;
                }
            }
        }
        q.feed(c);
    }
    return false;
}

// Assumes that the keyword opens the logical line, since the range is counted from offset 0.
TSourceRange TParseHints::keywordRange(std::size_t length) const { return rangeInJoined(0, length); }

// A warning on the opening line of every block that is ended by something else than its own
// end line: the program means something else than it says.
void TParseHints::warnOpenBlocks(const std::vector<TOpenBlock>& open, TCloser closer) {
    for (const TOpenBlock& b : open) {
        // All five tables are indexed by b.kind in the order if, while, function. A new kind of
        // block needs an entry at the same place in each of them.
        static const char* const messages[] = {"if ohne endif", "while ohne endwhile", "function ohne endfunction"};
        static const char* const ends[] = {"endif", "endwhile", "endfunction"};
        static const char* const subjects[] = {"Der if-Block", "Die Schleife", "Die Funktion"};
        static const char* const objects[] = {"den if-Block", "die Schleife", "die Funktion"};
        static const std::string inner[] = {"der if-Block", "die Schleife", "diese Funktion"};
        TMessageLine& w = addWarningAt(b.line, messages[b.kind]);
        w.classic = false;
        // The warning itself stays even when no more hints may be given.
        if (!hintWanted()) continue;
        std::string missing = Quoted(ends[b.kind]);
        // The place where the block was ended is the current line, whereas the warning stands on
        // the line that opened it.
        std::string here = std::to_string(curLineNr + 1);
        std::string text;
        switch (closer) {
            case TCloser::endOfSource:
                text = std::string(subjects[b.kind]) + " reicht bis zum Ende des Programms – fehlt ein " + missing + "?";
                break;
            case TCloser::endFunction:
                text = "Das " + Quoted("endfunction") + " in Zeile " + here + " beendet auch " + objects[b.kind] +
                       " – fehlt davor ein " + missing + "?";
                break;
            case TCloser::function:
                text = "In Zeile " + here + " beginnt eine neue Funktion, bevor " + inner[b.kind] +
                       " endet – fehlt davor ein " + missing + "?";
                break;
        }
        giveHint(w, std::move(text), b.word);
    }
}

// lineIndex counts from 0; the sentence shows it counted from 1.
std::string TParseHints::missingSemicolonHint(int lineIndex) {
    return "Fehlt am Ende von Zeile " + std::to_string(lineIndex + 1) + " ein " + Quoted(";") + "?";
}

// The last word of a piece of the logical line, a call with its brackets as a whole.
TSourceRange TParseHints::lastWordRange(std::string_view piece) const {
    // For "x = foo(1, 2);" the semicolon goes first, then the walk runs back from ")" to its
    // matching "(" and over the name, which marks "foo(1, 2)". For "x = y" it stops at the blank
    // and marks "y".
    std::size_t end = piece.size();
    while (end > 0 && (piece[end - 1] == ' ' || piece[end - 1] == ';')) --end;
    std::size_t from = end;
    if (from > 0 && piece[from - 1] == ')') {
        // The closing bracket at the end raises the depth to 1, so the loop stops at the "(" that
        // brings it back to 0 and not at an inner one. Without a partner the walk ends at the
        // start of the piece.
        int depth = 0;
        while (from > 0) {
            char c = piece[--from];
            if (c == ')') ++depth;
            else if (c == '(' && --depth == 0) break;
        }
        while (from > 0 && isIdentifierWord(piece.substr(from - 1, 1))) --from;
    } else {
        while (from > 0 && piece[from - 1] != ' ') --from;
    }
    return locate(piece, from, end - from);
}

// A line that starts a statement of its own: a declaration, or a name followed by a call's
// bracket, an assignment or the semicolon.
bool TParseHints::looksLikeStatementStart(std::string_view piece) {
    // TypeFromName reports through `failed` whether the word is a type. The type must be followed
    // by something, so a lone "int" does not pass as a declaration.
    bool failed = false;
    std::string_view w = firstWordView(piece);
    TypeFromName(w, failed);
    if (!failed && w.size() < piece.size()) return true;
    std::string_view id = leadingIdentifier(piece);
    if (id.empty() || (id[0] >= '0' && id[0] <= '9') || isReservedWord(id)) return false;
    std::string_view rest = trimView(piece.substr(id.size()));
    if (rest.empty()) return false;
    if (rest[0] == '(' || rest[0] == ';') return true;
    // "x = 3" starts a statement, but "x == 3" may be the rest of a condition from the line above.
    return rest[0] == '=' && (rest.size() < 2 || rest[1] != '=');
}

// A line that asks for more: it ends with an operator, a comma or an open bracket.
bool TParseHints::continuesOnNextLine(std::string_view piece) {
    // An empty piece also counts as unfinished, so no semicolon is asked for behind it.
    piece = trimView(piece);
    if (piece.empty()) return true;
    if (std::string_view("+-*/%<>=!,(").find(piece.back()) != std::string_view::npos) return true;
    for (std::string_view w : {"and", "or", "not", "div"}) {
        // The word must stand alone or after a blank: "a and" goes on, while a line ending in the
        // name "sand" does not.
        if (piece.size() < w.size() || piece.substr(piece.size() - w.size()) != w) continue;
        if (piece.size() == w.size() || piece[piece.size() - w.size() - 1] == ' ') return true;
    }
    return false;
}

// The hint of the whole statement replaces whatever its parts guessed.
void TParseHints::hintWholeStatement(std::string text, TSourceRange where) {
    // Every hint taken back returns to the budget, so replacing several hints by one never costs
    // more than before. The statement must have logged at least one error, because the new hint
    // goes to the entry at `errorsBefore`.
    for (std::size_t i = errorsBefore; i < errorLog.size(); ++i) {
        if (errorLog[i].hint.empty()) continue;
        errorLog[i].hint.clear();
        errorLog[i].word = {};
        ++hintsLeft;
    }
    giveHint(errorLog[errorsBefore], std::move(text), where);
}

// Hints that only the statement as a whole can give: a misspelt block word, a missing
// semicolon that let the next line run into this one, an unknown name called.
void TParseHints::hintStatement(bool failed) {
    // Tries the explanations from the most specific to the most general, and the first match ends
    // the search: block words when the statement failed, then a missing semicolon, then an unknown
    // name. The text is a view on `joined`, which makes the pointer comparisons and the exact
    // positions below possible.
    std::string_view text = joined;
    std::string_view head = leadingIdentifier(text);
    std::string_view rest = trimView(text.substr(head.size()));
    std::string lowHead = lowerAscii(head);
    if (failed && !head.empty() && !functionExists(std::string(head)) && !findDeclaration(std::string(head))) {
        TSourceRange where = locate(text, 0, head.size());
        if (isBlockKeyword(head)) {
            bool opens = lowHead == "if" || lowHead == "elseif" || lowHead == "while";
            // Equal pointers mean that nothing was trimmed between word and bracket: "if(a)"
            // matches, "if (a)" does not.
            if (opens && !rest.empty() && rest.front() == '(' && rest.data() == head.data() + head.size()) {
                hintWholeStatement("Nach " + Quoted(lowHead) + " gehört ein Leerzeichen vor die Klammer: " +
                                       Quoted(lowHead + " (…)") + ".",
                                   where);
                return;
            }
            if (!rest.empty() && rest.front() == ';') {
                hintWholeStatement("Hinter " + Quoted(lowHead) + " steht kein " + Quoted(";") +
                                       " – Wörter wie " + Quoted(lowHead) + " stehen allein in ihrer Zeile.",
                                   locate(text, 0, head.size() + 1));
                return;
            }
        }
        std::string_view second = leadingIdentifier(rest);
        // The second word must be all that remains, so "end if" matches but "end if x" does not.
        if (lowHead == "end" && second.size() == rest.size() &&
            (lowerAscii(second) == "if" || lowerAscii(second) == "while" || lowerAscii(second) == "function")) {
            hintWholeStatement(Quoted("end" + lowerAscii(second)) + " wird zusammengeschrieben.",
                               locate(text, 0, static_cast<std::size_t>(second.data() - text.data()) + second.size()));
            return;
        }
        // A misspelt block word stands alone or is followed by a bracket, a semicolon or a blank.
        // An "=" rules it out, since "whle = 3" is an assignment, and so does an operator that
        // touches the word, as in "a+1".
        bool keywordLike = (rest.empty() || rest.front() == '(' || rest.front() == ';' ||
                            rest.data() != head.data() + head.size()) &&
                           (rest.empty() || rest.front() != '=');
        if (keywordLike && !isReservedWord(head)) {
            std::vector<std::string> near = NearestNames(
                lowHead, {"if", "elseif", "else", "endif", "while", "endwhile", "function", "endfunction"});
            if (!near.empty()) {
                hintWholeStatement(Quoted(head) + " ist kein Schlüsselwort – meintest du " + QuoteList(near) + "?",
                                   where);
                return;
            }
        }
    }
    // Compares each source line with the one before it. With "x = 1" followed by "y = 2;", the
    // second begins a statement and the first does not ask for more, so the hint names the line of
    // "x = 1". The first such pair wins.
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        std::string_view piece = text.substr(pieces[k].at, pieces[k].len);
        std::string_view before = text.substr(pieces[k - 1].at, pieces[k - 1].len);
        if (!looksLikeStatementStart(piece) || continuesOnNextLine(before)) continue;
        hintWholeStatement(missingSemicolonHint(pieces[k - 1].index), lastWordRange(before));
        return;
    }
    // The last resort, used only if no part of the statement has a hint yet, because
    // hintWholeStatement would wipe out the more precise one.
    if (failed && !statementHasHint() && isIdentifierWord(head) && !functionExists(std::string(head)) &&
        !findDeclaration(std::string(head)) && (rest.empty() || rest.front() == '(' || rest.front() == ';'))
        hintWholeStatement(unknownNameHint(std::string(head), true), locate(text, 0, head.size()));
}

// "Variable nicht definiert": a misspelt variable, a declaration without its type, or a
// type word that is none of ours.
void TParseHints::hintUndeclared(std::string_view text, const std::string& name, std::string_view exprText) {
    // `name` is what stood left of the "=", so for "integer x = 5" it holds a blank and its first
    // word is taken as the intended type.
    std::size_t blank = name.find(' ');
    if (blank != std::string::npos) {
        std::string_view typeWord = std::string_view(name).substr(0, blank);
        bool notType = false;
        TypeFromName(typeWord, notType);
        if (!notType) return;  // a declaration that failed for its own reasons, told above
        std::string_view varName = trimView(std::string_view(name).substr(blank));
        std::string near = nearestTypeName(typeWord);
        std::string example = (near.empty() ? std::string("int") : near) + " " + std::string(varName) + " = …;";
        hintLastError(near.empty() ? Quoted(typeWord) + " ist kein Typ – eine Variable wird mit ihrem Typ " +
                                         "deklariert, z. B. " + Quoted(example) + "."
                                   : Quoted(typeWord) + " ist kein Typ – meintest du " + Quoted(near) + "?",
                      locateWord(text, typeWord));
        return;
    }
    // Only variables are offered here, since the name is the target of an assignment.
    std::vector<std::string> near = NearestNames(name, variableNames());
    if (!near.empty()) {
        hintLastError(Quoted(name) + " ist nicht bekannt – meintest du " + QuoteList(near) + "?",
                      locateWord(text, name));
        return;
    }
    // A declaration without its type: the value shows which type fits.
    TType valueType = TType::int_;
    // With the budget at 0 giveHint drops everything, so working out the type of the value spends
    // no hints. The old budget must be put back before hintLastError, which would otherwise do
    // nothing.
    int left = hintsLeft;
    hintsLeft = 0;
    bool typed = typeOf(exprText, valueType);
    hintsLeft = left;
    std::string typeName = typed ? typeText(valueType) : std::string("int");
    // Longer values are shortened to "…" to keep the example readable; the limit counts bytes, not
    // letters.
    std::string shown = exprText.size() <= 20 ? std::string(exprText) : std::string("…");
    hintLastError(Quoted(name) + " ist noch nicht deklariert – eine neue Variable braucht ihren Typ davor: " +
                      Quoted(typeName + " " + name + " = " + shown + ";") + ".",
                  locateWord(text, name));
}

// Expects the type error to be the last one logged. An int that receives a float gets an extra
// sentence, because "/" yields a float even between two int values.
void TParseHints::hintAssignmentTypes(std::string_view text, const std::string& name, TType target, TType value) {
    std::string h = Quoted(name) + " ist vom Typ " + typeText(target) + ", der Wert aber vom Typ " +
                    typeText(value) + ".";
    if (target == TType::int_ && value == TType::vexofloat)
        h += " Ein float passt nicht in ein int; " + Quoted("/") + " gibt immer ein float, " + Quoted("div") +
             " ein int.";
    hintLastError(h, locateWord(text, name));
}

void TParseHints::hintInfixTypes(TNodeKind kind, std::string_view op, TType a, TType b, std::string_view levelText,
                    std::size_t opAt, std::size_t opLen) {
    // The branches run from the particular to the general: arithmetic on text, then logic,
    // comparison and "+", and last the other arithmetic signs.
    std::string shown = Quoted(op);
    std::string pair = typeText(a) + " und " + typeText(b);
    std::string h;
    if (kind == TNodeKind::math && (a == TType::vexostr || b == TType::vexostr))
        h = "Texte werden mit " + Quoted("+") + " verbunden; " + shown + " rechnet nur mit Zahlen (hier " + pair + ").";
    else if (kind == TNodeKind::logic)
        h = shown + " verbindet nur bool-Werte, hier aber " + pair +
            " – setze jeden Vergleich in eigene Klammern: " + Quoted("(a > 0) " + std::string(op) + " (b > 0)") + ".";
    else if (kind == TNodeKind::relation)
        h = shown + " vergleicht hier " + pair + " – beide Seiten brauchen passende Typen.";
    else if (op == "+")
        h = shown + " addiert Zahlen oder verbindet Texte – " + pair + " passen so nicht zusammen.";
    else
        h = shown + " rechnet nur mit int und float, hier stehen " + pair + ".";
    // Word operators are searched with their blanks; the underline is the word alone.
    while (opLen > 0 && levelText[opAt] == ' ') ++opAt, --opLen;
    while (opLen > 0 && levelText[opAt + opLen - 1] == ' ') --opLen;
    // Both loops above keep position and length in step. In "true and x" the operator found as "
    // and " at 4 with length 5 becomes 5 with length 3.
    hintLastError(std::move(h), locate(levelText, opAt, opLen));
}

// "unbekannter Ausdruck": "=" for "==", an operator word in the wrong case or without its
// blanks, a misspelt or undeclared name, a text without its closing quote.
void TParseHints::hintUnknownExpression(std::string_view t) {
    // Checks one typical mistake after another and returns at the first match, so at most one hint
    // results. `t` must not be empty, because its first character is read further down without a
    // test.
    std::size_t eq = 0;
    if (loneEquals(t, eq)) {
        // Doubles the sign to show the likely intention: "a = b" becomes "a == b".
        std::string fixed(t);
        fixed.insert(eq, "=");
        hintLastError("Zum Vergleichen schreibe " + Quoted("==") + "; ein einzelnes " + Quoted("=") +
                          " weist nur zu. Meintest du " + Quoted(fixed) + "?",
                      locate(t, eq, 1));
        return;
    }
    // Operator words stand in lower case with a blank on each side; "not" is followed by one.
    std::size_t pos = 0;
    // Goes through the words of the expression one by one and stops at the first quote.
    while (pos < t.size()) {
        while (pos < t.size() && !isIdentifierWord(t.substr(pos, 1))) {
            if (t[pos] == '"') break;
            ++pos;
        }
        if (pos < t.size() && t[pos] == '"') break;  // words inside strings are text
        std::string_view w = leadingIdentifier(t.substr(pos));
        if (w.empty()) break;
        std::string low = lowerAscii(w);
        bool opWord = low == "and" || low == "or" || low == "not" || low == "div";
        // The lower-case form is an operator word but the spelling is not, as in "And".
        if (opWord && w != low) {
            hintLastError(Quoted(w) + " wird kleingeschrieben: " + Quoted(low) + ".", locate(t, pos, w.size()));
            return;
        }
        if (low == "not" && pos + 3 < t.size() && t[pos + 3] == '(' && pos == 0) {
            hintLastError("Nach " + Quoted("not") + " gehört ein Leerzeichen: " + Quoted("not (…)") + ".",
                          locate(t, pos, 3));
            return;
        }
        pos += w.size();
    }
    for (std::string_view op : {"div", "and", "or"}) {
        std::size_t p = t.find(op);
        if (p == std::string_view::npos || p == 0 || p + op.size() >= t.size()) continue;
        // A digit or bracket next to the operator shows that a blank is missing, as in "7div 2" or
        // "x or(y)". Letters on both sides are no sign of it: "border" contains "or" and is left
        // alone.
        bool glued = (t[p - 1] >= '0' && t[p - 1] <= '9') || t[p - 1] == ')' ||
                     (t[p + op.size()] >= '0' && t[p + op.size()] <= '9') || t[p + op.size()] == '(';
        if (glued && (t[p - 1] != ' ' || t[p + op.size()] != ' ')) {
            hintLastError(Quoted(op) + " braucht auf beiden Seiten ein Leerzeichen: " +
                              Quoted("a " + std::string(op) + " b") + ".",
                          locate(t, p, op.size()));
            return;
        }
    }
    // "-x" leads to the suggestion "0 - x".
    if (t.size() > 1 && t[0] == '-' && isIdentifierWord(t.substr(1))) {
        hintLastError("Ein Minuszeichen davor gibt es nur bei Zahlen – schreibe " +
                          Quoted("0 - " + std::string(t.substr(1))) + ".",
                      locate(t, 0, t.size()));
        return;
    }
    if (t.front() == '"') {
        // Feeds the whole text through the tracker; if it is still inside a string after the last
        // character, the closing quote is missing.
        TQuoteTracker q;
        for (char c : t) q.feed(c);
        if (q.inString) {
            hintLastError("Dem Text fehlt das schließende " + Quoted("\"") + ".", locate(t, 0, t.size()));
            return;
        }
    }
    std::string_view operand = t;
    // The name to be judged stands behind "ref". `operand` remains a view into `t`, so its
    // position can still be found.
    if (operand.size() > 4 && lowerAscii(operand.substr(0, 4)) == "ref ") operand = trimView(operand.substr(4));
    std::string_view name = leadingIdentifier(operand);
    std::string_view rest = trimView(operand.substr(name.size()));
    // Only a bare name or a name with a bracket is judged; with anything else behind it the
    // unknown part could lie elsewhere, and no hint is given.
    bool call = !rest.empty() && rest.front() == '(';
    // A known function here failed for its arguments, which have their own message.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9') || !(rest.empty() || call) ||
        functionExists(std::string(name)) || findDeclaration(std::string(name)))
        return;
    hintLastError(unknownNameHint(std::string(name), call), locate(operand, 0, name.size()));
}

// "Parameter stimmen nicht …": what the function takes against what it was given.
void TParseHints::hintArguments(std::string_view callText, const std::string& name, const std::vector<TTypInfo>& given) {
    std::vector<TFunction*> overloads = overloadsOf(name);
    // Writes a parameter list the way a header shows it, for example "(int a, ref int b)".
    auto signature = [](const TFunction* f) {
        std::string s = "(";
        for (int i = 0; i < f->Parameter().Count(); ++i) {
            const TDeclaration* d = f->Parameter().GetDeclaration(i);
            if (i > 0) s += ", ";
            if (d->IsReference()) s += "ref ";
            s += typeText(d->ValueType()) + " " + d->Name();
        }
        return s + ")";
    };
    std::string expected;
    // Shows at most four overloads, so the sentence stays readable; the comparison below still
    // goes through all of them.
    for (std::size_t i = 0; i < overloads.size() && i < 4; ++i) {
        if (i > 0) expected += " oder ";
        expected += signature(overloads[i]);
    }
    std::string got = "(";
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (i > 0) got += ", ";
        if (given[i].isReference) got += "ref ";
        got += typeText(given[i].t);
    }
    got += ")";
    std::string h = Quoted(name) + " erwartet " + expected + ", bekommt hier aber " + got + ".";
    // If an overload has the right number of parameters and every type fits, only the use of "ref"
    // can be left as the difference. One int given to a "ref int" parameter sets both flags and
    // leads to the sentence about "ref".
    bool countFits = false, refOnly = false;
    for (const TFunction* f : overloads) {
        if (f->Parameter().Count() != static_cast<int>(given.size())) continue;
        countFits = true;
        bool typesFit = true;
        for (std::size_t i = 0; i < given.size(); ++i) {
            const TDeclaration* d = f->Parameter().GetDeclaration(static_cast<int>(i));
            if (!IsTypeCompatible(given[i].t, d->ValueType()) && given[i].t != d->ValueType()) typesFit = false;
        }
        if (typesFit) refOnly = true;
    }
    // When the number fits but a type does not, neither sentence is added; the two lists side by
    // side already show the difference.
    if (!countFits) h += " Die Zahl der Argumente stimmt nicht.";
    else if (refOnly) h += " Ein " + Quoted("ref") + "-Parameter bekommt beim Aufruf " + Quoted("ref") +
                           " vor die Variable, ein Wertparameter nicht.";
    hintLastError(std::move(h), locateWord(callText, name));
}

// Reads the headers from the whole source on the first call and answers later calls from the
// stored table, so `code` must not change in between. This also finds functions below the current
// line. Returns a 1-based line, or 0 for an unknown name; the name must match in case.
int TParseHints::functionHeaderLine(const std::string& name) {
    if (!functionHeadersRead) {
        functionHeadersRead = true;
        for (std::size_t i = 0; i < code.size(); ++i) {
            std::string_view t = trimView(code[i]);
            // Nine characters for "function " and at least one for the name; the keyword may be
            // written in any case.
            if (t.size() < 10 || lowerAscii(t.substr(0, 9)) != "function ") continue;
            std::string_view rest = trimView(t.substr(9));
            // The name ends at the parameter bracket or the colon; without either, the whole rest
            // of the line is the name.
            std::string_view n = trimView(rest.substr(0, rest.find_first_of("(:")));
            functionHeaders.emplace(std::string(n), static_cast<int>(i) + 1);
        }
    }
    auto it = functionHeaders.find(name);
    return it == functionHeaders.end() ? 0 : it->second;
}

}  // namespace vexo
