#pragma once

#include "platform/toolkit/logtext.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QString>
#include <array>
#include <memory>

class QTextLayout;

namespace platform {

// A read-only, selectable text box for a log that only grows. It keeps no text document: the
// text as it was given (a byte a character while it can, LogText), the start of every line and of
// every screen line it wraps into; appending costs the piece, painting the screen lines in view.
// Lines wrap at blanks at the box's width (a word longer than a screen line is broken); there is no
// horizontal scrolling.
class LogView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // The text exactly as set and appended. A line ends at a CR LF, a lone CR, a lone LF or a
    // Unicode line or paragraph separator, also at a CR LF that arrived in two pieces.
    const QString& text() const { return m_text.toString(); }
    // The length of text(), without making it.
    int length() const { return m_text.size(); }
    QString textPart(int from, int length) const { return m_text.mid(from, length); }
    int lineCount() const { return m_lineStarts.size(); }
    // A line without its line break.
    QString lineText(int line) const;
    // Screen lines: every line takes one or more.
    int rowCount() const { return m_rowStarts.size(); }
    // The memory the text and the starts of its lines and screen lines take.
    qsizetype bytesHeld() const {
        return m_text.bytesHeld() + m_lineStarts.bytesHeld() + m_rowStarts.bytesHeld();
    }
    // By value: a text that shares the caller's data stays whole while this one grows.
    void setText(const QString& text);
    // Takes the piece into the text and its lines; the scroll range and the picture follow with
    // showAppended(), at the latest when a position is brought into view.
    void append(QStringView piece);
    void showAppended();

    // Positions count the characters of text(); a caret never stands inside a CR LF.
    int cursorPosition() const { return m_cursor; }
    int selectionStart() const { return qMin(m_anchor, m_cursor); }
    int selectionEnd() const { return qMax(m_anchor, m_cursor); }
    bool hasSelection() const { return m_anchor != m_cursor; }
    // The selected text with every line break as one "\n"; wrapping adds none.
    QString selectedText() const;
    // Selects from anchor to position, with the caret at position, without scrolling.
    void select(int anchor, int position);
    // The same, and scrolls the caret into view.
    void setSelection(int anchor, int position);
    void selectAll();
    void copy() const;
    // Puts the caret after the last character and scrolls it into view.
    void showEnd();
    void ensureVisible(int position);

    // In viewport coordinates: the box of the character at a position (a caret's width at a line
    // end), and the position nearest to a point.
    QRect characterRect(int position) const;
    int positionAt(QPoint point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Step { Char, Word, Line, Page, LineEdge, TextEdge };

    int lineStart(int line) const { return m_lineStarts[line]; }
    int lineEnd(int line) const;
    int lineOf(int position) const;
    int rowStart(int row) const { return m_rowStarts[row]; }
    int rowEnd(int row) const;
    int rowOf(int position) const;
    // Characters as the user sees them (grapheme clusters): a caret stands only between two.
    bool isCharacterStart(int position) const;
    int nextCharacter(int position) const;
    int previousCharacter(int position) const;
    // The position itself if a character starts there, else the next or the previous start.
    int characterAt(int position, bool forward) const;
    // A row that ends where the text wraps, not at a line break or the end of the text.
    bool wrapsOn(int row) const;
    void layOut(QTextLayout& layout, int row) const;
    qreal xOf(int position) const;
    int rowsPerPage() const;
    int rowY(int row) const;

    // What wrapping needs to know of a character, measured on first sight: its advance, and
    // whether it stands alone (joins no neighbour into one character as the user sees it).
    struct Glyph {
        float advance = -1; // not measured yet
        bool alone = false;
    };
    const Glyph& glyph(QChar c) {
        if (const auto* page = m_glyphs[c.row()].get()) {
            const Glyph& known = (*page)[c.cell()];
            if (known.advance >= 0)
                return known;
        }
        return measure(c);
    }
    const Glyph& measure(QChar c);
    int wrapWidth() const;
    // Adds the screen lines of the text from `from` to `end`, a part of one line that starts a
    // screen line.
    void wrap(int from, int end);
    void wrapAll();
    void resetMeasures();
    void updateScrollBars();

    void move(Step step, bool forward, bool extend);
    void offerSelection() const;
    void autoScroll();

    LogText m_text;
    QString m_wrapPart; // the part of the text wrap() works on, its buffer kept
    LogStarts m_lineStarts;
    LogStarts m_rowStarts;
    bool m_rangeOwed = false;
    int m_shownRows = 1;  // the rows when the scroll range was last set
    int m_wrappedAt = -1; // the width the rows were made for
    int m_anchor = 0;
    int m_cursor = 0;
    // The x an Up or Down keeps to, or -1 to take the caret's.
    qreal m_goalX = -1;

    QFont m_textFont; // the widget's font, as the text is laid out in it
    int m_lineHeight = 1;
    // By character: wrapping looks at every character appended, and laying each line out with
    // the font, or asking Unicode's tables about every character, would cost more than the rest
    // of a run's log.
    std::array<std::unique_ptr<std::array<Glyph, 256>>, 256> m_glyphs;

    bool m_dragging = false;
    QPoint m_dragPoint;
    QBasicTimer m_autoScroll;
};

} // namespace platform
