// What the window shows of a run between its steps: the counting animation may be paced, but its
// last picture is on the screen before the header is written.
#include "runfixture.h"

#include <QTest>

using testing::RunFixture;
using testing::writeFile;

namespace {

// Notes, for every paint of a widget, how far the run is.
class PaintWatcher final : public QObject {
public:
    explicit PaintWatcher(QWidget* widget) { widget->installEventFilter(this); }
    struct Paint {
        qint32 entryIndex;
        bool headerWritten;
    };
    QList<Paint> paints;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const Form1& form = form1();
            paints.append({form.EntryIndex, form.Text5.text().contains(QStringLiteral("ОК"))});
        }
        return false;
    }
};

} // namespace

class TestRunScreen : public QObject {
    Q_OBJECT
private slots:
    void countsLastPictureIsShownBeforeTheHeader();
};

void TestRunScreen::countsLastPictureIsShownBeforeTheHeader() {
    // Enough entries for the animation's frames to be paced.
    RunFixture f;
    QByteArray lines;
    for (int i = 0; i < 400; ++i)
        lines += "missing.mp3\r\n";
    f.prepare(General::ActionMode::FileSize, f.playlist(QStringLiteral("many.m3u"), lines), false);
    Form1& form = form1();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(form.widget()));
    PaintWatcher strip(form.Picture1.widget());
    form.Command3_Click();
    QCOMPARE(form.EntryIndex, 400);
    // The loop's counter stands at the count during its last tick and past it afterwards.
    bool shown = false;
    for (const PaintWatcher::Paint& paint : strip.paints)
        shown = shown || (paint.entryIndex >= 400 && !paint.headerWritten);
    QVERIFY2(shown, "the strip was not painted between the last count tick and the header");
}

QTEST_MAIN(TestRunScreen)
#include "test_runscreen.moc"
