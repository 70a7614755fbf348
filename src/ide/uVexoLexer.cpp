// Syntax colouring of VexoCode in the editor.
#include "uVexoLexer.h"

#include <cctype>

#include <Qsci/qsciscintilla.h>

TVexoLexer::TVexoLexer(QObject* parent) : QsciLexerCustom(parent)
{
    iFont = QFont("Courier New");
    iFont.setStyleHint(QFont::TypeWriter);
    // Converts 13 pixels at 96 dpi to points: 13 * 72 / 96 = 9.75.
    iFont.setPointSizeF(13 * 72.0 / 96.0);
}

// An empty description tells QScintilla that a style is not in use, so each new Style value needs
// a case here.
QString TVexoLexer::description(int style) const
{
    switch (style) {
    case Default: return "Default";
    case Comment: return "Comment";
    case Keyword: return "Keyword";
    case Number: return "Number";
    case String: return "String";
    case Symbol: return "Symbol";
    case Identifier: return "Identifier";
    default: return QString();
    }
}

QColor TVexoLexer::defaultColor(int style) const
{
    switch (style) {
    case Comment: return QColor(0, 159, 0);
    case Number:
    case String: return QColor(0, 0, 255);
    case Symbol: return QColor(128, 128, 128);
    default: return QColor(0, 0, 0);
    }
}

QFont TVexoLexer::defaultFont(int style) const
{
    QFont f = iFont;
    if (style == Keyword)
        f.setBold(true);
    if (style == Comment)
        f.setItalic(true);
    return f;
}

QColor TVexoLexer::defaultPaper(int) const
{
    return QColor(255, 255, 255);
}

void TVexoLexer::setBaseFont(const QFont& f)
{
    iFont = f;
    // Relies on Default and Identifier being the first and last Style values with no gaps between
    // them.
    for (int s = Default; s <= Identifier; ++s)
        setFont(defaultFont(s), s);
}

// The list keeps the entries as given, while the set holds them trimmed and in upper case: "If,
// While" is looked up as IF and WHILE.
void TVexoLexer::setKeyWords(const QString& commaList)
{
    iKeyWordList = commaList.split(',', Qt::SkipEmptyParts);
    iKeyWords.clear();
    for (const QString& k : iKeyWordList)
        iKeyWords.insert(k.trimmed().toUpper());
    // Text already coloured was judged by the old words, so it is styled again. Before the lexer
    // is attached there is no editor to do this for.
    if (editor())
        editor()->recolor();
}

// Splits the line into tokens from left to right; each round takes at least one byte, so the loop
// ends. In `x1 = 3.5 // a`, x1 is an Identifier, = a Symbol, 3.5 a Number and the rest from // a
// Comment.
QByteArray TVexoLexer::styleLine(const QByteArray& line) const
{
    QByteArray styles(line.size(), char(Default));
    const int n = static_cast<int>(line.size());
    // Bytes from 0x80 up are parts of UTF-8 characters beyond ASCII; counting them as letters
    // keeps a word with umlauts in one piece.
    auto isIdentStart = [](unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; };
    auto isIdent = [&](unsigned char c) { return isIdentStart(c) || std::isdigit(c); };
    int i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        int j = i + 1;
        char style = Default;
        if (c == '/' && i + 1 < n && line[i + 1] == '/') {
            j = n;
            style = Comment;
        } else if (c == '"') {
            while (j < n && line[j] != '"') {
                // Steps over the character after a backslash, so \" does not end the string. An
                // unclosed string runs to the end of the line.
                if (line[j] == '\\' && j + 1 < n)
                    ++j;
                ++j;
            }
            if (j < n)
                ++j;
            style = String;
        } else if (std::isdigit(c)) {
            // Letters are taken in too, so 0x1F is one number, but a sign ends it: 1e-5 becomes a
            // Number, a Symbol and a Number.
            while (j < n && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '.'))
                ++j;
            style = Number;
        } else if (isIdentStart(c)) {
            while (j < n && isIdent(static_cast<unsigned char>(line[j])))
                ++j;
            const QString word = QString::fromUtf8(line.mid(i, j - i));
            style = isKeyWord(word) ? Keyword : Identifier;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            style = Default;
        } else {
            style = Symbol;
        }
        for (int k = i; k < j; ++k)
            styles[k] = style;
        i = j;
    }
    return styles;
}

void TVexoLexer::styleText(int start, int end)
{
    QsciScintilla* ed = editor();
    if (!ed || start >= end)
        return;
    // Styling always restarts at a line start: nothing in VexoCode spans lines.
    int line = 0, index = 0;
    ed->lineIndexFromPosition(start, &line, &index);
    // Going back to the line start matters because styleLine needs the whole line to know whether
    // a quote or comment is open.
    start = static_cast<int>(ed->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line));
    const int lastLine = static_cast<int>(ed->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, end));
    startStyling(start);
    for (int l = line; l <= lastLine && l < ed->lines(); ++l) {
        const int from = static_cast<int>(ed->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, l));
        const int to = static_cast<int>(ed->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, l));
        // The next line's start lies behind the line break; the last line has none, so there next
        // equals to.
        const int next = l + 1 < ed->lines()
                             ? static_cast<int>(ed->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, l + 1))
                             : to;
        // One byte more than the text, because SCI_GETTEXTRANGE also writes a terminating zero;
        // the resize below drops it.
        QByteArray bytes(to - from + 1, '\0');
        if (to > from)
            ed->SendScintilla(QsciScintilla::SCI_GETTEXTRANGE, from, to, bytes.data());
        bytes.resize(to - from);
        const QByteArray styles = styleLine(bytes);
        int k = 0;
        // Hands over stretches of equal style in one call each instead of byte by byte.
        while (k < styles.size()) {
            int m = k;
            while (m < styles.size() && styles[m] == styles[k])
                ++m;
            setStyling(m - k, styles[k]);
            k = m;
        }
        // The line break bytes must be styled as well: startStyling is called just once, so
        // leaving out the two bytes of a CR LF would shift the colours of the following lines.
        if (next > to)
            setStyling(next - to, Default);
    }
}
