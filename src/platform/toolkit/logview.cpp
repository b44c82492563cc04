#include "platform/toolkit/logview.h"

#include "platform/toolkit/popupmenu.h"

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
#include <QStyleOptionSlider>
#include <QTextBoundaryFinder>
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

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c == u'_';
}

bool isBreak(QChar c) {
    return c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// A character that a user-perceived character (a grapheme cluster) never joins: not half of a
// pair, not a mark or a joiner, no Hangul jamo, no sign that joins the next one. Between two of
// them a caret always stands; only other text needs Qt's boundary finder.
bool standsAlone(QChar c) {
    if (c.unicode() < 0x300)
        return true;
    const char16_t u = c.unicode();
    const bool hangul = (u >= 0x1100 && u <= 0x11FF) || (u >= 0xA960 && u <= 0xA97F) ||
                        (u >= 0xAC00 && u <= 0xD7FF);
    return !c.isSurrogate() && !c.isMark() && c.category() != QChar::Other_Format && !hangul &&
           u != 0x0D4E && u != 0x0E33 && u != 0x0EB3;
}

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
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    void selection(int index, int* start, int* end) const override {
        const bool any = index == 0 && view()->hasSelection();
        *start = any ? view()->selectionStart() : 0;
        *end = any ? view()->selectionEnd() : 0;
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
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
    QString text(int start, int end) const override { return view()->textPart(start, end - start); }
    int characterCount() const override { return view()->length(); }
    QRect characterRect(int offset) const override {
        const QRect box = view()->characterRect(offset);
        return {view()->viewport()->mapToGlobal(box.topLeft()), box.size()};
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint at = view()->viewport()->mapFromGlobal(point);
        return view()->viewport()->rect().contains(at) ? view()->positionAt(at) : -1;
    }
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

QAccessibleInterface* accessibleLogView(const QString&, QObject* object) {
    if (auto* view = qobject_cast<LogView*>(object))
        return new LogViewAccessible(view);
    return nullptr;
}

// A scroll bar that repaints only when its picture changes. A long run moves its range with every
// line while the slider stays on the same pixels at the bottom; drawing it again in every frame
// cost as much as the log's text.
class SteadyScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // Range and value set one after the other: the picture is compared once both are, not in
    // between, where the slider seems to leave the bottom.
    class Hold {
    public:
        explicit Hold(QScrollBar* bar) : m_bar(static_cast<SteadyScrollBar*>(bar)) {
            ++m_bar->m_holds;
        }
        ~Hold() {
            if (--m_bar->m_holds == 0)
                m_bar->updateIfChanged();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        SteadyScrollBar* m_bar;
    };

protected:
    void sliderChange(SliderChange) override {
        if (m_holds == 0)
            updateIfChanged();
    }

    void paintEvent(QPaintEvent* event) override {
        m_painted = look();
        QScrollBar::paintEvent(event);
    }

private:
    // What the style draws from: the slider's place, and the arrows that have nowhere to go.
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };

    Look look() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                sliderPosition() == minimum(), sliderPosition() == maximum()};
    }

    void updateIfChanged() {
        if (look() != m_painted)
            update();
    }

    int m_holds = 0;
    Look m_painted;
};

} // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical));
    // How a screen reader reads the log.
    [[maybe_unused]] static const bool readable =
        (QAccessible::installFactory(accessibleLogView), true);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    resetMeasures();
}

LogView::~LogView() = default;

QString LogView::lineText(int line) const {
    return m_text.mid(lineStart(line), lineEnd(line) - lineStart(line));
}

int LogView::lineEnd(int line) const {
    if (line + 1 >= lineCount())
        return m_text.size();
    const int next = lineStart(line + 1);
    const bool crLf = m_text[next - 1] == u'\n' && next >= 2 && m_text[next - 2] == u'\r';
    return next - (crLf ? 2 : 1);
}

int LogView::lineOf(int position) const {
    return m_lineStarts.lastAtOrBefore(position);
}

bool LogView::wrapsOn(int row) const {
    return row + 1 < rowCount() && !isBreak(m_text[rowStart(row + 1) - 1]);
}

