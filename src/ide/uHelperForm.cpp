// Brings a secondary window up, whatever state it is in.
#include "uHelperForm.h"

#include <QWidget>

void ShowOrRestore(QWidget* form)
{
    if (!form)
        return;
    if (form->windowState() & Qt::WindowMinimized)
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    if (form->isVisible()) {
        form->raise();
        form->activateWindow();
    } else {
        form->show();
    }
}
