// Helpers for tabbed page controls.
#include "uHelperPageControl.h"

#include <QTabWidget>
#include <QVBoxLayout>

void FlattenPageControl(QTabWidget* pc)
{
    if (!pc)
        return;
    // Document mode drops the frame around the pages; the pages then reach the control's edges.
    pc->setDocumentMode(true);
    pc->setContentsMargins(0, 0, 0, 0);
}

QWidget* AddPage(QTabWidget* pc, const QString& name, const QString& caption, QWidget* content, int margin)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(margin, margin, margin, margin);
    l->addWidget(content);
    pc->addTab(page, caption);
    return page;
}
