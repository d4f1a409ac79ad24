// What a screen reader is told about the window: each chat pane and the send box
// say whose they are and what they do, with the names of Config.ini, again after it
// is read anew; the labels above the panes are the panes' labels. Read through Qt's
// accessibility interfaces, which the AT-SPI bridge exports as they are.
#include "PrivateLoopback.h"
#include "bots/ChangedSlots.h"
#include "config/LoadSettings.h"
#include "window/frmBot.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {
constexpr int kTestProgramOctet = 71;

// A re-read logs a renamed account in again: at a loopback address of the test's own
// where nothing listens, so the attempt is refused and the 60 s watchdog never comes.
QByteArray config(const QByteArray& bot1, const QByteArray& bot2)
{
    const QByteArray server = privateLoopbackAddress(kTestProgramOctet).toString().toLatin1();
    return "[Bot1]\n" + bot1 + "Password=pw-one\nServer=" + server + "\nInterval=60000\n[Bot2]\n" + bot2 +
           "Password=pw-two\nServer=" + server + "\nInterval=60000\n";
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString accessible(QWidget* widget, QAccessible::Text which)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(which) : QStringLiteral("<no interface>");
}

// The widgets that name this one as what they label, as Qt's relations report them.
QList<QObject*> labelledBy(QWidget* widget)
{
    QList<QObject*> labels;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        return labels;
    for (const auto& [other, relation] : iface->relations(QAccessible::Label))
        labels << other->object();
    return labels;
}
} // namespace

class TestWindowAccessible : public QObject {
    Q_OBJECT
private slots:
    void names_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("expected"); // pane 1, pane 2, send box: name, description

        QTest::newRow("both accounts with home channels")
            << config("Username=IdlerOne\nHome=Idle Lounge\n", "Username=IdlerTwo\nHome=Back Room\n")
            << QStringList{"IdlerOne's chat",         "Messages to and from IdlerOne in Idle Lounge",
                           "IdlerTwo's chat",         "Messages to and from IdlerTwo in Back Room",
                           "Send a line as IdlerOne", "Enter sends the typed line as IdlerOne in Idle Lounge"};
        QTest::newRow("no home channels")
            << config("Username=IdlerOne\n", "Username=IdlerTwo\n")
            << QStringList{"IdlerOne's chat",         "Messages to and from IdlerOne",
                           "IdlerTwo's chat",         "Messages to and from IdlerTwo",
                           "Send a line as IdlerOne", "Enter sends the typed line as IdlerOne"};
        QTest::newRow("no account names")
            << config("Home=Idle Lounge\n", "")
            << QStringList{"Bot 1's chat",         "Messages to and from Bot 1 in Idle Lounge",
                           "Bot 2's chat",         "Messages to and from Bot 2",
                           "Send a line as Bot 1", "Enter sends the typed line as Bot 1 in Idle Lounge"};
        QTest::newRow("names in UTF-8 and in Latin-1")
            << config("Username=J\xc3\xb6rg\nHome=Caf\xc3\xa9\n", "Username=S\xf8ren\n")
            << QStringList{QString::fromUtf8("J\xc3\xb6rg's chat"),
                           QString::fromUtf8("Messages to and from J\xc3\xb6rg in Caf\xc3\xa9"),
                           QString::fromUtf8("S\xc3\xb8ren's chat"),
                           QString::fromUtf8("Messages to and from S\xc3\xb8ren"),
                           QString::fromUtf8("Send a line as J\xc3\xb6rg"),
                           QString::fromUtf8("Enter sends the typed line as J\xc3\xb6rg in Caf\xc3\xa9")};
    }
    void names()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("Config.ini"), ini));
        frmBot w(dir.filePath("Config.ini"), [] {});
        w.Form_Load();
        QCOMPARE(texts(w), expected);
    }

    // Without a Config.ini the sessions stay down and nothing names the accounts.
    void noConfiguration()
    {
        frmBot w(QString(), [] {});
        w.Form_Load();
        QCOMPARE(texts(w), (QStringList{"Bot 1's chat", "Messages to and from Bot 1", "Bot 2's chat",
                                        "Messages to and from Bot 2", "Send a line as Bot 1",
                                        "Enter sends the typed line as Bot 1"}));
    }

    void rereadRenames()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("Config.ini");
        QVERIFY(writeFile(ini, config("Username=IdlerOne\nHome=Idle Lounge\n", "Username=IdlerTwo\n")));
        frmBot w(ini, [] {});
        w.Form_Load();
        QCOMPARE(texts(w).at(4), QStringLiteral("Send a line as IdlerOne"));
        QVERIFY(writeFile(ini, config("Username=NewOne\nHome=Quiet Room\n", "Username=IdlerTwo\nHome=Hall\n")));
        const Settings reread = LoadSettings(ini);
        w.sessions().reload(reread, changedSlots(w.settings(), reread));
        w.settingsReread();
        QCOMPARE(texts(w), (QStringList{"NewOne's chat", "Messages to and from NewOne in Quiet Room", "IdlerTwo's chat",
                                        "Messages to and from IdlerTwo in Hall", "Send a line as NewOne",
                                        "Enter sends the typed line as NewOne in Quiet Room"}));
    }

    // Each label above a pane is that pane's label: a screen reader reads it with the
    // pane, and its access key would move the focus there.
    void labelsAreThePanesBuddies()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("Config.ini"), config("Username=IdlerOne\n", "Username=IdlerTwo\n")));
        frmBot w(dir.filePath("Config.ini"), [] {});
        w.Form_Load();
        auto* label1 = w.findChild<QLabel*>(QStringLiteral("Label1"));
        auto* label2 = w.findChild<QLabel*>(QStringLiteral("Label2"));
        auto* pane1 = w.findChild<QTextEdit*>(QStringLiteral("txtChannel"));
        auto* pane2 = w.findChild<QTextEdit*>(QStringLiteral("txtChannel2"));
        QVERIFY(label1 && label2 && pane1 && pane2);
        QCOMPARE(label1->buddy(), pane1);
        QCOMPARE(label2->buddy(), pane2);
        QCOMPARE(labelledBy(pane1), QList<QObject*>{label1});
        QCOMPARE(labelledBy(pane2), QList<QObject*>{label2});
    }

private:
    static QStringList texts(frmBot& w)
    {
        QStringList out;
        for (const char* name : {"txtChannel", "txtChannel2", "txtSend"}) {
            auto* widget = w.findChild<QWidget*>(QString::fromLatin1(name));
            if (!widget)
                return {QStringLiteral("no widget ") + QString::fromLatin1(name)};
            out << accessible(widget, QAccessible::Name) << accessible(widget, QAccessible::Description);
        }
        return out;
    }
};

QTEST_MAIN(TestWindowAccessible)
#include "tst_windowaccessible.moc"
