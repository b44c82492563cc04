/*
 * Shows a growing read-only text that can be scrolled, selected, copied and read by a screen
 * reader. The whole text is one string with a single LF for each break, m_lineStarts holds the
 * index where each line begins, and every position is an index into that string. append extends
 * both and then the scroll ranges, while painting lays out just the lines in view. Keyboard, mouse
 * and accessibility calls all end in select, which clamps, repaints and reports the change. The
 * vertical scroll bar counts lines, the horizontal one pixels.
 */
#include "platform/logview.h"

#include "platform/popupmenu.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// As the text box had it: the text's distance from the frame, the caret, the tab stops.
constexpr int kMargin = 4;
constexpr int kCaretWidth = 1;
constexpr qreal kTabStop = 80;
constexpr int kAutoScrollMs = 50;

// Combining marks count, so a letter with a separate accent does not split its word.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c == u'_';
}

// Presents the view to assistive tools as text. It keeps no copy and asks the view on each call,
// and its offsets are the view's own positions, in which a line break is one character.
class LogViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogViewAccessible(LogView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? view()->text() : QAccessibleWidget::text(t);
    }
    // The result is a void pointer, so the step to the second base class has to be made here; a
    // plain "this" would point at the wrong base.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    void selection(int index, int* start, int* end) const override {
        // The view has at most one selection, so index 0 is the only one that can hold a range;
        // otherwise both ends are 0.
        const bool any = index == 0 && view()->hasSelection();
        *start = any ? view()->selectionStart() : 0;
        *end = any ? view()->selectionEnd() : 0;
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    // Drops the selection by moving the anchor to the cursor, which stays where it is.
    void removeSelection(int index) override {
        if (index == 0)
            setCursorPosition(view()->cursorPosition());
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0)
            view()->setSelection(start, end);
    }
    int cursorPosition() const override { return view()->cursorPosition(); }
    void setCursorPosition(int position) override { view()->setSelection(position, position); }
    QString text(int start, int end) const override {
        return view()->text().mid(start, end - start);
    }
    int characterCount() const override { return int(view()->text().size()); }
    // The view answers in viewport coordinates, while the accessibility interface deals in screen
    // coordinates.
    QRect characterRect(int offset) const override {
        const QRect box = view()->characterRect(offset);
        return {view()->viewport()->mapToGlobal(box.topLeft()), box.size()};
    }
    // positionAt clamps to the nearest line, so a point outside the viewport has to be turned away
    // first.
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint at = view()->viewport()->mapFromGlobal(point);
        return view()->viewport()->rect().contains(at) ? view()->positionAt(at) : -1;
    }
    // The start comes last, so it is the end that stays in view when the whole range does not fit.
    void scrollToSubstring(int start, int end) override {
        view()->ensureVisible(end);
        view()->ensureVisible(start);
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    LogView* view() const { return static_cast<LogView*>(widget()); }
};

// Qt asks the factory about objects of other classes too; a null result leaves them to the other
// factories.
QAccessibleInterface* accessibleLogView(const QString&, QObject* object) {
    if (auto* view = qobject_cast<LogView*>(object))
        return new LogViewAccessible(view);
    return nullptr;
}

} // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
    // How a screen reader reads the log.
    [[maybe_unused]] static const bool readable =
        (QAccessible::installFactory(accessibleLogView), true);
    setFocusPolicy(Qt::StrongFocus);
    // A bar that is always there keeps the viewport's width from changing when the text outgrows
    // one page.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setSingleStep(20);
    viewport()->setCursor(Qt::IBeamCursor);
    resetMeasures();
}

LogView::~LogView() = default;

int LogView::lineEnd(int line) const {
    return line + 1 < lineCount() ? lineStart(line + 1) - 1 : int(m_text.size());
}

int LogView::lineOf(int position) const {
    const auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position);
    return int(after - m_lineStarts.begin()) - 1;
}

// Lays out one line of the text by itself, so positions inside the layout are columns counted from
// lineStart(line). Without wrapping, the single createLine() takes the whole line, which is why
// callers use lineAt(0).
void LogView::layOut(QTextLayout& layout, int line) const {
    layout.setText(m_text.mid(lineStart(line), lineEnd(line) - lineStart(line)));
    layout.setFont(m_textFont);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(kTabStop);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine().setLeadingIncluded(true);
    layout.endLayout();
}

qreal LogView::xOf(int position) const {
    QTextLayout layout;
    const int line = lineOf(position);
    layOut(layout, line);
    return layout.lineAt(0).cursorToX(position - lineStart(line));
}

