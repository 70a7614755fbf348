// TfrmAbout: the About window.
#include "fAbout.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>

#include "uFonts.h"
#include "uLogo.h"

// Builds a small fixed-size tool window whose children are placed by pixel, and centres it the
// first time it is shown. The constructor offers the address as a link only if IsWebAddress
// accepts it: strictly parsed, http or https, with a host. Otherwise the link and its caption are
// both hidden. Escape only hides the window, so the same object can be shown again.
bool IsWebAddress(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    return u.isValid() && (u.scheme() == "http" || u.scheme() == "https") && !u.host().isEmpty();
}

TfrmAbout::TfrmAbout(QWidget* parent, const QString& version, const QString& url)
    : QWidget(parent, Qt::Tool)
{
    setObjectName("frmAbout");
    setWindowTitle("about Quillmoor");
    setFixedSize(377, 130);
    setFont(DesignFont("Lucida Console", 13));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    // No layout manages these labels, so each must be sized to its text here; `this` as parent
    // owns them.
    auto label = [this](const QString& name, const QString& text, int x, int y) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    auto* image1 = new QLabel(this);
    image1->setObjectName("Image1");
    image1->setPixmap(ProductLogo(40));
    image1->setGeometry(8, 8, 40, 40);
    LVersion = label("LVersion", "BrixelBuilder v" + version, 56, 16);
    auto* label4 = label("Label4", "Software zum spielerischen Lernen", 56, 32);
    label4->setFont(DesignFont("Lucida Console", 11));
    // The helper measured the text in the window's font, so the smaller font needs a new
    // measurement.
    label4->adjustSize();
    auto* label3 = label("Label3", "Updates und Infos unter:", 8, 56);
    // The address comes from the build or the settings file; only a web address becomes a link.
    LinkLabel1 = new QLabel(this);
    LinkLabel1->setObjectName("LinkLabel1");
    LinkLabel1->setGeometry(8, 81, 361, 18);
    if (IsWebAddress(url)) {
        LinkLabel1->setTextFormat(Qt::RichText);
        // Both parts are HTML-escaped, so a quote or "&" in the address cannot break the markup:
        // "&" becomes "&amp;".
        LinkLabel1->setText(QString("<a href=\"%1\">%2</a>")
                                .arg(QUrl(url).toString(QUrl::FullyEncoded).toHtmlEscaped(), url.toHtmlEscaped()));
        LinkLabel1->setTextInteractionFlags(Qt::TextBrowserInteraction);
        LinkLabel1->setOpenExternalLinks(true);
        LinkLabel1->setToolTip(url);
    } else {
        // Without an address the line that announces it has nothing to say either.
        LinkLabel1->hide();
        label3->hide();
    }
    label("Label1", "by Hollowbyte", 231, 107);
    auto* image2 = new QLabel(this);
    image2->setObjectName("Image2");
    image2->setPixmap(MakerLogo());
    image2->setGeometry(343, 105, 21, 15);

    auto* close = new QAction("AcClose", this);
    close->setObjectName("AcClose2");
    close->setShortcut(Qt::Key_Escape);
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QWidget::hide);
    // The shortcut works only once the action belongs to a widget.
    addAction(close);
}

void TfrmAbout::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Later shows keep the position the user moved the window to.
    if (centred)
        return;
    centred = true;
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The frame's rectangle includes the title bar, and move() also positions the frame, so
        // the two match.
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}
