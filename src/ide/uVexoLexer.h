// Syntax colouring of VexoCode in the editor: keywords from a settable list, "//" comments, quoted
// strings, numbers and symbols.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <Qsci/qscilexercustom.h>

class TVexoLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    enum Style { Default = 0, Comment = 1, Keyword = 2, Number = 3, String = 4, Symbol = 5, Identifier = 6 };

    explicit TVexoLexer(QObject* parent = nullptr);

    const char* language() const override { return "VexoCode"; }
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QFont defaultFont(int style) const override;
    QColor defaultPaper(int style) const override;
    void styleText(int start, int end) override;

    // Comma-separated; compared without regard to case.
    void setKeyWords(const QString& commaList);
    QStringList keyWordList() const { return iKeyWordList; }
    bool isKeyWord(const QString& word) const { return iKeyWords.contains(word.toUpper()); }

    // Classifies one line: a style per byte of its UTF-8 form.
    QByteArray styleLine(const QByteArray& line) const;

    void setBaseFont(const QFont& f);

private:
    QStringList iKeyWordList;
    QSet<QString> iKeyWords;
    QFont iFont;
};
