// The log box as the user meets it: the lines it shows for the pieces a run appends, what a
// selection copies, where it scrolls, and what a screen reader reads.
#include "platform/toolkit/controls.h"
#include "platform/toolkit/eventpump.h"
#include "platform/toolkit/logview.h"
#include "testdoubles.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTextBoundaryFinder>
#include <functional>
#include <vector>

using Gesture = std::function<void(platform::LogView&)>;
Q_DECLARE_METATYPE(Gesture)

namespace {

// Five lines as a run writes them, and the same lines as the clipboard gets them.
const QString kLog = QStringLiteral("Подсчет количества MP3 файлов ...   3,  ОК\r\n"
                                    "14:03:05  Начало обработки MP3 файлов ...\r\n"
                                    "\r\n"
                                    "1)   a.mp3\r\n"
                                    "2) Error # 53 - Файл не найден - b.mp3");
const QStringList kLines =
    QString(kLog).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
const QString kUntouched = QStringLiteral("clipboard before");

// A log box in a window on the (offscreen) screen, as the main window has it.
struct Shown {
    Shown() {
        window.setClientSize(9000, 3000);
        log.setBounds(120, 120, 8000, 1200);
        next.setBounds(120, 1500, 2000, 300);
        window.show();
        window.widget()->activateWindow();
        // Keys and focus go nowhere in an inactive window. A failed check here fails the test
        // that made the box, before it checks anything.
        QVERIFY(QTest::qWaitForWindowActive(window.widget()));
        log.widget()->setFocus();
    }
    platform::LogView& view() const { return *qobject_cast<platform::LogView*>(log.widget()); }
    void fill(const QString& text) {
        log.setText(text);
        log.showPending();
    }
    platform::Window window{QStringLiteral("w")};
    platform::LogBox log{window, QStringLiteral("Text5")};
    platform::CommandButton next{window, QStringLiteral("next")}; // where Tab goes from the log
};

QString numbered(int count) {
    QString text = QStringLiteral("header");
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("\r\n%1)   song %1.mp3").arg(i);
    return text;
}

QStringList linesOf(const platform::LogView& view) {
    QStringList lines;
    for (int i = 0; i < view.lineCount(); ++i)
        lines << view.lineText(i);
    return lines;
}

// The position of a column of a line in the log's text, whose lines end in CR LF.
int positionOf(const platform::LogView& view, int line, int column) {
    int position = 0;
    for (int i = 0; i < line; ++i)
        position = int(view.text().indexOf(QStringLiteral("\r\n"), position)) + 2;
    return position + column;
}

// The point on the left edge of a character, half way down its line.
QPoint pointAt(const platform::LogView& view, int line, int column) {
    const QRect box = view.characterRect(positionOf(view, line, column));
    return {box.left(), box.center().y()};
}

void key(platform::LogView& view, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&view, k, modifiers);
}

void contextMenu(platform::LogView& view) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            view.viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(view.viewport(), &event);
}

