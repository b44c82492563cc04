// A playlist handed over by the desktop: the program's argument and a drop onto the window.
#include "app/form1.h"
#include "platform/toolkit/eventpump.h"
#include "runfixture.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using testing::writeFile;

namespace {

const QString kEarlier = QStringLiteral("earlier.m3u");

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A drag that enters `target` at its middle and, when some widget there takes it, is dropped,
// as the window system delivers them.
void dragAndDrop(QWidget* target, const QMimeData& data) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

void dropUrls(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    dragAndDrop(target, data);
}

} // namespace

class TestHandedPlaylist : public QObject {
    Q_OBJECT
private slots:
    void drop_data();
    void drop();
    void dropIsACopy_data();
    void dropIsACopy();
    void argument_data();
    void argument();
    void duringARunAsThePicker_data();
    void duringARunAsThePicker();
    void onlyTheFirstArgumentArrivesWhole();
};

void TestHandedPlaylist::drop_data() {
    QTest::addColumn<QString>("onto");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("fills");
    QTest::newRow("a playlist onto the field") << "Text1" << QStringList{"Лучшее.m3u"} << true;
    QTest::newRow("a playlist onto the window") << "Form1" << QStringList{"Лучшее.m3u"} << true;
    QTest::newRow("onto the folder field") << "Text2" << QStringList{"Лучшее.m3u"} << true;
    QTest::newRow("onto a button") << "Command3" << QStringList{"Лучшее.m3u"} << true;
    QTest::newRow("any file, as the picker's *.* would")
        << "Form1" << QStringList{"notes.txt"} << true;
    QTest::newRow("a folder") << "Form1" << QStringList{"music"} << false;
    QTest::newRow("two playlists") << "Form1" << QStringList{"Лучшее.m3u", "other.m3u"} << false;
    QTest::newRow("a missing file") << "Form1" << QStringList{"gone.m3u"} << false;
}

void TestHandedPlaylist::drop() {
    QFETCH(QString, onto);
    QFETCH(QStringList, names);
    QFETCH(bool, fills);
    testing::RunFixture f;
    for (const char* name : {"Лучшее.m3u", "other.m3u", "notes.txt"})
        writeFile(f.music(QString::fromUtf8(name)), "#EXTM3U\r\n");
    Form1& form = form1();
    form.Text1.setText(kEarlier);
    QList<QUrl> urls;
    for (const QString& name : names)
        urls << QUrl::fromLocalFile(f.root.filePath(name == u"music" ? name : "music/" + name));
    QWidget* target = onto == u"Form1" ? form.widget() : form.widget()->findChild<QWidget*>(onto);
    QVERIFY(target);

    dropUrls(target, urls);
    QCOMPARE(form.Text1.text(), fills ? f.music(names.first()) : kEarlier);
}

void TestHandedPlaylist::dropIsACopy_data() {
    QTest::addColumn<Qt::DropActions>("offered");
    QTest::addColumn<Qt::KeyboardModifiers>("keys");
    QTest::addColumn<bool>("taken");
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QTest::newRow("copy, move and link") << all << Qt::KeyboardModifiers() << true;
    QTest::newRow("move asked for with Shift")
        << all << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("link asked for") << all << (Qt::ControlModifier | Qt::ShiftModifier) << true;
    QTest::newRow("copy alone") << Qt::DropActions(Qt::CopyAction) << Qt::KeyboardModifiers()
                                << true;
    QTest::newRow("move alone") << Qt::DropActions(Qt::MoveAction) << Qt::KeyboardModifiers()
                                << false;
    QTest::newRow("move and link")
        << (Qt::MoveAction | Qt::LinkAction) << Qt::KeyboardModifiers() << false;
}

// Whatever the source offers and the keys ask for, the window takes a playlist as a copy, or not
// at all: the source never hears that it was moved.
void TestHandedPlaylist::dropIsACopy() {
    QFETCH(Qt::DropActions, offered);
    QFETCH(Qt::KeyboardModifiers, keys);
    QFETCH(bool, taken);
    testing::RunFixture f;
    writeFile(f.music(QStringLiteral("best.m3u")), "#EXTM3U\r\n");
    Form1& form = form1();
    form.Text1.setText(kEarlier);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(f.music(QStringLiteral("best.m3u")))});
    QWidget* target = form.Text1.widget();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &enter);
    QCOMPARE(enter.isAccepted(), taken);
    QDropEvent drop(at, offered, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &drop);
    QCOMPARE(drop.isAccepted(), taken);
    if (taken) {
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
    }
    QCOMPARE(form.Text1.text(), taken ? f.music(QStringLiteral("best.m3u")) : kEarlier);
}

