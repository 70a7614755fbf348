// What the window tests share: a quiet offscreen platform, settings of their own without the
// update check, and message boxes that never wait for an answer.
#pragma once

#include <QFile>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QtGlobal>

#include "fVexoIDE.h"
#include "uIniFile.h"

// The offscreen platform's notes on new and raised windows are noise in a test's output.
inline void QuietOffscreenPlatform()
{
    static QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
        if (!m.contains("propagateSizeHints") && !m.contains("does not support raise") && previous)
            previous(t, c, m);
    });
}

// The recovery copies of a test's texts go into a folder of the test process's own, gone with it: a
// window test must neither be asked about a copy another run left nor leave one among the user's.
inline const bool OwnRecoveryFolder = [] {
    static QTemporaryDir dir;
    SetRecoveryFolderForTests(dir.path());
    return true;
}();

// A file's bytes; empty when it cannot be read.
inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a file whole; false when it cannot.
inline bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// A settings file (at the place SetAppFolderForTests chose) that switches the update check off.
inline bool WriteTestSettings()
{
    QFile ini(SettingsFilePath());
    return ini.open(QIODevice::WriteOnly) && ini.write("[main]\r\nsearch4update=0\r\n") > 0;
}

// Every box the window may show answers at once: no, nothing, and yes to closing while running.
inline void AnswerBoxesQuietly(TfrmVexoIDE* w)
{
    w->FaultBox = [](const QString&) {};
    w->InfoBox = [](QMessageBox::Icon, const QString&, const QString&) {};
    w->QuestionBox = [](const QString&) { return QMessageBox::No; };
    w->ConfirmBox = [](const QString&) { return true; };
    w->RecoveryBox = [](const QString&) { return false; };
}

// A window of type TWindow with the test settings, its boxes answered quietly, shown, through its
// start-up and at top speed; null when any of that failed.
template <class TWindow>
TWindow* ShowTestWindow()
{
    if (!WriteTestSettings())
        return nullptr;
    auto* w = new TWindow;
    AnswerBoxesQuietly(w);
    w->show();
    if (!QTest::qWaitFor([w] { return w->StartUpDone(); })) {
        delete w;
        return nullptr;
    }
    w->SetSpeed(100);
    return w;
}

// One column of the variable view: 0 the names, 1 the values.
inline QStringList VarColumn(const QWidget* w, int column)
{
    QStringList out;
    if (auto* tv = w->findChild<QTreeWidget*>("lBoxCodeVars"))
        for (int i = 0; i < tv->topLevelItemCount(); ++i)
            out << tv->topLevelItem(i)->text(column);
    return out;
}