int highlightedPixels(const platform::LogView& view, int fromY, int toY) {
    const QImage image = view.viewport()->grab().toImage();
    const QRgb highlight = view.palette().color(QPalette::Highlight).rgb();
    int count = 0;
    for (int y = qMax(0, fromY); y < qMin(toY, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == highlight;
    return count;
}

} // namespace

class TestLogView : public QObject {
    Q_OBJECT
private slots:
    void init() { QGuiApplication::clipboard()->setText(kUntouched); }
    void appendedPiecesShowAsLines_data();
    void appendedPiecesShowAsLines();
    void logTextTakesAByteACharacter_data();
    void logTextTakesAByteACharacter();
    void startsAreKeptAsGiven_data();
    void startsAreKeptAsGiven();
    void aLongLogTakesAboutItsText();
    void selectionIsCopied_data();
    void selectionIsCopied();
    void caretMovesByWholeCharacters_data();
    void caretMovesByWholeCharacters();
    void contextMenuOffersCopyOnlyWithASelection();
    void dragBelowTheBoxScrollsAndSelectsOn();
    void keysAndWheelScroll_data();
    void keysAndWheelScroll();
    void setSelLengthSelectsFromTheStart_data();
    void setSelLengthSelectsFromTheStart();
    void selectionShowsOnlyWithTheFocus();
    void longLinesWrapAtTheBoxsWidth_data();
    void longLinesWrapAtTheBoxsWidth();
    void setTextReplacesEverything();
    void paintsTextAndSelectionInThePalettesColours();
    void charactersStandSideBySideWithoutKerning();
    void screenReaderReadsTheLog();
    void scrollBarPaintsOnlyWhatChanged();
};

void TestLogView::appendedPiecesShowAsLines_data() {
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR LF in one piece") << QStringList{"a\r\nb"} << QStringList{"a", "b"};
    QTest::newRow("CR LF split across two pieces")
        << QStringList{"a\r", "\nb"} << QStringList{"a", "b"};
    QTest::newRow("split CR LF, then a lone LF")
        << QStringList{"a\r", "\n", "\n", "b"} << QStringList{"a", "", "b"};
    QTest::newRow("empty pieces inside a split CR LF")
        << QStringList{"", "a", "\r", "", "", "\n", "b", ""} << QStringList{"a", "b"};
    QTest::newRow("lone CR") << QStringList{"a\rb"} << QStringList{"a", "b"};
    QTest::newRow("lone LF") << QStringList{"a\nb"} << QStringList{"a", "b"};
    QTest::newRow("Unicode line and paragraph separators")
        << QStringList{QString::fromUtf16(u"a\u2028b\u2029c")} << QStringList{"a", "b", "c"};
    QTest::newRow("CR, then CR LF") << QStringList{"a\r\r\nb"} << QStringList{"a", "", "b"};
    QTest::newRow("LF, then CR") << QStringList{"a\n", "\rb"} << QStringList{"a", "", "b"};
    QTest::newRow("text ending without a break")
        << QStringList{"first\r\n", "sec", "ond"} << QStringList{"first", "second"};
    QTest::newRow("text ending with a break") << QStringList{"a\r\n"} << QStringList{"a", ""};
    QTest::newRow("nothing") << QStringList{"", ""} << QStringList{""};
    QTest::newRow("a run's pieces")
        << QStringList{"Подсчет ... ", "  2,  ОК\r\n14:03:05  Начало ...\r\n", "\r\n1)   a.mp3",
                       "\r\n2)   b.mp3", "\r\n\r\nКопирование файлов завершено."}
        << QStringList{"Подсчет ...   2,  ОК",
                       "14:03:05  Начало ...",
                       "",
                       "1)   a.mp3",
                       "2)   b.mp3",
                       "",
                       "Копирование файлов завершено."};
    const QString longLine = QStringLiteral("7) Error # 53 - Файл не найден - ") +
                             QStringLiteral("Очень длинное имя песни из альбома - ").repeated(8) +
                             QStringLiteral("конец");
    QTest::newRow("a line that wraps, then a run's lines")
        << QStringList{longLine, "\r\n1)   a.mp3", "\r\n2)   b.mp3"}
        << QStringList{longLine, "1)   a.mp3", "2)   b.mp3"};
    QTest::newRow("a line that wraps, ended by a split CR LF")
        << QStringList{longLine, "\r", "\n1)   a.mp3", "\r", "\n"}
        << QStringList{longLine, "1)   a.mp3", ""};
    QTest::newRow("a line that wraps, in pieces")
        << QStringList{longLine.left(50), longLine.mid(50, 70), longLine.mid(120), "\r\n"}
        << QStringList{longLine, ""};
    QTest::newRow("lines that wrap, after separators")
        << QStringList{QString::fromUtf16(u"a\u2028"), longLine, QString::fromUtf16(u"\u2029"),
                       longLine}
        << QStringList{"a", longLine, longLine};
    QTest::newRow("another script after a run's lines")
        << QStringList{"\r\n1)   a.mp3", QStringLiteral("\r\n2)   歌 \U0001F3B5.mp3"), "\r\nb",
                       longLine}
        << QStringList{"", "1)   a.mp3", QStringLiteral("2)   歌 \U0001F3B5.mp3"), "b" + longLine};
}

void TestLogView::logTextTakesAByteACharacter_data() {
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<int>("bytesPerCharacter");
    QTest::newRow("a run's log")
        << QStringList{QStringLiteral("Подсчет количества MP3 файлов ...   2,  ОК\r\n"),
                       QStringLiteral("\r\n1) Error # 53 - Файл не найден - Ёлка «№1» — ґ…"),
                       QString("\r\nNUL ") + QChar(0) + QStringLiteral(" \uFFFD \u00A0 \x7f")}
        << 1;
    QTest::newRow("empty") << QStringList{} << 1;
    QTest::newRow("another script, then Cyrillic")
        << QStringList{"a", QStringLiteral("歌"), QStringLiteral("Песня")} << 2;
    QTest::newRow("a Latin letter beyond Windows-1251")
        << QStringList{"a", QStringLiteral("é")} << 2;
}

void TestLogView::logTextTakesAByteACharacter() {
    QFETCH(QStringList, pieces);
    QFETCH(int, bytesPerCharacter);
    platform::LogText text;
    for (const QString& piece : pieces)
        text.append(piece);
    const QString whole = pieces.join(QString());
    QCOMPARE(text.toString(), whole);
    QCOMPARE(text.size(), int(whole.size()));
    QCOMPARE(text.bytesHeld(), whole.size() * bytesPerCharacter);
    for (int i = 0; i < int(whole.size()); ++i)
        QCOMPARE(text[i], whole[i]);
    QCOMPARE(text.mid(3, 7), whole.mid(3, 7));
    QCOMPARE(text.mid(int(whole.size()) - 2, 10), whole.right(2));
    text.append(QStringLiteral("ещё"));
    QCOMPARE(text.toString(), whole + QStringLiteral("ещё"));
    text.clear();
    QCOMPARE(text.toString(), QString());
    text.append(QStringLiteral("Ёж"));
    QCOMPARE(text.bytesHeld(), 2);
}

void TestLogView::startsAreKeptAsGiven_data() {
    QTest::addColumn<QList<int>>("steps");
    // A step of -1 takes the last start away, one of 0 moves the last start one character on.
    QTest::newRow("a run's lines") << QList<int>(1000, 88);
    QTest::newRow("a line of 64 Ki characters inside a block")
        << (QList<int>(100, 88) << 65536 << 1 << QList<int>(300, 88));
    QTest::newRow("a block's starts spanning 64 Ki bit by bit") << QList<int>(600, 300);
    QTest::newRow("the last start moved past a block's span")
        << (QList<int>(10, 6553) << 5 << 0 << 0 << 1 << 0);
    QTest::newRow("taken away across a block's edge")
        << (QList<int>(256, 5) << -1 << -1 << 70000 << 7 << -1 << QList<int>(300, 3));
}

void TestLogView::startsAreKeptAsGiven() {
    QFETCH(QList<int>, steps);
    platform::LogStarts starts;
    std::vector<int> expected{0};
    for (const int step : steps) {
        if (step < 0) {
            starts.pop_back();
            expected.pop_back();
        } else if (step == 0) {
            starts.setBack(++expected.back());
        } else {
            expected.push_back(expected.back() + step);
            starts.push_back(expected.back());
        }
    }
    QCOMPARE(starts.size(), int(expected.size()));
    QCOMPARE(starts.back(), expected.back());
    for (int i = 0; i < int(expected.size()); ++i) {
        QCOMPARE(starts[i], expected[size_t(i)]);
        QCOMPARE(starts.lastAtOrBefore(expected[size_t(i)]), i);
        QCOMPARE(starts.lastAtOrBefore(expected[size_t(i)] - 1), i - 1);
    }
    QCOMPARE(starts.lastAtOrBefore(expected.back() + 1000000), int(expected.size()) - 1);
    starts.reset();
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts[0], 0);
}