void TestHandedPlaylist::argument_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("field");
    // Relative to the folder the program starts in, which is the fixture's root.
    QTest::newRow("absolute") << "@/music/Лучшее.m3u"
                              << "@/music/Лучшее.m3u";
    QTest::newRow("relative") << "music/Лучшее.m3u"
                              << "@/music/Лучшее.m3u";
    QTest::newRow("with dots") << "./dest/../music/Лучшее.m3u"
                               << "@/music/Лучшее.m3u";
    QTest::newRow("a folder") << "music" << kEarlier;
    QTest::newRow("a missing file") << "music/gone.m3u" << kEarlier;
    QTest::newRow("an option of Qt's") << "-style" << kEarlier;
    QTest::newRow("a web address") << "http://example.com/a.m3u" << kEarlier;
}

// The text is the picker's: the absolute, clean path in the system's separators.
void TestHandedPlaylist::argument() {
    QFETCH(QString, argument);
    QFETCH(QString, field);
    testing::RunFixture f;
    writeFile(f.music(QStringLiteral("Лучшее.m3u")), "#EXTM3U\r\n");
    const QString root = f.root.path();
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root));
    form1().Text1.setText(kEarlier);
    form1().TakePlaylist(argument.replace(u'@', root));
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(form1().Text1.text(), native(field.replace(u'@', root)));
}

void TestHandedPlaylist::duringARunAsThePicker_data() {
    QTest::addColumn<bool>("byDrop");
    QTest::newRow("chosen in the picker") << false;
    QTest::newRow("dropped") << true;
}

// The run goes on with the entries of the playlist it opened; the field shows the new one.
void TestHandedPlaylist::duringARunAsThePicker() {
    QFETCH(bool, byDrop);
    testing::RunFixture f;
    writeFile(f.music(QStringLiteral("a.mp3")), QByteArray(1500000, 'a'));
    writeFile(f.music(QStringLiteral("b.mp3")), QByteArray(1500000, 'b'));
    const QString first = f.playlist(QStringLiteral("first.m3u"),
                                     (f.music(QStringLiteral("a.mp3")) + QStringLiteral("\r\n") +
                                      f.music(QStringLiteral("b.mp3")) + QStringLiteral("\r\n"))
                                         .toUtf8());
    const QString second = f.playlist(QStringLiteral("second.m3u"), "#EXTM3U\r\n");
    f.prepare(General::ActionMode::FileSize, first, false);
    Form1& form = form1();
    bool handed = false;
    platform::setPumpObserver([&] {
        if (handed || !form.runInProgress() || form.EntryIndex != 1 || form.Text2.visible())
            return;
        handed = true;
        if (byDrop) {
            dropUrls(form.widget(), {QUrl::fromLocalFile(second)});
        } else {
            f.doubles.fileDialogs.answerFile(second);
            form.Command1_Click();
        }
    });
    form.Command3_Click();
    platform::setPumpObserver({});

    QVERIFY(handed);
    QCOMPARE(form.EntryIndex, 2);
    QVERIFY(form.Text5.text().contains(QStringLiteral("\r\n2)   b.mp3\r\n")));
    // The closing line names the playlist in the field at the end, whichever way it came.
    QVERIFY(form.Text5.text().endsWith(
        QStringLiteral("14:03:05  Обработка плейлиста  second.m3u  закончена.")));
    QCOMPARE(form.Text1.text(), second);
    QVERIFY(form.Text1.visible());
}

// What the system hands over arrives whole, Cyrillic letters too (Windows would lose them in
// main's argv); a second argument is not looked at.
void TestHandedPlaylist::onlyTheFirstArgumentArrivesWhole() {
    const QString name = QStringLiteral("Плейлисты/Лучшее — 2024.m3u");
    for (const auto& [arguments, expected] :
         {std::pair{QStringList{name, QStringLiteral("second.m3u")}, name},
          {QStringList{}, QString()}}) {
        QProcess child;
        child.start(QCoreApplication::applicationDirPath() +
                        QStringLiteral("/songshift_printargument"),
                    arguments);
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), expected);
    }
}

QTEST_MAIN(TestHandedPlaylist)
#include "test_handedplaylist.moc"