// Counts whole lines only: a viewport 104 high with lines of 16 gives (104 - 4) / 16 = 6. At least
// 1 is returned, so paging still moves when not even one line fits.
int LogView::linesPerPage() const {
    return qMax(1, (viewport()->height() - kMargin) / m_lineHeight);
}

int LogView::lineY(int line) const {
    return kMargin + (line - verticalScrollBar()->value()) * m_lineHeight;
}

void LogView::setText(QString text) {
    // Sent while m_text still holds the old text, because the event carries what is being removed.
    if (QAccessible::isActive() && !m_text.isEmpty()) {
        QAccessibleTextRemoveEvent removed(this, 0, m_text);
        QAccessible::updateAccessibility(&removed);
    }
    m_text.clear();
    // Even an empty text has one line, starting at 0; lineOf and the lookups of the last line rely
    // on it.
    m_lineStarts.assign(1, 0);
    m_afterCr = false;
    m_anchor = m_cursor = 0;
    // A negative value means that no column is remembered for moving up and down.
    m_goalX = -1;
    m_widest = 0;
    m_measured = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    append(std::move(text));
    // append returns early for an empty text, so the ranges and the picture are brought up to date
    // here as well.
    updateScrollBars();
    viewport()->update();
}

// Adds a piece and turns CR LF, lone CR, lone LF and Unicode's separators into one LF each. Pieces
// may be cut anywhere: after "a\r" the break is already made, so a following "\nb" loses its LF
// and the text becomes "a\nb". The scroll position is not moved to the new text; showEnd does
// that.
void LogView::append(QString piece) {
    QStringView rest = piece;
    const bool lfOfSplitCrLf = m_afterCr && rest.startsWith(u'\n');
    // An empty piece leaves the flag alone, so a CR LF with an empty piece between its halves
    // still makes one break.
    if (!rest.isEmpty())
        m_afterCr = rest.endsWith(u'\r');
    if (lfOfSplitCrLf)
        rest = rest.mid(1);
    if (rest.isEmpty())
        return;
    // Taken before new lines are added, as the line where the new text begins.
    const int oldLast = lineCount() - 1;
    const qsizetype from = m_text.size();
    // Makes room for the case that every character is kept. The loop writes through a raw pointer,
    // so m_text must not be resized until it ends; the resize after it cuts off the places that CR
    // LF pairs left over.
    m_text.resize(from + rest.size());
    QChar* const begin = m_text.data();
    QChar* out = begin + from;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest[i];
        // Unicode's separators end a line as well; a laid-out line would end at them.
        if (c != u'\r' && c != u'\n' && c != QChar::LineSeparator &&
            c != QChar::ParagraphSeparator) {
            *out++ = c;
            continue;
        }
        // The LF of a CR LF makes its break.
        if (c == u'\r' && i + 1 < rest.size() && rest[i + 1] == u'\n')
            continue;
        *out++ = u'\n';
        // The index just after the LF, counted from the start of the whole text and not of this
        // piece.
        m_lineStarts.push_back(int(out - begin));
    }
    m_text.resize(out - begin);
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent inserted(this, int(from), m_text.mid(from));
        QAccessible::updateAccessibility(&inserted);
    }
    updateScrollBars();
    // Nothing above the old last line has changed, so a repaint is needed only if that line is in
    // view. The extra 1 covers a line partly visible at the bottom.
    if (oldLast < verticalScrollBar()->value() + linesPerPage() + 1)
        viewport()->update();
}

// Caches widths in pages of 256 characters, made when first needed: the high byte picks the page
// and the low byte the cell, so U+0410 is cell 16 of page 4. A width of -1 means not measured yet.
float LogView::advance(QChar c) {
    auto& page = m_advances[c.row()];
    if (!page) {
        page = std::make_unique<std::array<float, 256>>();
        page->fill(-1);
    }
    float& width = (*page)[c.cell()];
    if (width < 0)
        width = float(QFontMetricsF(m_textFont).horizontalAdvance(c));
    return width;
}

qreal LogView::estimatedWidth(int line) {
    qreal x = 0;
    for (int i = lineStart(line), end = lineEnd(line); i < end; ++i) {
        const QChar c = m_text[i];
        // A tab goes to the next stop, also when x is already on one: from 100 to (1 + 1) * 80 =
        // 160, and from 80 to 160 as well.
        x = c == u'\t' ? (std::floor(x / kTabStop) + 1) * kTabStop : x + advance(c);
    }
    return x;
}

