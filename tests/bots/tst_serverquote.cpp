// quoteServerLine: a server's line made safe and short for a status line, with the
// passwords masked; quoteMayReveal: whether such a quote could show a secret that is not
// masked; and quoteCutMayReveal: whether its cut could show the start of a masked one.
#include "bots/ServerQuote.h"

#include <QTest>

// Each data table feeds the slot of the same name. kMaxQuotedBytes comes from the included header,
// so the cut cases follow whatever limit it sets.
class TestServerQuote : public QObject {
    Q_OBJECT

private slots:
    void quote_data();
    void quote();
    void mayReveal_data();
    void mayReveal();
    void masked_data();
    void masked();
};

// Expected quotes: one leading LF is dropped, control bytes show as '?', bytes from 0x80 up are
// kept, and anything past kMaxQuotedBytes is cut with "..." appended.
void TestServerQuote::quote_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected");

    // Exactly kMaxQuotedBytes long, so appending one byte puts a line one past the limit.
    const QByteArray full(kMaxQuotedBytes, 'a');
    QTest::newRow("login failed") << QByteArray("Login failed.") << QByteArray("Login failed.");
    QTest::newRow("leading LF of the split") << QByteArray("\nLogin failed.") << QByteArray("Login failed.");
    // Only the first LF counts as left over from the line split; the second is a control byte like
    // any other.
    QTest::newRow("only one LF dropped") << QByteArray("\n\nx") << QByteArray("?x");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // Nothing remains after the LF, so the quote is empty and gets no "...".
    QTest::newRow("LF alone") << QByteArray("\n") << QByteArray();
    // The literal is split so that \x01 and \x7f end before the next letter; otherwise the hex
    // escapes would swallow c and d as digits.
    QTest::newRow("controls") << QByteArray("a\tb\x01"
                                            "c\x7f"
                                            "d\x1b[31m\r")
                              << QByteArray("a?b?c?d?[31m?");
    // The length is given because the char pointer constructor stops at the NUL.
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("a?b");
    QTest::newRow("LF inside") << QByteArray("a\nb") << QByteArray("a?b");
    // Markup and entities pass unchanged, since the quote is not escaped for rich text.
    QTest::newRow("markup stays text") << QByteArray("<b>x</b> &amp;") << QByteArray("<b>x</b> &amp;");
    QTest::newRow("UTF-8 kept") << QByteArray("Grüße, 😀") << QByteArray("Grüße, 😀");
    QTest::newRow("Latin-1 kept") << QByteArray("caf\xe9") << QByteArray("caf\xe9");

    QTest::newRow("exactly the limit") << full << full;
    // The dropped LF does not count toward the limit: kMaxQuotedBytes + 1 bytes go in and the full
    // quote comes out uncut.
    QTest::newRow("limit after the LF") << '\n' + full << full;
    QTest::newRow("one byte over") << full + 'b' << full + "...";
    QTest::newRow("a flood line") << QByteArray(64 * 1024, 'x') << QByteArray(kMaxQuotedBytes, 'x') + "...";
    // Bytes past the cut never show, not even as '?'.
    QTest::newRow("controls beyond the cut") << full + "\x01\x02" << full + "...";
    // A character across the cut goes whole; one that starts at the cut is simply left out.
    QTest::newRow("two-byte character across the cut")
        << full.left(kMaxQuotedBytes - 1) + "é" << full.left(kMaxQuotedBytes - 1) + "...";
    // Take kMaxQuotedBytes - 2 a's plus the three bytes of €: they end one byte past the limit, so
    // € goes whole and x goes with it.
    QTest::newRow("three-byte character across the cut")
        << full.left(kMaxQuotedBytes - 2) + "€x" << full.left(kMaxQuotedBytes - 2) + "...";
    QTest::newRow("four-byte character across the cut")
        << full.left(kMaxQuotedBytes - 3) + "😀" << full.left(kMaxQuotedBytes - 3) + "...";
    // Here the four bytes end exactly at the limit, so the character stays and only b is cut.
    QTest::newRow("four-byte character ending at the cut")
        << full.left(kMaxQuotedBytes - 4) + "😀" + "b" << full.left(kMaxQuotedBytes - 4) + "😀...";
    QTest::newRow("character starting at the cut") << full + "é" << full + "...";
    // Not UTF-8: a run of bytes that look like continuations costs at most three.
    QTest::newRow("continuation bytes only")
        << QByteArray(200, '\xa9') << QByteArray(kMaxQuotedBytes - 3, '\xa9') + "...";
    // The full kMaxQuotedBytes are kept, so with 0xe9 bytes the cut does not back off.
    QTest::newRow("Latin-1 across the cut") << QByteArray(200, '\xe9') << QByteArray(kMaxQuotedBytes, '\xe9') + "...";
}

