// TfrmSplash: the panel the main window shows in its client area while it starts.
#pragma once

#include <QFrame>

class TfrmSplash : public QFrame {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget* parent = nullptr);
};
