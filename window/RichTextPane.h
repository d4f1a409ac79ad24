#pragma once
// The widget of a chat pane: read-only for the user, dark so that the white
// timestamps show, and written only as plain text with a character format, so
// that nothing a server sends is ever read as markup.
#include <QTextEdit>

class RichTextPane : public QTextEdit {
    Q_OBJECT
public:
    explicit RichTextPane(QWidget* parent = nullptr);

    // Appends text at the end in the colour (0xRRGGBB), bold or not.
    void appendRun(const QString& text, QRgb colour, bool bold);
    void clearText();
};
