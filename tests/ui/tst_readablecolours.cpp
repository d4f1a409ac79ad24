// The colour choice of the send box and the labels: the WCAG 2 contrast ratio, and
// for a table of desktop palettes, which colours are kept and which are replaced.
#include "ui/ReadableColours.h"

#include <QTest>

using namespace ReadableColours;

class TestReadableColours : public QObject {
    Q_OBJECT
private slots:
    void contrastRatio_data()
    {
        QTest::addColumn<quint32>("a");
        QTest::addColumn<quint32>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << kBlack << kWhite << 21.0;
        QTest::newRow("white on black") << kWhite << kBlack << 21.0;
        QTest::newRow("equal colours") << quint32(0x308CC6) << quint32(0x308CC6) << 1.0;
        // The usual reference pair around 4.5:1: the lightest grey readable on white,
        // and the next one, which is not.
        QTest::newRow("#767676 on white") << quint32(0x767676) << kWhite << 4.54;
        QTest::newRow("#777777 on white") << quint32(0x777777) << kWhite << 4.48;
        QTest::newRow("white text on the dark theme's menu text") << kWhite << quint32(0xF0F0F0) << 1.14;
        QTest::newRow("pure green on black, channels weighted") << quint32(0x00FF00) << kBlack << 15.3;
        QTest::newRow("pure blue on black, channels weighted") << quint32(0x0000FF) << kBlack << 2.44;
    }
    void contrastRatio()
    {
        QFETCH(quint32, a);
        QFETCH(quint32, b);
        QFETCH(double, ratio);
        QVERIFY2(qAbs(ReadableColours::contrastRatio(a, b) - ratio) < 0.005,
                 qPrintable(QString::number(ReadableColours::contrastRatio(a, b))));
    }

    // Each row is a palette as Qt reports it: the menu text colour and the
    // highlighted-text colour.
    void palettes_data()
    {
        QTest::addColumn<quint32>("menuText");
        QTest::addColumn<quint32>("highlightedText");
        QTest::addColumn<quint32>("sendBoxBackground");
        QTest::addColumn<quint32>("labelText");
        QTest::newRow("light (Qt's own, GTK Adwaita)") << kBlack << kWhite << kBlack << kWhite;
        QTest::newRow("dark (GTK Adwaita:dark)") << 0xF0F0F0u << 0xF0F0F0u << kBlack << 0xF0F0F0u;
        QTest::newRow("high contrast, white on black") << kWhite << kBlack << kBlack << kWhite;
        QTest::newRow("high contrast, black on white") << kBlack << kWhite << kBlack << kWhite;
        QTest::newRow("own colours, both readable") << 0x000080u << 0xFFFF00u << 0x000080u << 0xFFFF00u;
        QTest::newRow("opaque QRgb values, alpha dropped") << 0xFF000080u << 0xFFFFFF00u << 0x000080u << 0xFFFF00u;
        // Around 4.5:1 for the text.
        QTest::newRow("red menu text at 4.53:1 is kept") << 0xEE0000u << kWhite << 0xEE0000u << kWhite;
        QTest::newRow("red menu text at 4.50:1 is not") << 0xEF0000u << kWhite << kBlack << kWhite;
        QTest::newRow("grey highlighted text at 4.56:1 is kept") << kBlack << 0x757575u << kBlack << 0x757575u;
        QTest::newRow("grey highlighted text at 4.49:1 is not") << kBlack << 0x747474u << kBlack << kWhite;
        // Around 3:1 for the caret, which shows as the inverse of the box.
        QTest::newRow("grey box, caret at 3.04:1, is kept") << 0x575757u << kWhite << 0x575757u << kWhite;
        QTest::newRow("grey box, caret at 2.96:1, is not") << 0x585858u << kWhite << kBlack << kWhite;
        QTest::newRow("mid grey: text readable, caret lost") << 0x767676u << kWhite << kBlack << kWhite;
    }
    void palettes()
    {
        QFETCH(quint32, menuText);
        QFETCH(quint32, highlightedText);
        QFETCH(quint32, sendBoxBackground);
        QFETCH(quint32, labelText);
        const ColourPair box = sendBoxColours(menuText);
        QCOMPARE(box.background, sendBoxBackground);
        QCOMPARE(box.text, kWhite);
        const ColourPair label = labelColours(highlightedText);
        QCOMPARE(label.background, kBlack);
        QCOMPARE(label.text, labelText);
    }

    // Whatever the palette, what is chosen is readable: the text, and the caret as
    // the raster engine paints it.
    void everyGreyIsReadable()
    {
        for (quint32 level = 0; level <= 0xFF; ++level) {
            const quint32 grey = level * 0x010101u;
            const ColourPair box = sendBoxColours(grey);
            QVERIFY(ReadableColours::contrastRatio(box.background, box.text) >= kMinTextContrastRatio);
            QVERIFY(ReadableColours::contrastRatio(box.background, ~box.background & 0xFFFFFFu) >=
                    kMinCaretContrastRatio);
            const ColourPair label = labelColours(grey);
            QVERIFY(ReadableColours::contrastRatio(label.background, label.text) >= kMinTextContrastRatio);
        }
    }
};

QTEST_APPLESS_MAIN(TestReadableColours)
#include "tst_readablecolours.moc"