void TestLogView::aLongLogTakesAboutItsText() {
    // A long run's log: its lines and screen lines cost a few bytes each beside the text.
    Shown box;
    box.fill(QStringLiteral("Подсчет количества MP3 файлов ...   100000,  ОК"));
    for (int i = 1; i <= 100000; ++i)
        box.log.append(QStringLiteral("\r\n%1) Error # 53 - Файл не найден - song %1.mp3").arg(i));
    box.log.showPending();
    const platform::LogView& view = box.view();
    QCOMPARE(view.lineCount(), 100001);
    const qsizetype beside = view.bytesHeld() - view.length();
    QVERIFY2(beside <= 3 * qsizetype(view.lineCount() + view.rowCount()),
             qPrintable(QStringLiteral("%1 bytes beside the text for %2 lines, %3 screen lines")
                            .arg(beside)
                            .arg(view.lineCount())
                            .arg(view.rowCount())));
    QCOMPARE(view.lineText(77777),
             QStringLiteral("77777) Error # 53 - Файл не найден - song 77777.mp3"));
}

void TestLogView::appendedPiecesShowAsLines() {
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, lines);
    // Shown piece by piece, as fast frames show them, and all at once, as a slow frame does.
    for (const bool everyPiece : {true, false}) {
        Shown box;
        box.fill(QString());
        for (const QString& piece : pieces) {
            box.log.append(piece);
            if (everyPiece)
                box.log.showPending();
        }
        box.log.showPending();
        QCOMPARE(box.log.text(), pieces.join(QString()));
        QCOMPARE(linesOf(box.view()), lines);
        QCOMPARE(box.view().lineCount(), int(lines.size()));
        // The same screen lines, every character in the same place, as the text given whole.
        Shown whole;
        whole.fill(pieces.join(QString()));
        QCOMPARE(box.view().rowCount(), whole.view().rowCount());
        for (int p = 0; p <= int(box.log.text().size()); ++p)
            QCOMPARE(box.view().characterRect(p), whole.view().characterRect(p));
    }
}