int LogView::rowEnd(int row) const {
    if (row + 1 >= rowCount())
        return m_text.size();
    if (wrapsOn(row))
        return rowStart(row + 1);
    return lineEnd(lineOf(rowStart(row)));
}

bool LogView::isCharacterStart(int position) const {
    if (position <= 0 || position >= m_text.size())
        return true;
    if (standsAlone(m_text[position - 1]) && standsAlone(m_text[position]))
        return !(m_text[position - 1] == u'\r' && m_text[position] == u'\n');
    // Clusters never cross a line break; a few characters around are enough to tell.
    const int line = lineOf(position);
    if (position == lineStart(line) || position >= lineEnd(line))
        return true;
    constexpr int kAround = 32;
    const int from = qMax(lineStart(line), position - kAround);
    const int to = qMin(lineEnd(line), position + kAround);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text.mid(from, to - from));
    finder.setPosition(position - from);
    return finder.isAtBoundary();
}

int LogView::nextCharacter(int position) const {
    const int size = m_text.size();
    do
        ++position;
    while (position < size && !isCharacterStart(position));
    return qMin(position, size);
}

int LogView::previousCharacter(int position) const {
    do
        --position;
    while (position > 0 && !isCharacterStart(position));
    return qMax(position, 0);
}

int LogView::characterAt(int position, bool forward) const {
    if (isCharacterStart(position))
        return position;
    return forward ? nextCharacter(position) : previousCharacter(position);
}

int LogView::rowOf(int position) const {
    return m_rowStarts.lastAtOrBefore(position);
}

void LogView::layOut(QTextLayout& layout, int row) const {
    layout.setText(m_text.mid(rowStart(row), rowEnd(row) - rowStart(row)));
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
    const int row = rowOf(position);
    layOut(layout, row);
    return layout.lineAt(0).cursorToX(position - rowStart(row));
}

int LogView::rowsPerPage() const {
    return qMax(1, (viewport()->height() - kMargin) / m_lineHeight);
}

int LogView::rowY(int row) const {
    return kMargin + (row - verticalScrollBar()->value()) * m_lineHeight;
}

void LogView::setText(const QString& text) {
    if (QAccessible::isActive() && !m_text.isEmpty()) {
        QAccessibleTextRemoveEvent removed(this, 0, m_text.toString());
        QAccessible::updateAccessibility(&removed);
    }
    m_text.clear();
    m_lineStarts.reset();
    m_rowStarts.reset();
    m_shownRows = 1;
    m_anchor = m_cursor = 0;
    m_goalX = -1;
    verticalScrollBar()->setValue(0);
    append(text);
    showAppended();
    viewport()->update();
}

void LogView::append(QStringView piece) {
    if (piece.isEmpty())
        return;
    const int from = m_text.size();
    const int lastLine = lineCount() - 1;
    // The last screen line may take more of the piece; the ones before it stay as they are. A
    // piece that starts with a line break (as a run's lines do) leaves the last line as it was,
    // unless that break is the LF of a CR LF, which moves the start of the empty line after it.
    const bool lastLineGrows = !isBreak(piece.front()) ||
                               (piece.front() == u'\n' && from > 0 && m_text[from - 1] == u'\r');
    const int wrapFrom = rowStart(rowCount() - 1);
    if (lastLineGrows)
        m_rowStarts.pop_back();
    m_text.append(piece);
    for (int i = from, size = m_text.size(); i < size; ++i) {
        const QChar c = piece[i - from];
        if (!isBreak(c))
            continue;
        // The LF of a CR LF, also of one that came in two pieces, ends the line the CR ended.
        if (c == u'\n' && i > 0 && (i > from ? piece[i - from - 1] : m_text[i - 1]) == u'\r')
            m_lineStarts.setBack(i + 1);
        else
            m_lineStarts.push_back(i + 1);
    }
    if (lastLineGrows)
        wrap(qMax(wrapFrom, lineStart(lastLine)), lineEnd(lastLine));
    for (int line = lastLine + 1; line < lineCount(); ++line)
        wrap(lineStart(line), lineEnd(line));
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent inserted(this, from, piece.toString());
        QAccessible::updateAccessibility(&inserted);
    }
    m_rangeOwed = true;
}

