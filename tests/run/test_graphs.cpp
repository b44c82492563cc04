#include "run/general.h"
#include "runfixture.h"

#include "platform/toolkit/eventpump.h"
#include "platform/toolkit/units.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

using General::ActionMode;
using testing::RunFixture;
using testing::writeFile;

namespace {

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kCountBar(44, 16, 201);
const QColor kDoneBar(202, 38, 38);

QColor complement(const QColor& c) {
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
}

// At 96 dpi a strip's inner area is 477 x 16 pixels (7215 x 300 twips less the sunken border).
// The bar ends 20 twips, 1.33 pixels, above the inner bottom: rows 0 to 14 start above that.
constexpr int kBarRows = 15;
constexpr int kThird = 159;

// What a tick should show, composed without the drawing surface: the printed text centred by the
// measured text, then the bar turning white into its colour and black into the complement.
QImage expectedStrip(const platform::PictureBox& strip, const QString& caption, int counter,
                     const QString& printed, int barColumns, const QColor& bar) {
    QImage image(strip.image().size(), QImage::Format_RGB32);
    image.setDotsPerMeterX(strip.image().dotsPerMeterX());
    image.setDotsPerMeterY(strip.image().dotsPerMeterY());
    image.fill(kWhite);
    const QFontMetricsF metrics(strip.font(), &image);
    const qreal x =
        image.width() / 2.0 - metrics.horizontalAdvance(caption + QString::number(counter)) / 2;
    const qreal y = image.height() / 2.0 - metrics.height() / 2;
    QPainter painter(&image);
    painter.setFont(strip.font());
    painter.setPen(kBlack);
    // Text starts on the nearest whole pixel, half way to the right.
    painter.drawText(QPointF(std::floor(x + 0.5), std::floor(y + 0.5) + metrics.ascent()), printed);
    painter.end();
    for (int row = 0; row < kBarRows; ++row)
        for (int column = 0; column < barColumns; ++column)
            image.setPixelColor(column, row,
                                image.pixelColor(column, row) == kBlack ? complement(bar) : bar);
    return image;
}

// The bar's box and which colours the strip holds, e.g. "bar 0,0 159x15; black; no complement".
QString describe(const QImage& strip, const QColor& bar) {
    QRect box;
    bool black = false, inverse = false;
    int other = 0;
    for (int row = 0; row < strip.height(); ++row)
        for (int column = 0; column < strip.width(); ++column) {
            const QColor c = strip.pixelColor(column, row);
            if (c == bar || c == complement(bar))
                box |= QRect(column, row, 1, 1);
            black |= c == kBlack;
            inverse |= c == complement(bar);
            if (c != bar && c != complement(bar) && c != kBlack && c != kWhite)
                ++other;
        }
    QString text = box.isEmpty() ? QStringLiteral("no bar")
                                 : QStringLiteral("bar %1,%2 %3x%4")
                                       .arg(box.x())
                                       .arg(box.y())
                                       .arg(box.width())
                                       .arg(box.height());
    text += black ? QStringLiteral("; black") : QStringLiteral("; no black");
    text += inverse ? QStringLiteral("; complement") : QStringLiteral("; no complement");
    if (other)
        text += QStringLiteral("; %1 other pixels").arg(other);
    return text;
}

QByteArray playlistOf(const RunFixture& f, int entries) {
    QByteArray list;
    for (int i = 1; i <= entries; ++i) {
        const QString name = QStringLiteral("%1.mp3").arg(i, 2, 10, QLatin1Char('0'));
        writeFile(f.music(name), name.toUtf8());
        list += f.music(name).toUtf8() + "\r\n";
    }
    return list;
}

struct Snapshots {
    QList<QImage> counting;  // Picture1 after every counting tick
    QList<QImage> remaining; // Picture1 after every processed entry
    QList<QImage> done;      // Picture2 after every processed entry
};

// Runs the action and keeps the strips' pictures at every pump of the counting and processing
// passes, which come right after the ticks.
Snapshots runAndWatch(RunFixture& f, ActionMode action, const QByteArray& playlist) {
    f.prepare(action, f.playlist(QStringLiteral("list.m3u"), playlist));
    Form1& form = form1();
    Snapshots shots;
    platform::setPumpObserver([&] {
        if (!form.runInProgress() || form.Text1.visible())
            return;
        if (form.Text2.visible()) {
            shots.counting << form.Picture1.image();
        } else {
            shots.remaining << form.Picture1.image();
            shots.done << form.Picture2.image();
        }
    });
    form.Command3_Click();
    platform::setPumpObserver({});
    return shots;
}

} // namespace

