// TfrmVexoIDE: what a beginner needs beside the parser's lines: the hints in the error list and
// under the wrong words, the word that a parse found nothing, and the greeting at the first start.
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <Qsci/qsciscintilla.h>

#include "fVexoIDE.h"
#include "uVexoHints.h"
#include "uVexoParser.h"

namespace {
const char* const kNoErrors = "Keine Fehler gefunden.";
// Marks the error-list entry that says all is well.
constexpr int kAllWellRole = Qt::UserRole + 2;

QLabel* OutcomeLabel(QStatusBar* bar)
{
    auto* label = bar->findChild<QLabel*>("SBarParse");
    if (!label) {
        label = new QLabel;
        label->setObjectName("SBarParse");
        label->setAccessibleName("Ergebnis der Prüfung");
        label->setFrameShape(QFrame::StyledPanel);
        // Room for the longest outcome where there is room; less on a small screen.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance("Fehler gefunden.") + 8);
        bar->addPermanentWidget(label);
    }
    return label;
}
}  // namespace

void TfrmVexoIDE::setupHints()
{
    // The editor owns it; it is found again by its name, the window keeps no field for it.
    new TVexoHints(MemoCode);
    lBoxErrors->setItemDelegate(new TErrorHintDelegate(lBoxErrors));
    OutcomeLabel(statusBar());
    // What the last parse said no longer holds once the text changes.
    connect(MemoCode, &QsciScintilla::textChanged, this, [this] { OutcomeLabel(statusBar())->clear(); });
    // Once the program runs, the list is for what the run reports; the status bar keeps the word.
    connect(AcStop, &QAction::enabledChanged, this, [this](bool running) {
        if (!running || lBoxErrors->count() != 1 || !lBoxErrors->item(0)->data(kAllWellRole).toBool())
            return;
        delete lBoxErrors->takeItem(0);
    });
}

void TfrmVexoIDE::ShowGreeting()
{
    const QString greeting =
        "Willkommen bei BrixelBuilder! Öffne ein Beispiel über „Datei → Beispiele“ oder schreibe hier oben "
        "dein eigenes Programm. F5 startet es, F1 zeigt die Hilfe.";
    MemoLog->setPlaceholderText(greeting);
    MemoLog->setAccessibleDescription(greeting);
    // The log draws its placeholder only when it paints again.
    MemoLog->viewport()->update();
}

void TfrmVexoIDE::ShowParseOutcome(bool ok, const std::vector<vexo::TMessageLine>& errors,
                                   const std::vector<vexo::TMessageLine>& warnings)
{
    MemoLog->setPlaceholderText(QString());
    MemoLog->setAccessibleDescription(QString());
    MemoLog->viewport()->update();
    std::vector<vexo::TMessageLine> all;
    if (!ok)
        all = errors;
    all.insert(all.end(), warnings.begin(), warnings.end());
    AttachHints(lBoxErrors, 0, all);
    if (auto* hints = MemoCode->findChild<TVexoHints*>("EditorHints"))
        hints->Show(all);
    QLabel* outcome = OutcomeLabel(statusBar());
    if (!ok) {
        outcome->setText("Fehler gefunden.");
        return;
    }
    if (warnings.empty()) {
        outcome->setText(kNoErrors);
        // Not an error: the page's count stays as it is.
        auto* item = new QListWidgetItem(kNoErrors);
        item->setData(Qt::UserRole, 0);
        item->setData(kAllWellRole, true);
        lBoxErrors->addItem(item);
        PctrlMsg->setCurrentWidget(tsErrors);
        return;
    }
    const auto n = static_cast<int>(warnings.size());
    outcome->setText(n == 1 ? QString("Keine Fehler gefunden, 1 Warnung.") : QString("Keine Fehler gefunden, %1 Warnungen.").arg(n));
}

bool TfrmVexoIDE::ParseFoundNothing() const
{
    return lBoxErrors->count() == 0 ||
           (lBoxErrors->count() == 1 && lBoxErrors->item(0)->data(kAllWellRole).toBool());
}

void TfrmVexoIDE::ClearParseOutcome()
{
    lBoxErrors->clear();
    PctrlMsg->setTabText(PctrlMsg->indexOf(tsErrors), "Fehler");
    if (auto* hints = MemoCode->findChild<TVexoHints*>("EditorHints"))
        hints->Show({});
    OutcomeLabel(statusBar())->clear();
}
