#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class QTextLayout;

namespace platform {

// A read-only, selectable text box for a log that only grows. It keeps no text document: a line
// costs its characters and one offset, appending costs the piece, painting the lines in view.
class LogView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // The text as shown: every CR LF, lone CR, lone LF and Unicode line or paragraph separator
    // became one "\n", also a CR LF that arrived in two pieces.
    const QString& text() const { return m_text; }
    int lineCount() const { return int(m_lineStarts.size()); }
    // By value: a text that shares the shown text's data stays whole while that changes.
    void setText(QString text);
    void append(QString piece);

    // Positions count the characters of text().
    int cursorPosition() const { return m_cursor; }
    int selectionStart() const { return qMin(m_anchor, m_cursor); }
    int selectionEnd() const { return qMax(m_anchor, m_cursor); }
    bool hasSelection() const { return m_anchor != m_cursor; }
    QString selectedText() const;
    // Selects from anchor to position, with the caret at position.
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

    int lineStart(int line) const { return m_lineStarts[size_t(line)]; }
    int lineEnd(int line) const;
    int lineOf(int position) const;
    void layOut(QTextLayout& layout, int line) const;
    qreal xOf(int position) const;
    int linesPerPage() const;
    int lineY(int line) const;

    float advance(QChar c);
    qreal estimatedWidth(int line);
    qreal widest();
    void resetMeasures();
    void updateScrollBars();

    void select(int anchor, int position);
    void move(Step step, bool forward, bool extend);
    void offerSelection() const;
    void autoScroll();

    QString m_text;
    std::vector<int> m_lineStarts{0};
    bool m_afterCr = false;
    int m_anchor = 0;
    int m_cursor = 0;
    // The x an Up or Down keeps to, or -1 to take the caret's.
    qreal m_goalX = -1;

    QFont m_textFont; // the widget's font, as the text is laid out in it
    int m_lineHeight = 1;
    // Widths of whole lines, summed from cached advances: measuring every line with the font's
    // shaping would cost more than the rest of a run's log.
    std::array<std::unique_ptr<std::array<float, 256>>, 256> m_advances;
    qreal m_widest = 0;
    int m_measured = 0;

    bool m_dragging = false;
    QPoint m_dragPoint;
    QBasicTimer m_autoScroll;
};

} // namespace platform