class TestGraphs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { platform::setLogicalDpiOverride(96); }
    void threeEntries();
    void barsOverTheCaption_data();
    void barsOverTheCaption();
    void emptyPlaylistDrawsNoTick_data();
    void emptyPlaylistDrawsNoTick();
    void secondRunStartsOnAnEmptyDoneStrip();
    void logEndInViewAfterEveryDoneTick();
    void afterARunTheLogIsSelectedForTheKeyboard();
    void doneCaptionForEveryAction_data();
    void doneCaptionForEveryAction();
};

void TestGraphs::threeEntries() {
    RunFixture f;
    const Snapshots shots = runAndWatch(f, ActionMode::Copy, playlistOf(f, 3));
    const platform::PictureBox& p1 = form1().Picture1;
    const platform::PictureBox& p2 = form1().Picture2;
    QCOMPARE(p1.image().size(), QSize(477, 16));

    QStringList looks;
    for (const QImage& shot : shots.counting)
        looks << QStringLiteral("count: ") + describe(shot, kCountBar);
    for (qsizetype i = 0; i < shots.remaining.size(); ++i)
        looks << QStringLiteral("remaining: ") + describe(shots.remaining[i], kCountBar) +
                     QStringLiteral(" | done: ") + describe(shots.done[i], kDoneBar);
    // The caption sits in the middle: a bar of one third stops short of it, two thirds cover it.
    QCOMPARE(looks, (QStringList{
                        "count: bar 0,0 159x15; black; no complement",
                        "count: bar 0,0 318x15; no black; complement",
                        "count: bar 0,0 477x15; no black; complement",
                        ("remaining: bar 0,0 318x15; no black; complement"
                         " | done: bar 0,0 159x15; black; no complement"),
                        ("remaining: bar 0,0 159x15; black; no complement"
                         " | done: bar 0,0 318x15; no black; complement"),
                        ("remaining: no bar; black; no complement"
                         " | done: bar 0,0 477x15; no black; complement"),
                    }));

    // Pixel for pixel, with the counter printed as a numeric item: a blank before and after it.
    const QString count = QStringLiteral("подсчет ");
    QCOMPARE(shots.counting[0], expectedStrip(p1, count, 1, count + " 1 ", kThird, kCountBar));
    QCOMPARE(shots.counting[1], expectedStrip(p1, count, 2, count + " 2 ", 2 * kThird, kCountBar));
    QCOMPARE(shots.counting[2], expectedStrip(p1, count, 3, count + " 3 ", 3 * kThird, kCountBar));
    const QString left = QStringLiteral("осталось ");
    const QString done = QStringLiteral("скопировано ");
    // The first remaining tick leaves nothing of the finished counting graph.
    QCOMPARE(shots.remaining[0], expectedStrip(p1, left, 2, left + " 2 ", 2 * kThird, kCountBar));
    QCOMPARE(shots.remaining[2], expectedStrip(p1, left, 0, left + " 0 ", 0, kCountBar));
    QCOMPARE(shots.done[0], expectedStrip(p2, done, 1, done + " 1 ", kThird, kDoneBar));
    QCOMPARE(shots.done[2], expectedStrip(p2, done, 3, done + " 3 ", 3 * kThird, kDoneBar));

    // The strips keep their last pictures under the path fields after the run.
    QVERIFY(form1().Text1.visible());
    QCOMPARE(p1.image(), shots.remaining.last());
    QCOMPARE(p2.image(), shots.done.last());
}

