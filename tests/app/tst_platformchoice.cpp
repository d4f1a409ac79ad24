// Which platform plugin the window asks Qt for, from the session's environment: X11
// through XWayland in a Wayland session that offers it, the user's choice always kept.
#include "window/PlatformChoice.h"

#include <QTest>

// Registers SessionEnvironment as a metatype, which lets QTest::addColumn and QFETCH carry the
// whole struct as one cell of the data table in applicationArguments_data.
Q_DECLARE_METATYPE(SessionEnvironment)

class TestPlatformChoice : public QObject {
    Q_OBJECT
private slots:
    // Each row gives QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY and XDG_SESSION_TYPE, then the
    // plugin expected. Either a Wayland display or the session type "wayland" is enough to ask for
    // xcb, but only while DISPLAY is set and the user has chosen nothing.
    void choice_data()
    {
        QTest::addColumn<QByteArray>("qtQpaPlatform");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("chosen"); // empty: Qt's own choice

        QTest::newRow("X11 session") << QByteArray() << QByteArray(":0") << QByteArray() << QByteArray("x11")
                                     << QByteArray();
        QTest::newRow("X11 session, no session type")
            << QByteArray() << QByteArray(":0") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("GNOME Wayland with XWayland") << QByteArray() << QByteArray(":0") << QByteArray("wayland-0")
                                                     << QByteArray("wayland") << QByteArray("xcb");
        QTest::newRow("Wayland display, no session type")
            << QByteArray() << QByteArray(":1") << QByteArray("wayland-1") << QByteArray() << QByteArray("xcb");
        QTest::newRow("Wayland session type, no Wayland display")
            << QByteArray() << QByteArray(":0") << QByteArray() << QByteArray("wayland") << QByteArray("xcb");
        QTest::newRow("Wayland display in an X11 session")
            << QByteArray() << QByteArray(":0") << QByteArray("wayland-0") << QByteArray("x11") << QByteArray("xcb");
        // With no DISPLAY there is no XWayland to go to, so the result is empty even in a Wayland
        // session and Qt picks its own plugin.
        QTest::newRow("Wayland without XWayland")
            << QByteArray() << QByteArray() << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray();
        QTest::newRow("user asks for wayland") << QByteArray("wayland") << QByteArray(":0") << QByteArray("wayland-0")
                                               << QByteArray("wayland") << QByteArray();
        QTest::newRow("user asks for xcb in an X11 session")
            << QByteArray("xcb") << QByteArray(":0") << QByteArray() << QByteArray("x11") << QByteArray();
        QTest::newRow("user asks for offscreen") << QByteArray("offscreen") << QByteArray(":0")
                                                 << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray();
        // A QT_QPA_PLATFORM that is set but empty counts as no choice, so this row gets xcb just
        // like the unset case above it.
        QTest::newRow("QT_QPA_PLATFORM set empty") << QByteArray("") << QByteArray(":0") << QByteArray("wayland-0")
                                                   << QByteArray("wayland") << QByteArray("xcb");
        QTest::newRow("no display at all")
            << QByteArray() << QByteArray() << QByteArray() << QByteArray("tty") << QByteArray();
    }
    void choice()
    {
        QFETCH(QByteArray, qtQpaPlatform);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, chosen);
        // The brace list fills SessionEnvironment in field order (qtQpaPlatform, display,
        // waylandDisplay, sessionType), the same order the rows of applicationArguments_data use.
        QCOMPARE(choosePlatform({qtQpaPlatform, display, waylandDisplay, sessionType}), chosen);
    }

    // The application object gets the program's own arguments, and -platform only
    // where a plugin was chosen.
    void applicationArguments_data()
    {
        QTest::addColumn<SessionEnvironment>("session");
        QTest::addColumn<QStringList>("expected");
        // The empty first field means no user choice, so ":0" with "wayland-0" adds "-platform
        // xcb" after the program's own two arguments, giving four in all.
        QTest::newRow("GNOME Wayland") << SessionEnvironment{{}, ":0", "wayland-0", "wayland"}
                                       << QStringList{"vexalone", "--no-log", "-platform", "xcb"};
        QTest::newRow("X11") << SessionEnvironment{{}, ":0", {}, "x11"} << QStringList{"vexalone", "--no-log"};
        QTest::newRow("user's choice") << SessionEnvironment{"wayland", ":0", "wayland-0", "wayland"}
                                       << QStringList{"vexalone", "--no-log"};
    }
    void applicationArguments()
    {
        QFETCH(SessionEnvironment, session);
        QFETCH(QStringList, expected);
        QByteArray program("vexalone"), option("--no-log");
        // Like main's argv, the array ends in a null pointer that argc (2) does not count.
        char* argv[] = {program.data(), option.data(), nullptr};
        QtArguments arguments(2, argv, session);
        QStringList seen;
        for (int i = 0; i < arguments.count(); ++i)
            seen << QString::fromLocal8Bit(arguments.values()[i]);
        QCOMPARE(seen, expected);
        // The values keep argv's shape: the entry at index count() must be null, which is index 4
        // in the GNOME Wayland row and index 2 in the others.
        QCOMPARE(arguments.values()[arguments.count()], nullptr);
    }

    // The environment is read as it is, variable by variable.
    void readsTheProcessEnvironment()
    {
        // The variables are changed in the test process itself, so fromProcess reads exactly these
        // values; the empty QT_QPA_PLATFORM must come back as an empty choice.
        qputenv("QT_QPA_PLATFORM", "");
        qputenv("DISPLAY", ":7");
        qputenv("WAYLAND_DISPLAY", "wayland-7");
        qunsetenv("XDG_SESSION_TYPE");
        const SessionEnvironment session = SessionEnvironment::fromProcess();
        QCOMPARE(session.qtQpaPlatform, QByteArray());
        QCOMPARE(session.display, QByteArray(":7"));
        QCOMPARE(session.waylandDisplay, QByteArray("wayland-7"));
        QCOMPARE(session.sessionType, QByteArray());
        // With DISPLAY ":7", WAYLAND_DISPLAY "wayland-7" and no session type, the inputs match the
        // "Wayland display, no session type" row, so the result is again xcb.
        QCOMPARE(choosePlatform(session), QByteArray("xcb"));
    }
};

// Runs the slots without creating an application object; nothing tested here needs one.
QTEST_APPLESS_MAIN(TestPlatformChoice)
#include "tst_platformchoice.moc"
