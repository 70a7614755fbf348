// Helpers for tabbed page controls: pages that hold one control, pages without the sunken frame.
#pragma once

class QString;
class QTabWidget;
class QWidget;

// Lets a tabbed page control give nearly its whole area to the pages, without the sunken frame.
void FlattenPageControl(QTabWidget* pc);
// Adds a page named `name` with the tab `caption` that holds `content` filling it, `margin` pixels
// from its edges; returns the page.
QWidget* AddPage(QTabWidget* pc, const QString& name, const QString& caption, QWidget* content, int margin);
