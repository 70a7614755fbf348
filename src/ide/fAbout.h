// TfrmAbout: the About window with the version, the web-site link and the maker.
#pragma once

#include <QWidget>

class QLabel;

class TfrmAbout : public QWidget {
    Q_OBJECT
public:
    // `version` follows "BrixelBuilder v"; `url` is the web site (no link when empty or not a web
    // address).
    TfrmAbout(QWidget* parent, const QString& version, const QString& url);

    QLabel* LVersion = nullptr;
    QLabel* LinkLabel1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool centred = false;
};

// Whether an address may be offered as a link: http or https with a host.
bool IsWebAddress(const QString& url);