void TestGraphs::barsOverTheCaption_data() {
    QTest::addColumn<int>("counter");
    QTest::addColumn<QColor>("bar");
    QTest::newRow("counting bar") << 3 << kCountBar;
    QTest::newRow("done bar") << 3 << kDoneBar;
}

// Where the not-xor bar covers the caption, exactly the caption's black pixels become the
// complement; everything else under the bar shows the bar's own colour.
void TestGraphs::barsOverTheCaption() {
    QFETCH(int, counter);
    QFETCH(QColor, bar);
    testing::DesktopDoubles doubles;
    Form1& form = form1();
    form.InitGraphs(counter, 1);
    platform::PictureBox& strip = form.Picture1;
    strip.cls();
    strip.print({QStringLiteral("подсчет "), counter});
    const QImage caption = strip.image();
    strip.line(0, 0, float(counter), strip.scaleHeight() - 20, bar, platform::LineShape::FilledBox);

    int captionPixels = 0, mismatches = 0;
    for (int row = 0; row < kBarRows; ++row)
        for (int column = 0; column < strip.image().width(); ++column) {
            const bool wasBlack = caption.pixelColor(column, row) == kBlack;
            captionPixels += wasBlack;
            mismatches +=
                strip.image().pixelColor(column, row) != (wasBlack ? complement(bar) : bar);
        }
    QVERIFY(captionPixels > 20);
    QCOMPARE(mismatches, 0);
}

void TestGraphs::emptyPlaylistDrawsNoTick_data() {
    QTest::addColumn<bool>("afterAnotherRun");
    QTest::newRow("first run") << false;
    QTest::newRow("after a run of three") << true;
}

void TestGraphs::emptyPlaylistDrawsNoTick() {
    QFETCH(bool, afterAnotherRun);
    RunFixture f;
    if (afterAnotherRun)
        runAndWatch(f, ActionMode::FileSize, playlistOf(f, 3));
    Form1& form = form1();
    const QImage before1 = form.Picture1.image();
    const QImage before2 = form.Picture2.image();

    const Snapshots shots = runAndWatch(f, ActionMode::FileSize, "#EXTM3U\r\n");
    QCOMPARE(form.EntryCount, 0);
    QCOMPARE(shots.counting.size(), 0);
    QImage blank(before1.size(), QImage::Format_RGB32);
    blank.fill(kWhite);
    // The counting strip keeps what it showed; the done strip is cleared at the run's start.
    QCOMPARE(form.Picture1.image(), before1);
    QCOMPARE(form.Picture2.image().convertToFormat(QImage::Format_RGB32), blank);
    if (!afterAnotherRun) {
        QCOMPARE(form.Picture1.image().convertToFormat(QImage::Format_RGB32), blank);
        QCOMPARE(form.Picture2.image(), before2);
    }
    // A count of 0 is no scale: the strips keep the twips or the previous run's three units,
    // and still get the pen of the graphs.
    const float width = afterAnotherRun ? 3.f : platform::pixelsToTwips(477);
    QCOMPARE(form.Picture1.scaleWidth(), width);
    QCOMPARE(form.Picture2.scaleWidth(), width);
    QCOMPARE(form.Picture1.drawMode(), platform::kDrawModeNotXorPen);
    QCOMPARE(form.Picture2.drawWidth(), 1);
}

// From the run's first set-up of the graphs to its first done tick the done strip is empty, the
// previous run's picture gone.
void TestGraphs::secondRunStartsOnAnEmptyDoneStrip() {
    RunFixture f;
    const Snapshots first = runAndWatch(f, ActionMode::FileSize, playlistOf(f, 3));
    QCOMPARE(first.done.size(), 3);
    Form1& form = form1();
    QImage blank(form.Picture2.image().size(), QImage::Format_RGB32);
    blank.fill(kWhite);
    QVERIFY(form.Picture2.image().convertToFormat(QImage::Format_RGB32) != blank);

    f.prepare(ActionMode::FileSize, f.playlist(QStringLiteral("list.m3u"), playlistOf(f, 3)));
    QList<QImage> beforeFirstEntry;
    platform::setPumpObserver([&] {
        // The counting animation's pumps, and those of the lines before the first entry.
        if (form.runInProgress() && !form.Text1.visible() &&
            (form.Text2.visible() || form.EntryIndex == 0))
            beforeFirstEntry << form.Picture2.image();
    });
    form.Command3_Click();
    platform::setPumpObserver({});
    QVERIFY(beforeFirstEntry.size() >= 3);
    for (const QImage& shot : beforeFirstEntry)
        QCOMPARE(shot.convertToFormat(QImage::Format_RGB32), blank);
}