// m_widest covers the lines before m_measured. Finished lines do not change, so an append costs
// only the lines it completes and the last one, however long the text is.
qreal LogView::widest() {
    // Whole lines are measured once; the last one may still grow.
    for (const int whole = lineCount() - 1; m_measured < whole; ++m_measured)
        m_widest = qMax(m_widest, estimatedWidth(m_measured));
    return qMax(m_widest, estimatedWidth(lineCount() - 1));
}

void LogView::resetMeasures() {
    // The cached widths and the widest line belong to the old font and must go before
    // updateScrollBars measures again.
    for (auto& page : m_advances)
        page.reset();
    m_widest = 0;
    m_measured = 0;
    // As the system's text box draws it: each character as it comes, without kerning or
    // ligatures, which also spares shaping the lines a run scrolls through in every frame.
    m_textFont = font();
    m_textFont.setStyleStrategy(
        QFont::StyleStrategy(m_textFont.styleStrategy() | QFont::PreferNoShaping));
    // Rounded up to whole pixels, so neighbouring lines do not overlap, and at least 1 because
    // other methods divide by it.
    m_lineHeight = qMax(1, qCeil(QFontMetricsF(m_textFont).lineSpacing()));
    updateScrollBars();
    viewport()->update();
}

void LogView::updateScrollBars() {
    const int page = linesPerPage();
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setRange(0, qMax(0, lineCount() - page));
    // A pixel's room for what the summed advances miss of kerning and rounding.
    const int width = qCeil(widest()) + 2 * kMargin + kCaretWidth + 1;
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, qMax(0, width - viewport()->width()));
}

QString LogView::selectedText() const {
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

// Unlike select, this also forgets the remembered column and scrolls the cursor into view.
void LogView::setSelection(int anchor, int position) {
    m_goalX = -1;
    select(anchor, position);
    ensureVisible(m_cursor);
}

// Sets anchor and cursor without scrolling. The anchor stays put while a selection grows and may
// lie on either side of the cursor. Positions outside the text are clamped, so callers need not
// check them.
void LogView::select(int anchor, int position) {
    anchor = qBound(0, anchor, int(m_text.size()));
    position = qBound(0, position, int(m_text.size()));
    // Mouse moves within one character end here, without a repaint or an event.
    if (anchor == m_anchor && position == m_cursor)
        return;
    m_anchor = anchor;
    m_cursor = position;
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent selected(this, selectionStart(), selectionEnd());
        selected.setCursorPosition(m_cursor);
        QAccessible::updateAccessibility(&selected);
    }
}

// The cursor goes to the end, but the view stays where the user was reading.
void LogView::selectAll() {
    select(0, int(m_text.size()));
}