void LogView::showAppended() {
    if (!m_rangeOwed)
        return;
    m_rangeOwed = false;
    const SteadyScrollBar::Hold hold(verticalScrollBar());
    // Rows added below the box show only once it scrolls to them.
    const bool inView = m_shownRows <= verticalScrollBar()->value() + rowsPerPage() + 1;
    m_shownRows = rowCount();
    updateScrollBars();
    if (inView)
        viewport()->update();
}

const LogView::Glyph& LogView::measure(QChar c) {
    auto& page = m_glyphs[c.row()];
    if (!page)
        page = std::make_unique<std::array<Glyph, 256>>();
    Glyph& glyph = (*page)[c.cell()];
    glyph.advance = float(QFontMetricsF(m_textFont).horizontalAdvance(c));
    glyph.alone = standsAlone(c);
    return glyph;
}

int LogView::wrapWidth() const {
    return viewport()->width() - 2 * kMargin - kCaretWidth;
}

void LogView::wrap(int from, int end) {
    // Each character stands at its own advance, as the text is laid out without shaping. A screen
    // line breaks after the last blank that fits, blanks hang past the edge, and a word longer
    // than the line breaks where it reaches the edge, never inside a character as the user sees
    // one (a pair of halves, a letter and its accents).
    m_rowStarts.push_back(from);
    const qreal width = m_wrappedAt;
    qreal x = 0;
    int rowBegin = from;
    int afterBlank = -1;
    // The part to wrap as one string, at its place in the text.
    QString& part = m_wrapPart;
    m_text.copyTo(from, end - from, part);
    struct {
        const QChar* data;
        int from;
        QChar operator[](int i) const { return data[i - from]; }
        QString mid(int i, int length) const { return QString(data + i - from, length); }
    } const text{part.constData(), from};
    const auto characterEnd = [this, text, end](int i) {
        if (i + 1 >= end || (glyph(text[i]).alone && glyph(text[i + 1]).alone))
            return i + 1;
        return qMin(end, nextCharacter(i));
    };
    const auto advanceOf = [this, text](int i, int next) {
        return next == i + 1 ? qreal(glyph(text[i]).advance)
                             : QFontMetricsF(m_textFont).horizontalAdvance(text.mid(i, next - i));
    };
    const Glyph* known = nullptr; // the glyph at i, when the step before looked it up
    for (int i = from; i < end;) {
        const QChar c = text[i];
        const Glyph& here = known ? *known : glyph(c);
        known = nullptr;
        int next = i + 1;
        if (next < end) {
            const Glyph& after = glyph(text[next]);
            if (here.alone && after.alone)
                known = &after;
            else
                next = qMin(end, nextCharacter(i));
        }
        if (next == i + 1 && isBlank(c)) {
            x = c == u'\t' ? (std::floor(x / kTabStop) + 1) * kTabStop : x + qreal(here.advance);
            afterBlank = next;
            i = next;
            continue;
        }
        const qreal w = next == i + 1 ? qreal(here.advance) : advanceOf(i, next);
        if (x + w > width && i > rowBegin) {
            rowBegin = afterBlank > rowBegin ? afterBlank : i;
            m_rowStarts.push_back(rowBegin);
            afterBlank = -1;
            // The word carried over holds no blank.
            x = 0;
            for (int j = rowBegin; j < i;) {
                const int after = characterEnd(j);
                x += advanceOf(j, after);
                j = after;
            }
            // The word carried over is still too long with this character: it breaks here.
            if (x + w > width && i > rowBegin) {
                rowBegin = i;
                m_rowStarts.push_back(rowBegin);
                x = 0;
            }
        }
        x += w;
        i = next;
    }
}

void LogView::wrapAll() {
    m_wrappedAt = qMax(1, wrapWidth());
    m_rowStarts.clear();
    for (int line = 0; line < lineCount(); ++line)
        wrap(lineStart(line), lineEnd(line));
    m_rangeOwed = true;
    showAppended();
    viewport()->update();
}

