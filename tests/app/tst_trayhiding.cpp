// Hiding a window behind the tray icon and bringing it back: it comes back shown, not
// minimised, where its frame was, whatever the window manager did meanwhile; a window
// that is already shown is not mapped anew outside native Wayland. On the offscreen
// platform; the real compositors are the end-to-end tests' part.
#include "window/TrayHiding.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

namespace {
constexpr int kWaitMs = 5000;

// Counts the hide events a widget gets.
struct HideCounter : QObject {
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        return false;
    }
    int hides = 0;
};
} // namespace

class TestTrayHiding : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(!TrayHiding::nativeWayland()); }

    void restoresWhereTheFrameWas_data()
    {
        QTest::addColumn<bool>("minimiseFirst");
        QTest::addColumn<QPoint>("movedWhileHidden"); // where a window manager puts it on the next map
        QTest::newRow("hidden from the minimised state, placed elsewhere") << true << QPoint(200, 163);
        QTest::newRow("hidden while shown, placed elsewhere") << false << QPoint(10, 10);
        QTest::newRow("left where it was") << true << QPoint(200, 200);
    }
    void restoresWhereTheFrameWas()
    {
        QFETCH(bool, minimiseFirst);
        QFETCH(QPoint, movedWhileHidden);
        QWidget window;
        window.resize(275, 283);
        window.move(200, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint before = window.pos();
        if (minimiseFirst) {
            window.showMinimized();
            QTRY_VERIFY_WITH_TIMEOUT(window.isMinimized(), kWaitMs);
        }
        TrayHiding hiding(window);
        hiding.hide();
        QVERIFY(!window.isVisible());
        window.move(movedWhileHidden);
        hiding.restore();
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
        QTRY_COMPARE_WITH_TIMEOUT(window.pos(), before, kWaitMs);
        // A second cycle starts from where the first one left it.
        hiding.hide();
        window.move(movedWhileHidden + QPoint(5, 5));
        hiding.restore();
        QTRY_COMPARE_WITH_TIMEOUT(window.pos(), before, kWaitMs);
    }

    // Outside native Wayland a tray click on a shown window only raises it: a window
    // mapped anew would flicker and could land elsewhere. Moved by the user since,
    // it stays where the user put it.
    void shownWindowIsNotMappedAgain()
    {
        QWidget window;
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        HideCounter counter;
        window.installEventFilter(&counter);
        TrayHiding hiding(window);
        hiding.hide();
        hiding.restore();
        QCOMPARE(counter.hides, 1);
        window.move(300, 120);
        hiding.restore();
        QCOMPARE(counter.hides, 1);
        QVERIFY(window.isVisible());
        QCOMPARE(window.pos(), QPoint(300, 120));
    }
};

QTEST_MAIN(TestTrayHiding)
#include "tst_trayhiding.moc"
