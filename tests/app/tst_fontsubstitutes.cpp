// The face each control of the real window is drawn with. The layout names Windows
// faces; where the system lacks one, the control must get the look-alike stand-in, not
// fontconfig's arbitrary fallback. Registered twice: with the system's fontconfig, and
// with one that has none of the distribution's family aliases (fonts-noaliases.conf),
// where only the program's own substitution can name the right face.
#include "window/FontSubstitutes.h"
#include "window/frmBot.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {
// The faces that the program's package depends on.
const QStringList kStandInFaces = {QStringLiteral("Comic Neue"), QStringLiteral("Liberation Sans"),
                                   QStringLiteral("Liberation Serif")};
} // namespace

class TestFontSubstitutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QStringList families = QFontDatabase::families();
        for (const QString& face : kStandInFaces)
            QVERIFY2(families.contains(face),
                     qPrintable(face + " is not installed: tools/install-deps.sh installs fonts-comic-neue and "
                                       "fonts-liberation"));
        installFontSubstitutes();
        // No settings are read before Form_Load, so the file need not exist.
        m_window = std::make_unique<frmBot>(m_dir.filePath(QStringLiteral("Config.ini")), [] {});
    }

    void controlFace_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("layoutFamily");
        QTest::addColumn<QString>("standIn");
        QTest::newRow("txtChannel") << "txtChannel"
                                    << "Comic Sans MS"
                                    << "Comic Neue";
        QTest::newRow("txtChannel2") << "txtChannel2"
                                     << "Comic Sans MS"
                                     << "Comic Neue";
        QTest::newRow("txtSend") << "txtSend"
                                 << "Times New Roman"
                                 << "Liberation Serif";
        QTest::newRow("cmdSend") << "cmdSend"
                                 << "MS Sans Serif"
                                 << "Liberation Sans";
        QTest::newRow("Label1") << "Label1"
                                << "Arial"
                                << "Liberation Sans";
        QTest::newRow("Label2") << "Label2"
                                << "Arial"
                                << "Liberation Sans";
    }
    void controlFace()
    {
        QFETCH(QString, control);
        QFETCH(QString, layoutFamily);
        QFETCH(QString, standIn);
        const auto* widget = m_window->findChild<QWidget*>(control);
        QVERIFY(widget);
        // The request keeps the layout's name; only the face it resolves to changes.
        QCOMPARE(widget->font().family(), layoutFamily);
        // A system that has the real face keeps it.
        const QString expected = QFontDatabase::families().contains(layoutFamily) ? layoutFamily : standIn;
        QCOMPARE(QFontInfo(widget->font()).family(), expected);
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<frmBot> m_window;
};

QTEST_MAIN(TestFontSubstitutes)
#include "tst_fontsubstitutes.moc"