void TestGraphs::logEndInViewAfterEveryDoneTick() {
    RunFixture f;
    f.prepare(ActionMode::FileSize, f.playlist(QStringLiteral("long.m3u"), playlistOf(f, 40)),
              false);
    Form1& form = form1();
    // The box scrolls as the user sees it, in a window on the screen.
    form.show();
    const QScrollBar* bar =
        static_cast<QAbstractScrollArea*>(form.Text5.widget())->verticalScrollBar();
    QStringList notAtEnd;
    int ticks = 0;
    platform::setPumpObserver([&] {
        if (!form.runInProgress() || form.Text2.visible())
            return;
        ++ticks;
        form.Text5.showPending();
        if (form.Text5.selLength() != form.Text5.text().size() || bar->value() != bar->maximum())
            notAtEnd << QStringLiteral("entry %1: selection %2 of %3, scrolled %4 of %5")
                            .arg(form.EntryIndex)
                            .arg(form.Text5.selLength())
                            .arg(form.Text5.text().size())
                            .arg(bar->value())
                            .arg(bar->maximum());
    });
    form.Command3_Click();
    platform::setPumpObserver({});
    QCOMPARE(ticks, 40);
    QCOMPARE(notAtEnd, QStringList());
    // The log was longer than the box, so following it meant scrolling.
    QVERIFY(bar->maximum() > 0);
}

// The run leaves its whole log selected: tabbing into the box and copying takes all of it, and
// the box shows the selection only while it has the focus.
void TestGraphs::afterARunTheLogIsSelectedForTheKeyboard() {
    RunFixture f;
    f.prepare(ActionMode::FileSize, f.playlist(QStringLiteral("list.m3u"), playlistOf(f, 40)),
              false);
    Form1& form = form1();
    form.show();
    form.widget()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.widget()));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    form.Command3_Click();
    form.Text5.showPending();
    auto* log = static_cast<QAbstractScrollArea*>(form.Text5.widget());
    const auto highlighted = [log] {
        const QImage image = log->viewport()->grab().toImage();
        const QRgb highlight = log->palette().color(QPalette::Highlight).rgb();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == highlight;
        return count;
    };
    QCOMPARE(form.Text5.selStart(), 0);
    QCOMPARE(form.Text5.selLength(), int(form.Text5.text().size()));
    QVERIFY(!log->hasFocus());
    QCOMPARE(highlighted(), 0);
    for (int i = 0; i < 20 && !log->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.widget(),
                        Qt::Key_Tab);
    QVERIFY(log->hasFocus());
    QVERIFY(highlighted() > 0);
    // The last line in view, the caret after it.
    QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString(form.Text5.text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QVERIFY(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("закончена.")));
}

void TestGraphs::doneCaptionForEveryAction_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::newRow("size") << ActionMode::FileSize;
    QTest::newRow("move") << ActionMode::Move;
    QTest::newRow("delete") << ActionMode::Delete;
}

void TestGraphs::doneCaptionForEveryAction() {
    QFETCH(ActionMode, action);
    RunFixture f;
    const Snapshots shots = runAndWatch(f, action, playlistOf(f, 3));
    QCOMPARE(shots.done.size(), 3);
    const QString done = QStringLiteral("скопировано ");
    QCOMPARE(shots.done[1],
             expectedStrip(form1().Picture2, done, 2, done + " 2 ", 2 * kThird, kDoneBar));
}

QTEST_MAIN(TestGraphs)
#include "test_graphs.moc"
