// Lets a tabbed page control give nearly its whole area to the pages, without the sunken frame.
#pragma once

class QTabWidget;

void FlattenPageControl(QTabWidget* pc);
