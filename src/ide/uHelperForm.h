// Brings a secondary window up, whatever state it is in.
#pragma once

class QWidget;

void ShowOrRestore(QWidget* form);
