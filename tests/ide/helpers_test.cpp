// The window helpers that need no window: the line list of breakpoints and the window fitting.
#include <QtTest>

#include <QWidget>

#include "fVexoIDE.h"
#include "uDeskSize.h"
#include "uHelperForm.h"
#include "uIdList.h"
#include "uVexoLexer.h"

// Checks the helpers row by row: Qt Test calls a `_data` method once, then runs the method of the
// same name for each row it filled. The row's values travel by column name and type, so
// `addColumn` and `QFETCH` must agree on both. The class has no fields, so the tests share no
// state and can run in any order. Two tests open real widgets; the others only compare return
// values.
class HelpersTest : public QObject {
    Q_OBJECT
private slots:
    void idList_data();
    void idList();
    void fitRect_data();
    void fitRect();
    void commandLineFile_data();
    void commandLineFile();
    void showOrRestore();
    void lexer_data();
    void lexer();
    void maximizedRestoresToFittedRect();
};

// Each case: start lines, an operation, the lines afterwards.
void HelpersTest::idList_data()
{
    QTest::addColumn<QList<int>>("start");
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("add keeps order") << QList<int>{7, 3} << "add" << 5 << 0 << QList<int>{7, 3, 5};
    QTest::newRow("add twice is once") << QList<int>{7, 3} << "add" << 7 << 0 << QList<int>{7, 3};
    // The offset itself moves too: 5 becomes 7 and 9 becomes 11, while 2 lies before it and stays.
    QTest::newRow("inc from offset") << QList<int>{2, 5, 9} << "inc" << 5 << 2 << QList<int>{2, 7, 11};
    QTest::newRow("delete lines drops and shifts") << QList<int>{2, 5, 6, 9} << "del" << 5 << 2 << QList<int>{2, 7};
    QTest::newRow("delete never merges two") << QList<int>{4, 6} << "del" << 4 << 2 << QList<int>{4};
    QTest::newRow("delete first line") << QList<int>{1, 2} << "del" << 1 << 1 << QList<int>{1};
    QTest::newRow("remove first occurrence") << QList<int>{4, 8} << "remove" << 8 << 0 << QList<int>{4};
    QTest::newRow("remove absent") << QList<int>{4} << "remove" << 9 << 0 << QList<int>{4};
}

// `start` is filled through `Add`, which keeps a value once, so a row's start list must hold no
// duplicates. An `op` other than add, inc or del ends in `Remove`, so a misspelt one in the table
// would be tested as a removal.
void HelpersTest::idList()
{
    QFETCH(QList<int>, start);
    QFETCH(QString, op);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QList<int>, expected);
    vexo::TIdList l;
    for (int v : start)
        l.Add(v);
    if (op == "add") {
        // `Add` returns the index where the value stands, also when it was there before: adding 7
        // to 7, 3 must give the index of the existing 7.
        const int i = l.Add(a);
        QCOMPARE(l[i], a);
    } else if (op == "inc") {
        l.Inc(a, b);
    } else if (op == "del") {
        l.DeleteLines(a, b);
    } else {
        l.Remove(a);
    }
    QCOMPARE(QList<int>(l.Items().begin(), l.Items().end()), expected);
}

// Qt Test keeps the values of a row by meta type, so the types used as columns are declared to Qt
// here.
Q_DECLARE_METATYPE(TDeskRect)
using Monitors = std::vector<TDeskRect>;
Q_DECLARE_METATYPE(Monitors)
Q_DECLARE_METATYPE(std::optional<TDeskRect>)

void HelpersTest::fitRect_data()
{
    QTest::addColumn<TDeskRect>("rect");
    QTest::addColumn<Monitors>("monitors");
    QTest::addColumn<std::optional<TDeskRect>>("taskbar");
    QTest::addColumn<TDeskRect>("expected");
    // Rectangles are left, top, right, bottom. The right monitor starts at 1920, where this one
    // ends, so right and bottom are exclusive.
    const TDeskRect primary{0, 0, 1920, 1080};
    const TDeskRect right{1920, 0, 3840, 1080};
    const std::optional<TDeskRect> none;
    QTest::newRow("visible stays") << TDeskRect{100, 100, 900, 700} << Monitors{primary} << none
                                   << TDeskRect{100, 100, 900, 700};
    QTest::newRow("on a second monitor stays") << TDeskRect{2000, 100, 2800, 700} << Monitors{primary, right}
                                               << none << TDeskRect{2000, 100, 2800, 700};
    // The window is 800 wide, so its right edge goes to 1920 and its left to 1120; the top already
    // fits and stays at 100.
    QTest::newRow("monitor gone: moved in, size kept") << TDeskRect{2000, 100, 2800, 700} << Monitors{primary}
                                                       << none << TDeskRect{1120, 100, 1920, 700};
    QTest::newRow("half off to the left and top") << TDeskRect{-300, -50, 500, 550} << Monitors{primary} << none
                                                  << TDeskRect{0, 0, 800, 600};
    QTest::newRow("larger than everything: top-left and cut")
        << TDeskRect{50, 50, 5000, 3000} << Monitors{primary} << none << TDeskRect{0, 0, 1920, 1080};
    // The bar leaves the space above 1040 free. The bottom at 1070 is 30 too low, so top and
    // bottom both move up by 30.
    QTest::newRow("task bar at the bottom pushes up")
        << TDeskRect{100, 500, 900, 1070} << Monitors{primary} << std::optional<TDeskRect>(TDeskRect{0, 1040, 1920, 1080})
        << TDeskRect{100, 470, 900, 1040};
    QTest::newRow("task bar on the left pushes right")
        << TDeskRect{10, 100, 810, 700} << Monitors{primary} << std::optional<TDeskRect>(TDeskRect{0, 0, 60, 1080})
        << TDeskRect{60, 100, 860, 700};
    // The window spans both monitors, and the right one ends at 900. The bottom at 1000 therefore
    // moves up by 100, although the primary monitor alone would have room for it.
    QTest::newRow("across two monitors of different height")
        << TDeskRect{1500, 700, 2300, 1000} << Monitors{primary, TDeskRect{1920, 0, 3840, 900}} << none
        << TDeskRect{1500, 600, 2300, 900};
}