void TestLogView::selectionIsCopied_data() {
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<QString>("copied");
    const QString all = kLines.join(u'\n');
    QTest::newRow("Ctrl+A, Ctrl+C") << Gesture([](platform::LogView& v) {
        key(v, Qt::Key_A, Qt::ControlModifier);
        key(v, Qt::Key_C, Qt::ControlModifier);
    }) << all;
    QTest::newRow("Ctrl+A, Ctrl+Insert") << Gesture([](platform::LogView& v) {
        key(v, Qt::Key_A, Qt::ControlModifier);
        key(v, Qt::Key_Insert, Qt::ControlModifier);
    }) << all;
    QTest::newRow("nothing selected copies nothing") << Gesture([](platform::LogView& v) {
        key(v, Qt::Key_Right);
        key(v, Qt::Key_C, Qt::ControlModifier);
    }) << kUntouched;
    QTest::newRow("Shift+Right three times") << Gesture([](platform::LogView& v) {
        for (int i = 0; i < 3; ++i)
            key(v, Qt::Key_Right, Qt::ShiftModifier);
        key(v, Qt::Key_C, Qt::ControlModifier);
    }) << kLines[0].left(3);
    QTest::newRow("Shift+Down over the empty line") << Gesture([](platform::LogView& v) {
        key(v, Qt::Key_Down);
        key(v, Qt::Key_Down, Qt::ShiftModifier);
        key(v, Qt::Key_Down, Qt::ShiftModifier);
        key(v, Qt::Key_C, Qt::ControlModifier);
    }) << kLines[1] + "\n\n";
    QTest::newRow("Down, End, Shift+Home") << Gesture([](platform::LogView& v) {
        key(v, Qt::Key_Down);
        key(v, Qt::Key_End);
        key(v, Qt::Key_Home, Qt::ShiftModifier);
        key(v, Qt::Key_C, Qt::ControlModifier);
    }) << kLines[1];
    QTest::newRow("Ctrl+End, Shift+Up, Shift+Home") << Gesture([](platform::LogView& v) {
        key(v, Qt::Key_End, Qt::ControlModifier);
        key(v, Qt::Key_Up, Qt::ShiftModifier);
        key(v, Qt::Key_Home, Qt::ShiftModifier);
        key(v, Qt::Key_C, Qt::ControlModifier);
    }) << kLines[3] + "\n" + kLines[4];
    QTest::newRow("Shift+Left after a selection of the whole log")
        << Gesture([](platform::LogView& v) {
               key(v, Qt::Key_A, Qt::ControlModifier);
               key(v, Qt::Key_Left, Qt::ShiftModifier);
               key(v, Qt::Key_C, Qt::ControlModifier);
           })
        << all.chopped(1);
    QTest::newRow("mouse drag over three lines") << Gesture([](platform::LogView& v) {
        QTest::mousePress(v.viewport(), Qt::LeftButton, {}, pointAt(v, 1, 10));
        QTest::mouseMove(v.viewport(), pointAt(v, 2, 0));
        QTest::mouseMove(v.viewport(), pointAt(v, 3, 4));
        QTest::mouseRelease(v.viewport(), Qt::LeftButton, {}, pointAt(v, 3, 4));
        key(v, Qt::Key_C, Qt::ControlModifier);
    }) << kLines[1].mid(10) + "\n\n" + kLines[3].left(4);
    QTest::newRow("mouse drag backwards") << Gesture([](platform::LogView& v) {
        QTest::mousePress(v.viewport(), Qt::LeftButton, {}, pointAt(v, 4, 6));
        QTest::mouseMove(v.viewport(), pointAt(v, 3, 2));
        QTest::mouseRelease(v.viewport(), Qt::LeftButton, {}, pointAt(v, 3, 2));
        key(v, Qt::Key_C, Qt::ControlModifier);
    }) << kLines[3].mid(2) + "\n" + kLines[4].left(6);
    QTest::newRow("click, then Shift+click") << Gesture([](platform::LogView& v) {
        QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, pointAt(v, 0, 10));
        QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::ShiftModifier, pointAt(v, 1, 8));
        key(v, Qt::Key_C, Qt::ControlModifier);
    }) << kLines[0].mid(10) + "\n" + kLines[1].left(8);
    QTest::newRow("double-click on a word") << Gesture([](platform::LogView& v) {
        QTest::mouseDClick(v.viewport(), Qt::LeftButton, {}, pointAt(v, 4, 18));
        key(v, Qt::Key_C, Qt::ControlModifier);
    }) << QStringLiteral("Файл");
    QTest::newRow("context menu: select all, then copy") << Gesture([](platform::LogView& v) {
        testing::FakePopupMenu menu;
        platform::ScopedSeam<platform::PopupMenu> seam(menu);
        menu.chooseNext(QStringLiteral("selectAll"));
        contextMenu(v);
        menu.chooseNext(QStringLiteral("copy"));
        contextMenu(v);
    }) << all;
}

