// TfrmSplash: the start-up panel with the product picture, the name and the maker.
#include "fSplash.h"

#include <QLabel>

#include "uFonts.h"
#include "uLogo.h"

TfrmSplash::TfrmSplash(QWidget* parent) : QFrame(parent)
{
    setObjectName("frmSplash");
    setFixedSize(398, 96);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setFont(DesignFont("Lucida Console", 16));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    auto label = [this](const QString& name, const QString& text, int x, int y, int px) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setFont(DesignFont("Lucida Console", px));
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    auto* image1 = new QLabel(this);
    image1->setObjectName("Image1");
    image1->setPixmap(ProductPicture());
    image1->setGeometry(0, -4, 139, 96);
    label("LText", "BrixelBuilder", 160, 16, 25);
    label("Label4", "Software zum spielerischen Lernen", 160, 48, 11);
    auto* by = label("Label1", "by Hollowbyte", 268, 77, 11);
    // Anchored bottom right: whatever width the stand-in font gives it, it ends before the logo.
    by->move(360 - by->width(), 77);
    auto* image2 = new QLabel(this);
    image2->setObjectName("Image2");
    image2->setPixmap(MakerLogo());
    image2->setGeometry(364, 73, 21, 15);
    hide();
}