void LogView::copy() const {
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

// Fills the selection clipboard that X11 pastes with the middle button; on platforms without one
// nothing happens. Mouse drags call it on release and not at every move, which would copy the text
// each time.
void LogView::offerSelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void LogView::showEnd() {
    setSelection(int(m_text.size()), int(m_text.size()));
}

void LogView::ensureVisible(int position) {
    QScrollBar* vertical = verticalScrollBar();
    const int line = lineOf(position);
    if (line < vertical->value())
        vertical->setValue(line);
    else if (line >= vertical->value() + linesPerPage())
        vertical->setValue(line - linesPerPage() + 1);
    QScrollBar* horizontal = horizontalScrollBar();
    const int x = qRound(xOf(position));
    const int room = viewport()->width() - 2 * kMargin - kCaretWidth;
    if (x < horizontal->value())
        horizontal->setValue(x);
    else if (x > horizontal->value() + room)
        horizontal->setValue(x - room);
}

QRect LogView::characterRect(int position) const {
    position = qBound(0, position, int(m_text.size()));
    const int line = lineOf(position);
    QTextLayout layout;
    layOut(layout, line);
    const QTextLine text = layout.lineAt(0);
    const int column = position - lineStart(line);
    const qreal left = text.cursorToX(column);
    // At the end of a line there is no character to measure, so the box gets the caret's width.
    const qreal right = position < lineEnd(line) ? text.cursorToX(column + 1) : left + kCaretWidth;
    const int x = kMargin - horizontalScrollBar()->value();
    // In right-to-left text the next column lies to the left, hence the smaller edge and the
    // absolute width.
    return QRect(QPoint(x + qFloor(qMin(left, right)), lineY(line)),
                 QSize(qMax(1, qCeil(qAbs(right - left))), m_lineHeight));
}

int LogView::positionAt(QPoint point) const {
    // Rounds down, since a drag may be above the viewport: y = -10 with lines of 16 gives -14 /
    // 16, which is the line before the top one, while integer division would give 0. The result is
    // then held within the existing lines.
    const int line = qBound(0,
                            verticalScrollBar()->value() +
                                int(std::floor(qreal(point.y() - kMargin) / m_lineHeight)),
                            lineCount() - 1);
    QTextLayout layout;
    layOut(layout, line);
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    return lineStart(line) + layout.lineAt(0).xToCursor(x);
}

void LogView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    const QPalette& colours = palette();
    const int selStart = selectionStart();
    const int selEnd = selectionEnd();
    const qreal x = kMargin - horizontalScrollBar()->value();
    // A selected line break is shown as one blank's width, which makes empty lines inside a
    // selection visible.
    const qreal breakWidth = QFontMetricsF(m_textFont).horizontalAdvance(u' ');
    // The line scrolled off above does not show in the margin.
    const int first = verticalScrollBar()->value();
    // Skips the lines above the area to be painted: with its top at 100 and lines of 16, the first
    // 6 are left out.
    int line = first + qMax(0, (area.top() - kMargin) / m_lineHeight);
    for (int y = lineY(line); line < lineCount() && y <= area.bottom(); ++line, y += m_lineHeight) {
        const int start = lineStart(line);
        const int end = lineEnd(line);
        QTextLayout layout;
        layOut(layout, line);
        QList<QTextLayout::FormatRange> selection;
        // Cuts the selection to this line and counts it from the line's start: selection 5 to 20
        // on a line from 8 to 15 gives start 0 and length 7.
        if (selStart < end && selEnd > start) {
            QTextLayout::FormatRange range;
            range.start = qMax(selStart, start) - start;
            range.length = qMin(selEnd, end) - start - range.start;
            range.format.setBackground(colours.brush(QPalette::Highlight));
            range.format.setForeground(colours.brush(QPalette::HighlightedText));
            selection.append(range);
        }
        painter.setPen(colours.color(QPalette::Text));
        const QPointF origin(x, y);
        layout.draw(&painter, origin, selection);
        if (selStart <= end && selEnd > end) // the line break is selected as well
            painter.fillRect(
                QRectF(x + layout.lineAt(0).naturalTextWidth(), y, breakWidth, m_lineHeight),
                colours.brush(QPalette::Highlight));
        // The end belongs to this line and the next line starts one further, so exactly one line
        // draws the cursor.
        if (hasFocus() && m_cursor >= start && m_cursor <= end) {
            painter.setPen(colours.color(QPalette::Text));
            layout.drawCursor(&painter, origin, m_cursor - start, kCaretWidth);
        }
    }
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        resetMeasures();
}

// The distances are lines one way and pixels the other, so they are not used to shift the picture;
// the viewport is painted anew.
void LogView::scrollContentsBy(int, int) {
    viewport()->update();
}

// Works out the new cursor position for one step, then selects up to it. With extend the anchor
// stays; without it the anchor follows and the selection collapses.
void LogView::move(Step step, bool forward, bool extend) {
    const int size = int(m_text.size());
    const int line = lineOf(m_cursor);
    int to = m_cursor;
    bool vertical = false;
    int lines = 1;
    switch (step) {
    case Step::Char:
        // A plain arrow key with a selection goes to the selection's edge on that side and not one
        // character on from the cursor.
        if (hasSelection() && !extend)
            to = forward ? selectionEnd() : selectionStart();
        else
            to = qBound(0, m_cursor + (forward ? 1 : -1), size);
        break;
    case Step::Word:
        // Forward passes the rest of the word and the gap after it, so in "one, two" the cursor
        // goes from 0 to 5. Backward passes the gap first and then the word, from 5 back to 0.
        if (forward) {
            while (to < size && isWordChar(m_text[to]))
                ++to;
            while (to < size && !isWordChar(m_text[to]))
                ++to;
        } else {
            while (to > 0 && !isWordChar(m_text[to - 1]))
                --to;
            while (to > 0 && isWordChar(m_text[to - 1]))
                --to;
        }
        break;
    case Step::Page:
        lines = linesPerPage();
        // The view moves by as many lines as the cursor, so the cursor keeps its height on the
        // screen unless the text's edge is reached. The line step below then uses the same count.
        verticalScrollBar()->setValue(verticalScrollBar()->value() + (forward ? lines : -lines));
        [[fallthrough]];
    case Step::Line: {
        vertical = true;
        // Remembers the x where a run of vertical steps began, so passing a short line does not
        // lose the column. Every other step clears it below.
        if (m_goalX < 0)
            m_goalX = xOf(m_cursor);
        const int target = qBound(0, line + (forward ? lines : -lines), lineCount() - 1);
        QTextLayout layout;
        layOut(layout, target);
        to = lineStart(target) + layout.lineAt(0).xToCursor(m_goalX);
        break;
    }
    case Step::LineEdge:
        to = forward ? lineEnd(line) : lineStart(line);
        break;
    case Step::TextEdge:
        to = forward ? size : 0;
        break;
    }
    if (!vertical)
        m_goalX = -1;
    select(extend ? m_anchor : to, to);
    ensureVisible(m_cursor);
    if (extend)
        offerSelection();
}