void TestLogView::selectionIsCopied() {
    QFETCH(Gesture, gesture);
    QFETCH(QString, copied);
    Shown box;
    box.fill(kLog);
    gesture(box.view());
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void TestLogView::caretMovesByWholeCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<QString>("copied");
    const QString emoji = QString::fromUtf16(u"\U0001F600");
    const QString accented = QString::fromUtf16(u"e\u0301");
    const QString flag = QString::fromUtf16(u"\U0001F1F7\U0001F1FA");
    const auto shiftRight = [](platform::LogView& v) {
        key(v, Qt::Key_Right, Qt::ShiftModifier);
        key(v, Qt::Key_C, Qt::ControlModifier);
    };
    QTest::newRow("Shift+Right over an emoji") << emoji + "ab" << Gesture(shiftRight) << emoji;
    QTest::newRow("Shift+Right over a letter and its accent")
        << accented + "b" << Gesture(shiftRight) << accented;
    QTest::newRow("Shift+Right over a flag") << flag + "a" << Gesture(shiftRight) << flag;
    QTest::newRow("Right past an emoji, Shift+Right over an accented letter")
        << emoji + accented + "b" << Gesture([](platform::LogView& v) {
               key(v, Qt::Key_Right);
               key(v, Qt::Key_Right, Qt::ShiftModifier);
               key(v, Qt::Key_C, Qt::ControlModifier);
           })
        << accented;
    QTest::newRow("Ctrl+End, Shift+Left twice")
        << "ab" + emoji + accented << Gesture([](platform::LogView& v) {
               key(v, Qt::Key_End, Qt::ControlModifier);
               key(v, Qt::Key_Left, Qt::ShiftModifier);
               key(v, Qt::Key_Left, Qt::ShiftModifier);
               key(v, Qt::Key_C, Qt::ControlModifier);
           })
        << emoji + accented;
    QTest::newRow("double-click on an emoji between blanks")
        << "a " + emoji + " b" << Gesture([](platform::LogView& v) {
               QTest::mouseDClick(v.viewport(), Qt::LeftButton, {}, pointAt(v, 0, 2));
               key(v, Qt::Key_C, Qt::ControlModifier);
           })
        << emoji;
    QTest::newRow("a screen reader's selection inside an emoji")
        << "a" + emoji + "b" << Gesture([](platform::LogView& v) {
               v.setSelection(0, 2);
               key(v, Qt::Key_C, Qt::ControlModifier);
           })
        << "a";
}

// The caret and the selection step over characters as the user sees them, never half of one.
void TestLogView::caretMovesByWholeCharacters() {
    QFETCH(QString, text);
    QFETCH(Gesture, gesture);
    QFETCH(QString, copied);
    Shown box;
    box.fill(text);
    gesture(box.view());
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void TestLogView::contextMenuOffersCopyOnlyWithASelection() {
    Shown box;
    box.fill(kLog);
    testing::FakePopupMenu menu;
    platform::ScopedSeam<platform::PopupMenu> seam(menu);
    contextMenu(box.view());
    key(box.view(), Qt::Key_Right, Qt::ShiftModifier);
    contextMenu(box.view());
    QCOMPARE(menu.shown.size(), 2);
    QCOMPARE(menu.shown[0].captions, (QStringList{"Копировать", "Выделить все"}));
    QCOMPARE(menu.shown[0].disabled, QStringList{"Копировать"});
    QCOMPARE(menu.shown[1].disabled, QStringList());
}

void TestLogView::dragBelowTheBoxScrollsAndSelectsOn() {
    Shown box;
    box.fill(numbered(100));
    platform::LogView& view = box.view();
    const QScrollBar* bar = view.verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, pointAt(view, 0, 0));
    const QPoint below(20, view.viewport()->height() + 5);
    QTest::mouseMove(view.viewport(), below);
    // The first step comes at once; the rest follow while the pointer stays below.
    QCOMPARE(bar->value(), 1);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, below);
    // The selection reaches the line that scrolled into view.
    key(view, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY(copied.startsWith(QStringLiteral("header\n1)   song 1.mp3\n")));
    QVERIFY2(copied.contains(QStringLiteral("\n%1)   song").arg(bar->pageStep())),
             qPrintable(copied));
}