void LogView::resetMeasures() {
    for (auto& page : m_glyphs)
        page.reset();
    // As the system's text box draws it: each character as it comes, without kerning or
    // ligatures, which also spares shaping the lines a run scrolls through in every frame.
    m_textFont = font();
    m_textFont.setStyleStrategy(
        QFont::StyleStrategy(m_textFont.styleStrategy() | QFont::PreferNoShaping));
    m_lineHeight = qMax(1, qCeil(QFontMetricsF(m_textFont).lineSpacing()));
    wrapAll();
}

void LogView::updateScrollBars() {
    const int page = rowsPerPage();
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setRange(0, qMax(0, rowCount() - page));
}

QString LogView::selectedText() const {
    QString text;
    text.reserve(selectionEnd() - selectionStart());
    for (int i = selectionStart(), end = selectionEnd(); i < end; ++i) {
        const QChar c = m_text[i];
        if (!isBreak(c))
            text += c;
        else if (!(c == u'\r' && i + 1 < m_text.size() && m_text[i + 1] == u'\n'))
            text += u'\n';
    }
    return text;
}

void LogView::setSelection(int anchor, int position) {
    m_goalX = -1;
    select(anchor, position);
    ensureVisible(m_cursor);
}

void LogView::select(int anchor, int position) {
    const auto valid = [this](int p) {
        p = qBound(0, p, m_text.size());
        // Not between the two characters of a line break.
        if (p > 0 && p < m_text.size() && m_text[p - 1] == u'\r' && m_text[p] == u'\n')
            --p;
        // Nor inside a character.
        return characterAt(p, false);
    };
    anchor = valid(anchor);
    position = valid(position);
    if (anchor == m_anchor && position == m_cursor)
        return;
    m_anchor = anchor;
    m_cursor = position;
    // Without the focus the box shows neither the selection nor the caret, and a screen reader
    // reads a selection where the user is; a run selects its whole log after every entry.
    if (!hasFocus())
        return;
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent selected(this, selectionStart(), selectionEnd());
        selected.setCursorPosition(m_cursor);
        QAccessible::updateAccessibility(&selected);
    }
}

void LogView::selectAll() {
    select(0, m_text.size());
}

void LogView::copy() const {
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogView::offerSelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void LogView::showEnd() {
    setSelection(m_text.size(), m_text.size());
}

void LogView::ensureVisible(int position) {
    const SteadyScrollBar::Hold hold(verticalScrollBar());
    showAppended();
    QScrollBar* vertical = verticalScrollBar();
    const int row = rowOf(qBound(0, position, m_text.size()));
    if (row < vertical->value())
        vertical->setValue(row);
    else if (row >= vertical->value() + rowsPerPage())
        vertical->setValue(row - rowsPerPage() + 1);
}

QRect LogView::characterRect(int position) const {
    position = qBound(0, position, m_text.size());
    const int row = rowOf(position);
    QTextLayout layout;
    layOut(layout, row);
    const QTextLine text = layout.lineAt(0);
    const int column = position - rowStart(row);
    const qreal left = text.cursorToX(column);
    const qreal right = position < rowEnd(row) ? text.cursorToX(column + 1) : left + kCaretWidth;
    return QRect(QPoint(kMargin + qFloor(qMin(left, right)), rowY(row)),
                 QSize(qMax(1, qCeil(qAbs(right - left))), m_lineHeight));
}

int LogView::positionAt(QPoint point) const {
    const int row = qBound(0,
                           verticalScrollBar()->value() +
                               int(std::floor(qreal(point.y() - kMargin) / m_lineHeight)),
                           rowCount() - 1);
    QTextLayout layout;
    layOut(layout, row);
    const int position = rowStart(row) + layout.lineAt(0).xToCursor(point.x() - kMargin);
    // Past the end of a wrapped screen line is its last character, not the next line's first.
    return wrapsOn(row) && position == rowEnd(row) ? previousCharacter(position) : position;
}

void LogView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    const QPalette& colours = palette();
    // As the system's text box: a box without the focus shows no selection.
    const bool focused = hasFocus();
    const int selStart = focused ? selectionStart() : 0;
    const int selEnd = focused ? selectionEnd() : 0;
    const int caretRow = rowOf(m_cursor);
    const qreal breakWidth = QFontMetricsF(m_textFont).horizontalAdvance(u' ');
    // The row scrolled off above does not show in the margin.
    int row = verticalScrollBar()->value() + qMax(0, (area.top() - kMargin) / m_lineHeight);
    for (int y = rowY(row); row < rowCount() && y <= area.bottom(); ++row, y += m_lineHeight) {
        const int start = rowStart(row);
        const int end = rowEnd(row);
        QTextLayout layout;
        layOut(layout, row);
        QList<QTextLayout::FormatRange> selection;
        if (selStart < end && selEnd > start) {
            QTextLayout::FormatRange range;
            range.start = qMax(selStart, start) - start;
            range.length = qMin(selEnd, end) - start - range.start;
            range.format.setBackground(colours.brush(QPalette::Highlight));
            range.format.setForeground(colours.brush(QPalette::HighlightedText));
            selection.append(range);
        }
        painter.setPen(colours.color(QPalette::Text));
        const QPointF origin(kMargin, y);
        layout.draw(&painter, origin, selection);
        // The line break is selected as well.
        if (selStart <= end && selEnd > end && !wrapsOn(row))
            painter.fillRect(
                QRectF(kMargin + layout.lineAt(0).naturalTextWidth(), y, breakWidth, m_lineHeight),
                colours.brush(QPalette::Highlight));
        if (focused && row == caretRow) {
            painter.setPen(colours.color(QPalette::Text));
            layout.drawCursor(&painter, origin, m_cursor - start, kCaretWidth);
        }
    }
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (qMax(1, wrapWidth()) != m_wrappedAt)
        wrapAll();
    else
        updateScrollBars();
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        resetMeasures();
}

