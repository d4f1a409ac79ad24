#include "window/RichTextPane.h"

#include <QTextCharFormat>
#include <QTextCursor>

namespace {
// The panes store CR LF; the widget wants one line break, and a lone control
// character would otherwise be invisible or break the layout.
QString displayText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        if (c.unicode() < 0x20 && c != u'\n' && c != u'\t')
            out.append(QChar(0xFFFD));
        else
            out.append(c);
    }
    return out;
}
} // namespace

RichTextPane::RichTextPane(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    // Nothing can be typed here, so Tab moves on to the next control.
    setTabChangesFocus(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, Qt::white);
    setPalette(pal);
}

void RichTextPane::appendRun(const QString& text, QRgb colour, bool bold)
{
    QTextCharFormat format;
    format.setForeground(QColor::fromRgb(colour));
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(displayText(text), format);
    setTextCursor(cursor);
}

void RichTextPane::clearText()
{
    clear();
}
