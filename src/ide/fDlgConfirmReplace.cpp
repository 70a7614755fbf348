// TConfirmReplaceDialog: asks whether one occurrence is to be replaced, placed near it.
#include "fDlgConfirmReplace.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "uFonts.h"

TConfirmReplaceDialog::TConfirmReplaceDialog(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName("ConfirmReplaceDialog");
    setWindowTitle("Ersetzen bestätigen");
    setFont(DesignFont("MS Sans Serif", 11));
    setFixedSize(328, 98);

    imgQuestion = new QLabel(this);
    imgQuestion->setObjectName("Image1");
    imgQuestion->setGeometry(8, 8, 32, 32);
    imgQuestion->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    lblConfirmation = new QLabel(this);
    lblConfirmation->setObjectName("lblConfirmation");
    lblConfirmation->setGeometry(56, 8, 261, 44);
    lblConfirmation->setWordWrap(true);
    lblConfirmation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The occurrence is shown as it is, never as markup.
    lblConfirmation->setTextFormat(Qt::PlainText);

    auto button = [this](const char* name, const QString& caption, int x, int answer) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setGeometry(x, 66, 75, 23);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, answer] { done(answer); });
        return b;
    };
    btnReplace = button("btnReplace", "&Ja", 8, mrYes);
    btnSkip = button("btnSkip", "&Nein", 88, mrNo);
    btnCancel = button("btnCancel", "Abbrechen", 168, mrCancel);
    btnReplaceAll = button("btnReplaceAll", "Ja für &alle", 248, mrYesToAll);
    btnReplace->setDefault(true);
}

void TConfirmReplaceDialog::PrepareShow(const QRect& AEditorRect, int X, int Y1, int Y2, const QString& AReplaceText)
{
    lblConfirmation->setText(QString("Dieses Vorkommen von \"%1\" ersetzen?").arg(AReplaceText));
    const int w = frameGeometry().width();
    const int h = frameGeometry().height();
    // Right edge as the end of the rectangle, one past its last pixel.
    const int right = AEditorRect.left() + AEditorRect.width();
    if (AEditorRect.width() <= w)
        X = AEditorRect.left() - (w - AEditorRect.width()) / 2;
    else if (X + w > right)
        X = right - w;
    // Occurrences in the lower third get the question above their line, so it never hides them.
    const int third = AEditorRect.top() + static_cast<int>(qRound(AEditorRect.height() * 2.0 / 3.0));
    const int Y = Y2 > third ? Y1 - h - 4 : Y2 + 4;
    move(X, Y);
}
