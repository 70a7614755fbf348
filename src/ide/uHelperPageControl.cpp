// Lets a tabbed page control give nearly its whole area to the pages, without the sunken frame.
#include "uHelperPageControl.h"

#include <QTabWidget>

void FlattenPageControl(QTabWidget* pc)
{
    if (!pc)
        return;
    // Document mode drops the frame around the pages; the pages then reach the control's edges.
    pc->setDocumentMode(true);
    pc->setContentsMargins(0, 0, 0, 0);
}