void LogView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy ||
        (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ControlModifier)) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        offerSelection();
        return;
    }
    // Each row joins a plain movement with its selecting twin. Standard keys are used, so the
    // bindings follow the platform's own.
    struct Binding {
        QKeySequence::StandardKey move, select;
        Step step;
        bool forward;
    };
    static const Binding bindings[] = {
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Step::Char, false},
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Step::Char, true},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Step::Word, false},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Step::Word, true},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Step::Line, false},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Step::Line, true},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Step::Page, false},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Step::Page, true},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Step::LineEdge, false},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Step::LineEdge, true},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Step::TextEdge,
         false},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Step::TextEdge,
         true},
    };
    for (const Binding& binding : bindings) {
        const bool extend = event->matches(binding.select);
        if (extend || event->matches(binding.move)) {
            move(binding.step, binding.forward, extend);
            return;
        }
    }
    // Tab, Enter and Esc go on to the window and its buttons.
    event->ignore();
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int position = positionAt(event->position().toPoint());
    m_goalX = -1;
    // With Shift the old anchor stays, and the click extends the selection.
    select(event->modifiers() & Qt::ShiftModifier ? m_anchor : position, position);
    m_dragging = true;
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging)
        return;
    // Kept for the timer, which goes on selecting while the pointer rests outside and sends no
    // moves.
    m_dragPoint = event->position().toPoint();
    if (viewport()->rect().contains(m_dragPoint)) {
        m_autoScroll.stop();
        select(m_anchor, positionAt(m_dragPoint));
    } else if (!m_autoScroll.isActive()) {
        // A step at once, then more while the pointer stays outside.
        autoScroll();
        m_autoScroll.start(kAutoScrollMs, this);
    }
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    m_autoScroll.stop();
    offerSelection();
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int position = positionAt(event->position().toPoint());
    const int line = lineOf(position);
    int start = position;
    int end = position;
    while (start > lineStart(line) && isWordChar(m_text[start - 1]))
        --start;
    while (end < lineEnd(line) && isWordChar(m_text[end]))
        ++end;
    // A blank or a sign is a word of its own.
    if (start == end && end < lineEnd(line))
        ++end;
    // The second press arrives as this event and not as a press. Moves after it must not change
    // the marked word, and the release does nothing without a drag, so the selection is offered
    // here.
    m_dragging = false;
    m_goalX = -1;
    select(start, end);
    offerSelection();
}

void LogView::autoScroll() {
    const QRect inside = viewport()->rect();
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    if (m_dragPoint.y() < inside.top())
        vertical->setValue(vertical->value() - 1);
    else if (m_dragPoint.y() > inside.bottom())
        vertical->setValue(vertical->value() + 1);
    if (m_dragPoint.x() < inside.left())
        horizontal->setValue(horizontal->value() - horizontal->singleStep());
    else if (m_dragPoint.x() > inside.right())
        horizontal->setValue(horizontal->value() + horizontal->singleStep());
    // Comes after scrolling, so the selection reaches into the line or column just brought into
    // view.
    select(m_anchor, positionAt(m_dragPoint));
}

void LogView::timerEvent(QTimerEvent* event) {
    // Other timers of the scroll area are left to the base class.
    if (event->timerId() != m_autoScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // A drag that ended without its release reaching the box, as when another window took it.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        m_dragging = false;
        m_autoScroll.stop();
        return;
    }
    autoScroll();
}

// A right press does not change the selection, since mousePressEvent ignores that button, so the
// menu's copy acts on what was marked before.
void LogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyItem = menu.addAction(QStringLiteral("Копировать"), this, [this] { copy(); });
    copyItem->setObjectName(QStringLiteral("copy"));
    copyItem->setEnabled(hasSelection());
    QAction* allItem =
        menu.addAction(QStringLiteral("Выделить все"), this, [this] { selectAll(); });
    allItem->setObjectName(QStringLiteral("selectAll"));
    popupMenu().popup(menu, event->globalPos());
}

void LogView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The cursor is drawn only with focus, so gaining it needs a repaint, and so does losing it.
    viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace platform