void HelpersTest::fitRect()
{
    QFETCH(TDeskRect, rect);
    QFETCH(Monitors, monitors);
    QFETCH(std::optional<TDeskRect>, taskbar);
    QFETCH(TDeskRect, expected);
    const TDeskRect got = FitDeskRect(rect, monitors, taskbar);
    // The message spells out the four edges, because a bare comparison of this type would not
    // print them on a failure.
    QVERIFY2(got == expected, qPrintable(QString("got %1,%2,%3,%4").arg(got.left).arg(got.top).arg(got.right).arg(got.bottom)));
}

void HelpersTest::commandLineFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList{"bb"} << QString();
    QTest::newRow("first of several") << QStringList{"bb", "a.bxc", "b.bxc"} << "a.bxc";
    // `/nosuch` counts as an option because the check in the test says no such file exists. `b.vc`
    // is taken without existing, as it has no leading dash or slash.
    QTest::newRow("options skipped") << QStringList{"bb", "-x", "/nosuch", "b.vc"} << "b.vc";
    QTest::newRow("absolute path that exists") << QStringList{"bb", "/home/k/spiel.bxc", "b.vc"} << "/home/k/spiel.bxc";
}

void HelpersTest::commandLineFile()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    // The existence check is passed in, so the result does not depend on the disk: exactly one
    // path exists here.
    QCOMPARE(CommandLineFile(args, [](const QString& f) { return f == "/home/k/spiel.bxc"; }), expected);
}

void HelpersTest::showOrRestore()
{
    QWidget hidden;
    hidden.setWindowState(Qt::WindowMinimized);
    ShowOrRestore(&hidden);
    QVERIFY(hidden.isVisible());
    // The window state is a set of flags, so only the minimized bit is tested.
    QVERIFY(!(hidden.windowState() & Qt::WindowMinimized));
    QWidget shown;
    shown.show();
    const QRect before = shown.geometry();
    ShowOrRestore(&shown);
    QVERIFY(shown.isVisible());
    QCOMPARE(shown.geometry(), before);
}

void HelpersTest::maximizedRestoresToFittedRect()
{
    QWidget w;
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // Saved on a monitor to the right that is gone now: it comes back inside the screen.
    const QRect saved(avail.right() + 100, avail.top() + 10, 300, 200);
    SetFormBounds(&w, saved, Qt::WindowMaximized);
    QVERIFY(w.windowState() & Qt::WindowMaximized);
    // Leaving the maximized state brings back the normal rectangle, which shows what was stored
    // beneath it.
    w.setWindowState(Qt::WindowNoState);
    QCOMPARE(w.geometry().size(), QSize(300, 200));
    QVERIFY(avail.contains(w.geometry()));
}

// Styles as letters: d default, c comment, k keyword, n number, s string, y symbol, i identifier.
void HelpersTest::lexer_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("styles");
    QTest::newRow("declaration") << "int i = 10;" << "kkkdidydnny";
    QTest::newRow("keywords in any case") << "While Endwhile" << "kkkkkdkkkkkkkk";
    QTest::newRow("comment to the end") << "x; // a \"b\"" << "iydcccccccc";
    QTest::newRow("string with escaped quote") << "\"a\\\"b\" x" << "ssssssdi";
    QTest::newRow("type names and words") << "float f div key" << "kkkkkdidkkkdkkk";
    QTest::newRow("umlaut identifier") << QString::fromUtf8("größe") << "iiiiiii";
}

void HelpersTest::lexer()
{
    QFETCH(QString, line);
    QFETCH(QString, styles);
    TVexoLexer lexer;
    lexer.setKeyWords("IF,ELSE,ELSEIF,ENDIF,WHILE,ENDWHILE,FUNCTION,ENDFUNCTION,DIV,OR,AND,NOT,REF,"
                      "void,bool,int,float,string,key");
    const QByteArray got = lexer.styleLine(line.toUtf8());
    // A letter's position is the style number: 0 default, 1 comment, 2 keyword, 3 number, 4
    // string, 5 symbol, 6 identifier. If the lexer's numbering changes, this order must change
    // with it.
    const char letters[] = "dcknsyi";
    QString shown;
    for (char st : got)
        shown += QChar(letters[static_cast<int>(st)]);
    QCOMPARE(shown, styles);
}

// Supplies `main` with the application object the widgets need. The moc include after it is
// required because the `Q_OBJECT` class is declared in a .cpp file.
QTEST_MAIN(HelpersTest)
#include "helpers_test.moc"