void TestServerQuote::quote()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, expected);
    QCOMPARE(quoteServerLine(line), expected);
}

// The secret counts as revealed when the quote shows it whole, or when the cut leaves its first
// bytes before "...". A secret lying wholly past the cut is not shown.
void TestServerQuote::mayReveal_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("secret");
    QTest::addColumn<bool>("reveals");

    const QByteArray full(kMaxQuotedBytes, 'a');
    QTest::newRow("the server's reason") << QByteArray("Login failed.") << QByteArray("pw") << false;
    QTest::newRow("an echo of the password") << QByteArray("Password: s3cr=t") << QByteArray("s3cr=t") << true;
    QTest::newRow("after the split's LF") << QByteArray("\ns3cr=t") << QByteArray("s3cr=t") << true;
    // An empty secret never counts as revealed, even though every line contains it.
    QTest::newRow("empty secret") << QByteArray("anything") << QByteArray() << false;
    QTest::newRow("empty line") << QByteArray() << QByteArray("pw") << false;
    QTest::newRow("secret beyond the cut is not shown") << full + "s3cr=t" << QByteArray("s3cr=t") << false;
    // kMaxQuotedBytes - 3 a's leave room for "s3c" before the cut, so the quote ends "s3c...".
    QTest::newRow("start of the secret at the cut")
        << full.left(kMaxQuotedBytes - 3) + "s3cr=t" << QByteArray("s3cr=t") << true;
    // Nothing is cut, so a line that ends in the secret's first bytes shows no more of it than it
    // sends.
    QTest::newRow("a line that merely ends like it, uncut")
        << QByteArray("Login failed: s3") << QByteArray("s3cr=t") << false;
}

void TestServerQuote::mayReveal()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, secret);
    QFETCH(bool, reveals);
    QCOMPARE(quoteMayReveal(line, secret), reveals);
}

// Every row is quoted with the same three-password mask from masked(). cutMayReveal is true only
// where the cut leaves a password's first bytes unmasked.
void TestServerQuote::masked_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("cutMayReveal");

    const QByteArray full(kMaxQuotedBytes, 'a');
    // Each password here becomes four stars whatever its length; s3cr=t has six bytes.
    QTest::newRow("an echo of the password") << QByteArray("Password: s3cr=t") << QByteArray("Password: ****") << false;
    QTest::newRow("the other account's password")
        << QByteArray("\nother-pw is not a valid account") << QByteArray("**** is not a valid account") << false;
    // tab\tpw is matched with its tab. If control bytes were replaced first, it would read tab?pw
    // and stay unmasked.
    QTest::newRow("masked before control bytes become '?'")
        << QByteArray("x\x01tab\tpw\x01") << QByteArray("x?****?") << false;
    // The quote is cut on the server's bytes, then masked: what is kept never grows.
    QTest::newRow("a whole password just before the cut")
        << full.left(kMaxQuotedBytes - 6) + "s3cr=t" + "bbb" << full.left(kMaxQuotedBytes - 6) + "****..." << false;
    // Only s3c lies inside the cut, so the mask cannot match and those bytes show; cutMayReveal
    // flags this.
    QTest::newRow("the start of a password at the cut")
        << full.left(kMaxQuotedBytes - 3) + "s3cr=t" << full.left(kMaxQuotedBytes - 3) + "s3c..." << true;
    QTest::newRow("its first byte at the cut")
        << full.left(kMaxQuotedBytes - 1) + "s3cr=t" << full.left(kMaxQuotedBytes - 1) + "s..." << true;
    QTest::newRow("a password beyond the cut") << full + "s3cr=t" << full + "..." << false;
    QTest::newRow("a line that ends like it, uncut")
        << QByteArray("Login failed: s3") << QByteArray("Login failed: s3") << false;
}

void TestServerQuote::masked()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, expected);
    QFETCH(bool, cutMayReveal);
    // The third password holds a tab, to check that masking runs on the raw bytes.
    const PasswordMask mask({"s3cr=t", "other-pw", QByteArray("tab\tpw")});
    QCOMPARE(quoteServerLine(line, mask), expected);
    // Both functions are checked on the same line, so the flag agrees with what the expected quote
    // shows.
    QCOMPARE(quoteCutMayReveal(line, mask), cutMayReveal);
}

// Runs the slots without creating any Qt application object.
QTEST_APPLESS_MAIN(TestServerQuote)
#include "tst_serverquote.moc"
