// TVexoSearch: search and replace in the IDE's editor, with the options and histories of the run.
#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class QsciScintilla;
class TTextSearchDialog;
class TConfirmReplaceDialog;

class TVexoSearch : public QObject {
    Q_OBJECT
public:
    // The editor's replies to one occurrence of a replace.
    enum TReplaceAction { raCancel, raSkip, raReplace, raReplaceAll };

    // window: owner of the dialogs and the rectangle the confirmation is placed in (may be null).
    TVexoSearch(QsciScintilla* editor, QWidget* window, QObject* parent = nullptr);
    ~TVexoSearch() override;

    // ---- remembered for the whole run, all false or empty at start ----
    bool gbSearchBackwards = false;
    bool gbSearchCaseSensitive = false;
    bool gbSearchFromCaret = false;
    bool gbSearchSelectionOnly = false;
    bool gbSearchWholeWords = false;
    bool gbSearchRegex = false;
    QString gsSearchText;
    QString gsSearchTextHistory;
    QString gsReplaceText;
    QString gsReplaceTextHistory;
    // True after find next/previous, false after a dialog search.
    bool quickSearch = false;

    // The search dialog (replace false) or the replace dialog; searches when it closes with OK.
    void ShowSearchDialog(bool replace);
    // Find next (F3) or previous (Shift+F3), wrapping around at the end of the text.
    void AcFindNextExecute(bool backwards);
    // Whether find next/previous has something to look for.
    bool FindNextEnabled() const;
    // Searches (selects the next occurrence) or replaces every occurrence in the scope, asking for
    // each. Gives the number of occurrences found (search) or replaced (replace).
    int RunSearch(bool replace, bool backwards);
    // Asks whether the occurrence at Line/Column (0-based, characters) is to be replaced.
    TReplaceAction MemoCodeReplaceText(const QString& ASearch, const QString& AReplace, int Line, int Column);
    // The confirmation window, made on first use and kept.
    TConfirmReplaceDialog* ConfirmDialog();

    // ---- how the user is asked and told; tests put their own answers here ----
    // Information box with an OK button.
    std::function<void(const QString& msg)> ShowMessage;
    // Runs a search or replace dialog; the result is the dialog's (Accepted: search).
    std::function<int(TTextSearchDialog& dlg)> ExecSearchDialog;
    // Runs the placed confirmation window; the result is a TConfirmReplaceDialog::TAnswer.
    std::function<int(TConfirmReplaceDialog& dlg)> ExecConfirm;
    // Called when what find next depends on has changed (the search text).
    std::function<void()> Changed;

private:
    struct TOutcome {
        int found = 0;
        int replaced = 0;
        bool cancelled = false;
    };
    TOutcome SearchReplace(bool replace, bool backwards, bool entireScope);
    QString WordAtCaret() const;
    QString OneLineSelection() const;
    bool SelectionIsLastFound() const;
    void RememberFound(int anchor, int caret);

    QsciScintilla* editor;
    QPointer<QWidget> window;
    QPointer<TConfirmReplaceDialog> confirm;
    // The occurrence selected last (byte positions) and the selection it was searched in; both
    // forgotten when the text changes by other hands.
    int foundStart = -1, foundEnd = -1;
    int scopeStart = -1, scopeEnd = -1;
    bool editing = false;
};