void LogView::scrollContentsBy(int, int) {
    viewport()->update();
}

void LogView::move(Step step, bool forward, bool extend) {
    const int size = m_text.size();
    const int line = lineOf(m_cursor);
    const int row = rowOf(m_cursor);
    int to = m_cursor;
    bool vertical = false;
    int rows = 1;
    switch (step) {
    case Step::Char:
        if (hasSelection() && !extend)
            to = forward ? selectionEnd() : selectionStart();
        else if (forward)
            to = to == lineEnd(line) && line + 1 < lineCount() ? lineStart(line + 1)
                                                               : nextCharacter(to);
        else
            to = to == lineStart(line) && line > 0 ? lineEnd(line - 1) : previousCharacter(to);
        break;
    case Step::Word:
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
        rows = rowsPerPage();
        verticalScrollBar()->setValue(verticalScrollBar()->value() + (forward ? rows : -rows));
        [[fallthrough]];
    case Step::Line: {
        vertical = true;
        if (m_goalX < 0)
            m_goalX = xOf(m_cursor);
        const int target = qBound(0, row + (forward ? rows : -rows), rowCount() - 1);
        QTextLayout layout;
        layOut(layout, target);
        to = rowStart(target) + layout.lineAt(0).xToCursor(m_goalX);
        if (wrapsOn(target) && to == rowEnd(target))
            to = previousCharacter(to);
        break;
    }
    case Step::LineEdge:
        to = forward && wrapsOn(row) ? previousCharacter(rowEnd(row))
                                     : (forward ? rowEnd(row) : rowStart(row));
        break;
    case Step::TextEdge:
        to = forward ? size : 0;
        break;
    }
    if (!vertical)
        m_goalX = -1;
    // A word's edge may fall before a mark of the character it ends in.
    to = characterAt(to, forward && step == Step::Word);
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
    select(event->modifiers() & Qt::ShiftModifier ? m_anchor : position, position);
    m_dragging = true;
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging)
        return;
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
        end = nextCharacter(end);
    start = characterAt(start, false);
    end = characterAt(end, true);
    m_dragging = false;
    m_goalX = -1;
    select(start, end);
    offerSelection();
}

void LogView::autoScroll() {
    const QRect inside = viewport()->rect();
    QScrollBar* vertical = verticalScrollBar();
    if (m_dragPoint.y() < inside.top())
        vertical->setValue(vertical->value() - 1);
    else if (m_dragPoint.y() > inside.bottom())
        vertical->setValue(vertical->value() + 1);
    select(m_anchor, positionAt(m_dragPoint));
}

void LogView::timerEvent(QTimerEvent* event) {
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
    viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace platform