void TestLogView::keysAndWheelScroll_data() {
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<int>("lines"); // from the top when not at the end
    QTest::newRow("Ctrl+End") << Gesture([](platform::LogView& v) {
        key(v, Qt::Key_End, Qt::ControlModifier);
    }) << true << 0;
    QTest::newRow("Ctrl+Shift+End") << Gesture([](platform::LogView& v) {
        key(v, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    }) << true << 0;
    QTest::newRow("Ctrl+End, Ctrl+Home") << Gesture([](platform::LogView& v) {
        key(v, Qt::Key_End, Qt::ControlModifier);
        key(v, Qt::Key_Home, Qt::ControlModifier);
    }) << false << 0;
    QTest::newRow("PgDn until the end") << Gesture([](platform::LogView& v) {
        for (int i = 0; i < v.lineCount(); ++i)
            key(v, Qt::Key_PageDown);
    }) << true << 0;
    QTest::newRow("Down to the line below the box") << Gesture([](platform::LogView& v) {
        for (int i = 0; i < v.verticalScrollBar()->pageStep(); ++i)
            key(v, Qt::Key_Down);
    }) << false << 1;
    QTest::newRow("wheel down one notch") << Gesture([](platform::LogView& v) {
        const QPoint at(20, 20);
        QWheelEvent wheel(at, v.viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(v.viewport(), &wheel);
    }) << false << QApplication::wheelScrollLines();
}

void TestLogView::keysAndWheelScroll() {
    QFETCH(Gesture, gesture);
    QFETCH(bool, atEnd);
    QFETCH(int, lines);
    Shown box;
    box.fill(numbered(100));
    const QScrollBar* bar = box.view().verticalScrollBar();
    gesture(box.view());
    QCOMPARE(bar->value(), atEnd ? bar->maximum() : lines);
    QVERIFY(bar->maximum() > 0);
}

void TestLogView::setSelLengthSelectsFromTheStart_data() {
    QTest::addColumn<int>("length"); // below 0: that much less than the text
    QTest::addColumn<bool>("atEnd");
    QTest::newRow("the whole text") << 0 << true;
    QTest::newRow("more than the text") << 100000 << true;
    QTest::newRow("the first line") << 6 << false;
}

// The selection is the box's own: it runs from the start, the caret at its end and in view.
void TestLogView::setSelLengthSelectsFromTheStart() {
    QFETCH(int, length);
    QFETCH(bool, atEnd);
    Shown box;
    box.fill(numbered(100));
    const int size = int(box.log.text().size());
    const int selected = length == 0 ? size : qMin(length, size);
    box.log.setSelLength(length == 0 ? size : length);
    box.log.showPending();
    QCOMPARE(box.log.selStart(), 0);
    QCOMPARE(box.log.selLength(), selected);
    const platform::LogView& view = box.view();
    QCOMPARE(QList<int>({view.selectionStart(), view.selectionEnd(), view.cursorPosition()}),
             QList<int>({0, selected, selected}));
    const QScrollBar* bar = view.verticalScrollBar();
    QCOMPARE(bar->value(), atEnd ? bar->maximum() : 0);
    QVERIFY(view.viewport()->rect().contains(view.characterRect(selected)));
    QVERIFY(highlightedPixels(view, 0, view.viewport()->height()) > 0);
    key(box.view(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             box.log.text().left(selected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// As the system's text box, the log shows its selection only while it has the focus.
void TestLogView::selectionShowsOnlyWithTheFocus() {
    Shown box;
    box.fill(kLog);
    platform::LogView& view = box.view();
    const int height = view.viewport()->height();
    QVERIFY(view.hasFocus());
    key(view, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(highlightedPixels(view, 0, height) > 0);
    key(view, Qt::Key_Tab);
    QVERIFY(box.next.widget()->hasFocus());
    QCOMPARE(highlightedPixels(view, 0, height), 0);
    QCOMPARE(view.selectedText(), kLines.join(u'\n'));
    // Selected while without the focus, as a run selects its log.
    box.log.setSelLength(10);
    box.log.showPending();
    QCOMPARE(highlightedPixels(view, 0, height), 0);
    QTest::keyClick(box.next.widget(), Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(view.hasFocus());
    QVERIFY(highlightedPixels(view, 0, height) > 0);
    key(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), kLog.left(10));
}

// As in the system's text box: each character takes its own advance, pairs are not kerned.
void TestLogView::charactersStandSideBySideWithoutKerning() {
    Shown box;
    const QString pairs = QStringLiteral("AVAVAVAVAVAVAVAVAVAVAVAVTaToTaToLTLT");
    box.fill(pairs);
    platform::LogView& view = box.view();
    const QFontMetricsF metrics(view.font());
    qreal advances = 0;
    for (const QChar c : pairs.chopped(1))
        advances += metrics.horizontalAdvance(c);
    const int last = int(pairs.size()) - 1;
    const qreal laidOut = view.characterRect(last).left() - view.characterRect(0).left();
    QVERIFY2(qAbs(laidOut - advances) <= 1,
             qPrintable(QStringLiteral("%1 against %2").arg(laidOut).arg(advances)));
}

void TestLogView::longLinesWrapAtTheBoxsWidth_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("atBlanks");
    QTest::newRow("a failure line with a long file name")
        << QStringLiteral("7) Error # 53 - Файл не найден - ") +
               QStringLiteral("Очень длинное имя песни из альбома %1 - ").repeated(6) +
               QStringLiteral("конец.mp3")
        << true;
    QTest::newRow("a word longer than the line")
        << QString(300, u'ж') + QStringLiteral(" конец") << false;
    QTest::newRow("blanks and tabs")
        << QStringLiteral("a\tbb   ccc \t dddd  ").repeated(20) << true;
    QTest::newRow("a word of emoji and accented letters longer than the line")
        << QString::fromUtf16(u"\U0001F600e\u0301\u0416").repeated(120) + QStringLiteral(" конец")
        << false;
}

// The log wraps its lines at blanks at its width and only scrolls up and down; what it selects
// and copies is the text as it is.
void TestLogView::longLinesWrapAtTheBoxsWidth() {
    QFETCH(QString, line);
    QFETCH(bool, atBlanks);
    Shown box;
    box.fill(numbered(30));
    box.log.append("\r\n" + line);
    box.log.setSelLength(int(box.log.text().size()));
    box.log.showPending();
    platform::LogView& view = box.view();
    QVERIFY(!view.horizontalScrollBar()->isVisible());
    QCOMPARE(view.lineCount(), 32);
    QVERIFY2(view.rowCount() >= 34, qPrintable(QString::number(view.rowCount())));

    // Every screen line of the long line lies within the box, up to the blanks it ends with.
    const QRect inside = view.viewport()->rect();
    const int start = positionOf(view, 31, 0);
    const int end = int(view.text().size());
    int rows = 1;
    for (int p = start + 1; p < end; ++p) {
        const QRect here = view.characterRect(p);
        const QRect before = view.characterRect(p - 1);
        if (here.top() == before.top()) {
            if (!line[p - start].isSpace())
                QVERIFY2(here.right() <= inside.right(), qPrintable(QString::number(p - start)));
            continue;
        }
        ++rows;
        // Never inside a character as the user sees it.
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
        characters.setPosition(p - start);
        QVERIFY2(characters.isAtBoundary(), qPrintable(QString::number(p - start)));
        QCOMPARE(here.top(), before.top() + here.height());
        QCOMPARE(here.left(), view.characterRect(start).left());
        if (atBlanks) // a screen line breaks after a blank, not inside a word
            QVERIFY2(line[p - start - 1].isSpace() && !line[p - start].isSpace(),
                     qPrintable(line.mid(p - start - 5, 10)));
    }
    QCOMPARE(rows, view.rowCount() - 31);

    // The end of the text is in view.
    const QScrollBar* bar = view.verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(inside.contains(view.characterRect(end)));

    // The same screen lines when the text came piece by piece, as a run appends it.
    Shown pieces;
    pieces.fill(QString());
    const QString whole = box.log.text();
    for (qsizetype i = 0; i < whole.size(); i += 7)
        pieces.log.append(whole.mid(i, 7));
    pieces.log.showPending();
    QCOMPARE(pieces.view().rowCount(), view.rowCount());
    for (int p = 0; p <= end; ++p)
        QCOMPARE(pieces.view().characterRect(p).top() - pieces.view().characterRect(0).top(),
                 view.characterRect(p).top() - view.characterRect(0).top());

    // Copied without the breaks of the screen lines.
    key(view, Qt::Key_A, Qt::ControlModifier);
    key(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString(whole).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    // A narrower box wraps into more screen lines.
    const int wide = view.rowCount();
    box.log.setWidth(box.log.width() / 2);
    QVERIFY(view.rowCount() > wide);
    QCOMPARE(box.log.text(), whole);
}

void TestLogView::setTextReplacesEverything() {
    Shown box;
    box.fill(numbered(100));
    key(box.view(), Qt::Key_A, Qt::ControlModifier);
    key(box.view(), Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    box.log.append(QStringLiteral("\r\nnot yet shown"));
    box.log.setSelLength(int(box.log.text().size()));
    box.log.setText(QStringLiteral("new\r\ntext"));
    box.log.showPending();
    const platform::LogView& view = box.view();
    QCOMPARE(box.log.text(), QStringLiteral("new\r\ntext"));
    QCOMPARE(box.log.selLength(), 0);
    QCOMPARE(view.text(), QStringLiteral("new\r\ntext"));
    QCOMPARE(view.lineCount(), 2);
    QVERIFY(!view.hasSelection());
    QCOMPARE(view.cursorPosition(), 0);
    QCOMPARE(view.verticalScrollBar()->value(), 0);
    QCOMPARE(view.verticalScrollBar()->maximum(), 0);
}

void TestLogView::paintsTextAndSelectionInThePalettesColours() {
    Shown box;
    box.fill(kLog);
    platform::LogView& view = box.view();
    const QRect first = view.characterRect(0);
    const QRect fourth = view.characterRect(positionOf(view, 3, 0));
    QCOMPARE(highlightedPixels(view, 0, view.viewport()->height()), 0);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, pointAt(view, 3, 6));
    QCOMPARE(view.selectedText(), QStringLiteral("a"));
    QCOMPARE(highlightedPixels(view, first.top(), fourth.top()), 0);
    QVERIFY(highlightedPixels(view, fourth.top(), fourth.bottom() + 1) > 0);
    const QImage image = view.viewport()->grab().toImage();
    QCOMPARE(image.pixelColor(image.width() - 2, image.height() - 2), QColor(0, 0, 0));
    int text = 0;
    for (int x = 0; x < image.width(); ++x)
        text += image.pixelColor(x, first.center().y()) == QColor(192, 255, 192);
    QVERIFY(text > 0);
}

void TestLogView::screenReaderReadsTheLog() {
    Shown box;
    box.fill(kLog);
    platform::LogView& view = box.view();
    view.setAccessibleName(QStringLiteral("Журнал"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Журнал"));
    QVERIFY(accessible->state().readOnly);
    QVERIFY(accessible->state().multiLine);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text);
    const QString& shown = kLog;
    QCOMPARE(text->characterCount(), int(shown.size()));
    QCOMPARE(text->text(0, text->characterCount()), shown);
    const int line4 = positionOf(view, 3, 0);
    QCOMPARE(text->text(line4, line4 + 10), kLines[3]);
    QCOMPARE(text->selectionCount(), 0);
    key(view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(QList<int>({text->selectionCount(), start, end, text->cursorPosition()}),
             QList<int>({1, 0, int(shown.size()), int(shown.size())}));
    text->setSelection(0, line4, line4 + 5);
    QCOMPARE(view.selectedText(), kLines[3].left(5));
    const QRect box5 = text->characterRect(line4 + 5);
    QCOMPARE(text->offsetAtPoint(QPoint(box5.left(), box5.center().y())), line4 + 5);
}

// Paint events that reach a widget.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// What each picture of the log showed: the lines it had and the lines its scroll range took in,
// counted from when the watch began, and whether it was scrolled to the bottom.
class FrameWatch final : public QObject {
public:
    explicit FrameWatch(platform::LogView& view)
        : m_view(view), m_lines(view.lineCount()), m_maximum(view.verticalScrollBar()->maximum()) {
        view.viewport()->installEventFilter(this);
    }
    struct Frame {
        int lines;
        int linesInRange;
        bool atBottom;
    };
    std::vector<Frame> frames;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const QScrollBar* bar = m_view.verticalScrollBar();
            frames.push_back({m_view.lineCount() - m_lines, bar->maximum() - m_maximum,
                              bar->value() == bar->maximum()});
        }
        return false;
    }

private:
    const platform::LogView& m_view;
    const int m_lines;
    const int m_maximum;
};

// A long run appends a line and selects the whole log for every entry, and a frame shows many of
// them. Each frame shows every line appended before it, scrolled to the last; at the bottom the
// slider stays on its pixels and the scroll bar is not drawn again; when the slider moves, it is.
void TestLogView::scrollBarPaintsOnlyWhatChanged() {
    Shown box;
    box.fill(numbered(2000));
    box.log.setSelLength(int(box.log.text().size()));
    box.log.showPending();
    QCoreApplication::processEvents();
    QScrollBar* bar = box.view().verticalScrollBar();
    QImage before;
    int appended = 2000;
    // Frames are paced only while the work between two pumps is short. On a busy machine the test
    // may wait for its processor longer than a frame; that pump then rightly paints at once, and
    // the stretch of entries shows nothing of the pacing: it is made again.
    bool paced = false;
    for (int stretch = 0; stretch < 100 && !paced; ++stretch) {
        platform::showNow();
        QCOMPARE(bar->value(), bar->maximum());
        before = bar->grab().toImage();
        // As in a run that goes on after a pause: short work between pumps, so that the log's
        // changes wait for the frame, and no picture for a while, so that the first one comes at
        // once.
        QElapsedTimer quiet;
        quiet.start();
        for (int slow = 0; quiet.elapsed() <= 2 * platform::frameIntervalMs() ||
                           (!platform::pacingFrames() && slow++ < 1000);)
            platform::doEvents();
        paced = platform::pacingFrames();
        PaintCounter paints(bar);
        FrameWatch watch(box.view());
        for (int entry = 1; entry <= 50 && paced; ++entry) {
            ++appended;
            box.log.append(QStringLiteral("\r\n%1)   song %1.mp3").arg(appended));
            box.log.setSelLength(box.log.length());
            platform::doEvents();
            paced = platform::pacingFrames();
            // Every tenth entry, pumps on until a frame shows the log.
            const size_t shown = watch.frames.size();
            QDeadlineTimer deadline(10000);
            while (paced && entry % 10 == 0 && watch.frames.size() == shown &&
                   !deadline.hasExpired()) {
                platform::doEvents();
                paced = platform::pacingFrames();
            }
            QVERIFY(!paced || entry % 10 != 0 || watch.frames.size() > shown);
        }
        if (!paced)
            continue;
        QVERIFY(watch.frames.size() >= 5);
        for (const FrameWatch::Frame& frame : watch.frames) {
            QCOMPARE(frame.linesInRange, frame.lines);
            QVERIFY(frame.atBottom);
        }
        QCOMPARE(watch.frames.back().lines, 50);
        QCOMPARE(paints.count, 0);
    }
    if (!paced)
        QSKIP("this machine never kept the pump pacing frames through a stretch of entries");
    // What the screen still shows is what the scroll bar would draw now.
    QCOMPARE(bar->grab().toImage(), before);

    PaintCounter paints(bar);
    box.log.setSelLength(1);
    platform::showNow();
    QCOMPARE(bar->value(), 0);
    QVERIFY(paints.count > 0);
    QVERIFY(bar->grab().toImage() != before);
}

QTEST_MAIN(TestLogView)
#include "test_logview.moc"
