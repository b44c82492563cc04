#include "run/general.h"
#include "runfixture.h"

#include "menu/panelanimation.h"
#include "platform/system/desktop.h"
#include "platform/toolkit/eventpump.h"

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QStyleHints>
#include <QTest>
#include <QUrl>
#include <QWindow>

using General::ActionMode;
using testing::readFile;
using testing::RunFixture;
using testing::writeFile;

Q_DECLARE_METATYPE(General::ActionMode)

namespace {

const QString kGeneric = QStringLiteral("Ошибка, определяемая приложением или объектом");
const QString kHeader = QStringLiteral("Подсчет количества MP3 файлов ...   %1,  ОК\r\n"
                                       "14:03:05  Начало обработки MP3 файлов ...\r\n");
const QString kDone = QStringLiteral("\r\n14:03:05  Обработка плейлиста  %1  закончена.");

QString header(int count) {
    return kHeader.arg(count);
}
QString closing(const QString& playlist) {
    return kDone.arg(playlist);
}

// Three songs as a player writes them: an extended playlist, two songs with their #EXTINF line,
// one without, each under its full path in the music folder of the fixture.
QByteArray bestPlaylist(const RunFixture& f) {
    return QStringLiteral("#EXTM3U\r\n#EXTINF:61,Artist - Intro\r\n%1\r\n"
                          "#EXTINF:200,Artist - Song\r\n%2\r\n%3\r\n")
        .arg(f.music("01 - Intro.mp3"), f.music("02 - Song.mp3"), f.music("03 - Outro.mp3"))
        .toUtf8();
}

void writeBestSongs(const RunFixture& f) {
    writeFile(f.music("01 - Intro.mp3"), QByteArray(4000000, '1'));
    writeFile(f.music("02 - Song.mp3"), QByteArray(4000000, '2'));
    writeFile(f.music("03 - Outro.mp3"), QByteArray(4345678, '3'));
}

// The files of the fixture's two folders, one "folder/name: bytes" each in name order, a song as
// its size and the byte it repeats ("4000000 × 1"), the playlist as "playlist".
QStringList filesOf(const RunFixture& f) {
    QStringList files;
    const std::pair<QLatin1String, QString> folders[] = {
        {QLatin1String("music"), f.music(QString())}, {QLatin1String("dest"), f.dest()}};
    for (const auto& [folder, path] : folders) {
        const QDir dir(path);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            const QByteArray bytes = readFile(dir.filePath(name));
            QString shown = QString::fromUtf8(bytes);
            if (bytes == bestPlaylist(f))
                shown = QStringLiteral("playlist");
            else if (bytes.size() > 64 && bytes.count(bytes.front()) == bytes.size())
                shown = QStringLiteral("%1 × %2").arg(bytes.size()).arg(QChar(bytes.front()));
            files << folder + u'/' + name + QStringLiteral(": ") + shown;
        }
    }
    return files;
}

// Writes files given as filesOf() shows them, their bytes as text.
void writeFiles(const RunFixture& f, const QStringList& files) {
    for (const QString& file : files) {
        const qsizetype slash = file.indexOf(u'/'), colon = file.indexOf(QStringLiteral(": "));
        const QString name = file.mid(slash + 1, colon - slash - 1);
        writeFile(file.startsWith(QStringLiteral("music/")) ? f.music(name) : f.dest(name),
                  file.mid(colon + 2).toUtf8());
    }
}

// A press and release in the middle of the button (`right` pixels to the right of it) at the
// window system's time `at`, through the toolkit's own handling of the window system's events,
// which tells a double click.
void clickWithTheMouse(platform::CommandButton& button, quint64 at, int right = 0) {
    QWidget* widget = button.widget();
    QWindow* window = widget->window()->windowHandle();
    const QPoint centre = widget->rect().center() + QPoint(right, 0);
    const QPointF local = widget->mapTo(widget->window(), centre);
    const QPointF global = widget->mapToGlobal(centre);
    qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, int(at));
    qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, int(at));
}

// Calls `action` once, the first time the pump runs in the processing pass after entry `index`.
void atProcessedEntry(int index, std::function<void()> action) {
    platform::setPumpObserver([index, action = std::move(action)] {
        Form1& form = form1();
        if (!form.Text2.visible() && form.EntryIndex == index && form.runInProgress()) {
            platform::setPumpObserver({});
            action();
        }
    });
}

// Shows the window, ready to size the playlist's songs, active and with the focus on the run
// button, as a user about to start with the keyboard finds it; false if it never became active.
bool readyForTheKeyboard(RunFixture& f, const QByteArray& playlist) {
    f.prepare(ActionMode::FileSize, f.playlist("list.m3u", playlist), false);
    Form1& form = form1();
    form.show();
    form.widget()->activateWindow();
    if (!QTest::qWaitForWindowActive(form.widget()))
        return false;
    form.Command3.setFocus();
    return true;
}

} // namespace

class TestRunDriver : public QObject {
    Q_OBJECT
private slots:
    void eachActionOnThreeSongs_data();
    void eachActionOnThreeSongs();
    void abortedCopy();
    void abortDuringCountingAnimation();
    void deleteAnsweredNo();
    void playlistsWithoutEntries_data();
    void playlistsWithoutEntries();
    void emptyLineAmongEntries();
    void sameNameFromTwoFolders();
    void unreadablePlaylist();
    void validation_data();
    void validation();
    void sizeAndDeleteNeedNoDestination_data();
    void sizeAndDeleteNeedNoDestination();
    void growthAndControlStates();
    void secondRunDoesNotGrowAndReplacesLog();
    void runButtonDuringGrowthStartsNoSecondRun();
    void doubleClickInTheSharedPlace_data();
    void doubleClickInTheSharedPlace();
    void pressesInARowOnTheRunButton_data();
    void pressesInARowOnTheRunButton();
    void spaceSpaceAbortsTheRun();
    void focusMovesOnceAtEachEndOfARun();
    void relativeEntriesResolveAgainstThePlaylist();
    void entriesStayInTheChosenFolder_data();
    void entriesStayInTheChosenFolder();
    void playlistEncodingsAndLineEnds_data();
    void playlistEncodingsAndLineEnds();
    void entriesNamingNoUsablePath_data();
    void entriesNamingNoUsablePath();
    void closingMidRunEndsTheProgram();
};

void TestRunDriver::eachActionOnThreeSongs_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<bool>("withDest");
    QTest::addColumn<QStringList>("filesBefore"); // beside the three songs and the playlist
    QTest::addColumn<int>("answer");              // to the delete warning; 0: none is asked
    QTest::addColumn<QString>("log");             // between the header and the closing line
    QTest::addColumn<double>("totalBytes");
    QTest::addColumn<QStringList>("filesAfter");

    const QString song1 = QStringLiteral("01 - Intro.mp3: 4000000 × 1");
    const QString song2 = QStringLiteral("02 - Song.mp3: 4000000 × 2");
    const QString song3 = QStringLiteral("03 - Outro.mp3: 4345678 × 3");
    const QString playlist = QStringLiteral("music/Best.m3u: playlist");
    const QString allThree = QStringLiteral("\r\n1)   01 - Intro.mp3\r\n2)   02 - Song.mp3"
                                            "\r\n3)   03 - Outro.mp3");
    const auto in = [](const char* folder, const QStringList& files) {
        QStringList named;
        for (const QString& file : files)
            named << QLatin1String(folder) + u'/' + file;
        return named;
    };

    // The second song is in the destination already: it stays as it is, and the log says so.
    QTest::newRow("copy") << ActionMode::Copy << true
                          << QStringList{"dest/02 - Song.mp3: already here"} << 0
                          << QStringLiteral("\r\n1)   01 - Intro.mp3\r\n2) Error # 1044 - ") +
                                 kGeneric +
                                 QStringLiteral(" - 02 - Song.mp3\r\n3)   03 - Outro.mp3"
                                                "\r\n\r\nКопирование файлов завершено.")
                          << 0.0
                          << in("music", {song1, song2, song3}) + QStringList{playlist} +
                                 in("dest", {song1, "02 - Song.mp3: already here", song3});
    QTest::newRow("size") << ActionMode::FileSize << false << QStringList() << 0
                          << allThree + QStringLiteral("\r\n\r\nОбщий размер файлов - 11 Мегабайт")
                          << 12345678.0
                          << in("music", {song1, song2, song3}) + QStringList{playlist};
    QTest::newRow("move") << ActionMode::Move << true << QStringList() << 0
                          << allThree + QStringLiteral("\r\n\r\nПеремещение файлов завершено.")
                          << 0.0 << QStringList{playlist} + in("dest", {song1, song2, song3});
    // A file the playlist does not list stays, and so does the playlist itself.
    QTest::newRow("delete answered Yes")
        << ActionMode::Delete << false << QStringList{"music/keep.mp3: not listed"}
        << platform::kIdYes << allThree + QStringLiteral("\r\n\r\nУдаление файлов завершено.")
        << 0.0 << QStringList{playlist, "music/keep.mp3: not listed"};
}

void TestRunDriver::eachActionOnThreeSongs() {
    QFETCH(ActionMode, action);
    QFETCH(bool, withDest);
    QFETCH(QStringList, filesBefore);
    QFETCH(int, answer);
    QFETCH(QString, log);
    QFETCH(double, totalBytes);
    QFETCH(QStringList, filesAfter);
    RunFixture f;
    writeBestSongs(f);
    writeFiles(f, filesBefore);
    f.prepare(action, f.playlist("Best.m3u", bestPlaylist(f)), withDest);
    if (answer)
        f.doubles.messageBox.answerNext(answer);
    form1().Command3_Click();

    QCOMPARE(f.doubles.messageBox.shown.size(), answer ? 1 : 0);
    if (answer) {
        const testing::ShownMessage& shown = f.doubles.messageBox.shown.first();
        QCOMPARE(shown.prompt,
                 QStringLiteral("Данная операция физически удалит указанные файлы с диска "
                                "!\r\nЭта операция необратима! Вы хотите продолжить?"));
        QCOMPARE(shown.style, 52);
        QCOMPARE(shown.title, QStringLiteral("Удаление файлов из playlist"));
    }
    QCOMPARE(form1().Text5.text(), header(3) + log + closing("Best.m3u"));
    QCOMPARE(General::TotalBytes, totalBytes);
    QCOMPARE(filesOf(f).join(u'\n'), filesAfter.join(u'\n'));
    QCOMPARE(form1().EntryIndex, 3);
}

void TestRunDriver::abortedCopy() {
    RunFixture f;
    writeBestSongs(f);
    f.prepare(ActionMode::Copy, f.playlist("Best.m3u", bestPlaylist(f)));
    atProcessedEntry(2, [] { form1().Command5.click(); });
    form1().Command3_Click();

    QCOMPARE(form1().Text5.text(),
             header(3) + QStringLiteral("\r\n1)   01 - Intro.mp3\r\n2)   02 - Song.mp3"
                                        "\r\n\r\nКопирование файлов завершено."
                                        "\r\n14:03:05  Прервано пользователем ..."));
    QCOMPARE(f.destEntries(), (QStringList{"01 - Intro.mp3", "02 - Song.mp3"}));
    QCOMPARE(form1().AbortRequested, qint16(-1));
    QVERIFY(form1().Command3.visible());
    QVERIFY(!form1().Command5.visible());
}

void TestRunDriver::abortDuringCountingAnimation() {
    RunFixture f;
    writeBestSongs(f);
    f.prepare(ActionMode::Copy, f.playlist("Best.m3u", bestPlaylist(f)));
    platform::setPumpObserver([] {
        Form1& form = form1();
        if (!form.Text1.visible() && form.Text2.visible() && form.EntryIndex == 2)
            form.Command5_Click();
    });
    form1().Command3_Click();
    QCOMPARE(form1().Text5.text(),
             header(3) + QStringLiteral("\r\n\r\nКопирование файлов завершено."
                                        "\r\n14:03:05  Прервано пользователем ..."));
    QCOMPARE(form1().EntryIndex, 0);
    QCOMPARE(f.destEntries(), QStringList());
}

void TestRunDriver::deleteAnsweredNo() {
    RunFixture f;
    writeBestSongs(f);
    f.prepare(ActionMode::Delete, f.playlist("Best.m3u", bestPlaylist(f)), false);
    f.doubles.messageBox.answerNext(platform::kIdNo);
    form1().Command3_Click();

    QCOMPARE(form1().Text5.text(), header(3));
    for (const char* name : {"01 - Intro.mp3", "02 - Song.mp3", "03 - Outro.mp3"})
        QVERIFY(QFileInfo::exists(f.music(name)));
    QVERIFY(form1().Command3.visible());
    QVERIFY(form1().Command4.enabled());
    QVERIFY(!form1().Command5.visible());
    QVERIFY(form1().Text1.visible());
    QVERIFY(form1().Text2.visible());
    QCOMPARE(form1().mousePointer(), 0);
    QVERIFY(!form1().runInProgress());
}

void TestRunDriver::playlistsWithoutEntries_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("only comments") << QByteArray("#EXTM3U\r\n#EXTINF:1,x\r\n#\r\n");
}

void TestRunDriver::playlistsWithoutEntries() {
    QFETCH(QByteArray, bytes);
    RunFixture f;
    f.prepare(ActionMode::Copy, f.playlist("empty.m3u", bytes));
    form1().Command3_Click();
    QCOMPARE(form1().Text5.text(), header(0) +
                                       QStringLiteral("\r\n\r\nКопирование файлов завершено.") +
                                       closing("empty.m3u"));
    QCOMPARE(form1().EntryCount, 0);
}

void TestRunDriver::emptyLineAmongEntries() {
    RunFixture f;
    writeFile(f.music("a.mp3"), "a");
    const QByteArray list =
        (f.music("a.mp3") + QStringLiteral("\r\n\r\n #not a comment\r\n")).toUtf8();
    f.prepare(ActionMode::Copy, f.playlist("gaps.m3u", list));
    form1().Command3_Click();
    QCOMPARE(form1().Text5.text(),
             header(3) + QStringLiteral("\r\n1)   a.mp3\r\n2) Error # 1044 - ") + kGeneric +
                 QStringLiteral(" - \r\n3) Error # 1044 - ") + kGeneric +
                 QStringLiteral(" -  #not a comment\r\n\r\nКопирование файлов завершено.") +
                 closing("gaps.m3u"));
}

void TestRunDriver::sameNameFromTwoFolders() {
    RunFixture f;
    QDir(f.music(QString())).mkdir("other");
    writeFile(f.music("a.mp3"), "first");
    writeFile(f.music("other/a.mp3"), "second");
    const QByteArray list = (f.music("a.mp3") + "\n" + f.music("other/a.mp3") + "\n").toUtf8();
    f.prepare(ActionMode::Copy, f.playlist("twins.m3u", list));
    form1().Command3_Click();
    QVERIFY(form1().Text5.text().contains(QStringLiteral("\r\n1)   a.mp3\r\n2) Error # 1044 - ")));
    QCOMPARE(readFile(f.dest("a.mp3")), QByteArray("first"));
}

void TestRunDriver::unreadablePlaylist() {
    RunFixture f;
    f.prepare(ActionMode::Copy, f.music("missing.m3u"));
    form1().Command3_Click();
    QCOMPARE(form1().Text5.text(), QStringLiteral("Подсчет количества MP3 файлов ... "
                                                  "\r\nError # 53 - Файл не найден - missing.m3u"));
    QVERIFY(form1().Command3.visible());
    QVERIFY(form1().Command4.enabled());
    QVERIFY(!form1().runInProgress());
}

void TestRunDriver::validation_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<bool>("withPlaylist");
    QTest::addColumn<bool>("withDest");
    QTest::newRow("no playlist, copy") << ActionMode::Copy << false << true;
    QTest::newRow("no playlist, size") << ActionMode::FileSize << false << true;
    QTest::newRow("no destination, copy") << ActionMode::Copy << true << false;
    QTest::newRow("no destination, move") << ActionMode::Move << true << false;
}

void TestRunDriver::validation() {
    QFETCH(ActionMode, action);
    QFETCH(bool, withPlaylist);
    QFETCH(bool, withDest);
    RunFixture f;
    writeBestSongs(f);
    const QString list = f.playlist("Best.m3u", bestPlaylist(f));
    f.prepare(action, withPlaylist ? list : QString(), withDest);
    Form1& form = form1();
    const float height = form.height(), top = form.top();
    form.Command3_Click();

    QCOMPARE(f.doubles.messageBox.shown.size(), 1);
    QCOMPARE(f.doubles.messageBox.shown.first().prompt,
             QStringLiteral("Проверьте правильность выбора файлов"));
    QCOMPARE(f.doubles.messageBox.shown.first().style, 48);
    QCOMPARE(f.doubles.messageBox.shown.first().title, QStringLiteral("Songshift"));
    QCOMPARE(form.height(), height);
    QCOMPARE(form.top(), top);
    QCOMPARE(form.Text5.text(), QString());
    QVERIFY(form.Command3.visible());
    QCOMPARE(f.destEntries(), QStringList());
}

void TestRunDriver::sizeAndDeleteNeedNoDestination_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<int>("messages"); // the delete warning only
    QTest::newRow("size") << ActionMode::FileSize << 0;
    QTest::newRow("delete") << ActionMode::Delete << 1;
}

void TestRunDriver::sizeAndDeleteNeedNoDestination() {
    QFETCH(ActionMode, action);
    QFETCH(int, messages);
    RunFixture f;
    writeFile(f.music("a.mp3"), "abc");
    f.prepare(action, f.playlist("one.m3u", f.music("a.mp3").toUtf8()), false);
    form1().Command3_Click();
    QVERIFY(form1().Text5.text().endsWith(closing("one.m3u")));
    QCOMPARE(f.doubles.messageBox.shown.size(), messages);
}

void TestRunDriver::growthAndControlStates() {
    RunFixture f;
    writeBestSongs(f);
    f.prepare(ActionMode::Copy, f.playlist("Best.m3u", bestPlaylist(f)));
    Form1& form = form1();
    QCOMPARE(form.height(), 2805.f);
    const float restTop = form.top();

    int growthSteps = 0;
    QStringList runningStates;
    platform::setPumpObserver([&] {
        if (form.Command3.visible()) {
            ++growthSteps;
            return;
        }
        runningStates << QStringLiteral("exit %1 abort %2 pointer %3 fields %4%5 bar %6")
                             .arg(int(form.Command4.enabled()))
                             .arg(int(form.Command5.visible()))
                             .arg(form.mousePointer())
                             .arg(int(form.Text1.visible()))
                             .arg(int(form.Text2.visible()))
                             .arg(double(form.Frame2.top()));
    });
    form.Command3_Click();
    platform::setPumpObserver({});

    QCOMPARE(growthSteps, 190);
    QCOMPARE(form.height(), 6605.f);
    QCOMPARE(form.Text5.height(), 285.f + 2850.f);
    QCOMPARE(form.Frame2.top(), 1750.f + 3800.f);
    QCOMPARE(form.top(), restTop - 1900.f);
    // Counting animation (3 steps, playlist field hidden), then 6 lines of the processing pass.
    const QString counting = QStringLiteral("exit 0 abort 1 pointer 11 fields 01 bar 5550");
    const QString processing = QStringLiteral("exit 0 abort 1 pointer 11 fields 00 bar 5550");
    QCOMPARE(runningStates, QStringList()
                                << counting << counting << counting << processing << processing
                                << processing << processing << processing << processing);
    QVERIFY(form.Command3.visible());
    QVERIFY(form.Command4.enabled());
    QVERIFY(!form.Command5.visible());
    QCOMPARE(form.mousePointer(), 0);
    QVERIFY(form.Text1.visible());
    QVERIFY(form.Text2.visible());
    QCOMPARE(form.Text5.selLength(), int(form.Text5.text().size()));
}

void TestRunDriver::secondRunDoesNotGrowAndReplacesLog() {
    RunFixture f;
    writeBestSongs(f);
    f.prepare(ActionMode::FileSize, f.playlist("Best.m3u", bestPlaylist(f)), false);
    Form1& form = form1();
    form.Command3_Click();
    const QString first = form.Text5.text();
    const float top = form.top();
    form.Command3_Click();
    QCOMPARE(form.height(), 6605.f);
    QCOMPARE(form.top(), top);
    QCOMPARE(form.Text5.text(), first);
}

void TestRunDriver::runButtonDuringGrowthStartsNoSecondRun() {
    RunFixture f;
    writeBestSongs(f);
    f.prepare(ActionMode::FileSize, f.playlist("Best.m3u", bestPlaylist(f)), false);
    Form1& form = form1();
    int growthSteps = 0;
    platform::setPumpObserver([&] {
        if (form.Command3.visible() && ++growthSteps == 10)
            form.Command3.click();
    });
    form.Command3_Click();
    QCOMPARE(growthSteps, 190);
    QCOMPARE(form.Text5.text().count(QStringLiteral("Подсчет количества")), 1);
    QCOMPARE(General::TotalBytes, 12345678.0);
}

void TestRunDriver::relativeEntriesResolveAgainstThePlaylist() {
    RunFixture f;
    QDir(f.music(QString())).mkdir("sub");
    writeFile(f.music("sub/b.mp3"), "b");
    writeFile(f.music("a.mp3"), "a");
    // The working folder holds files of the same names, which must stay untouched.
    QTemporaryDir elsewhere;
    writeFile(elsewhere.filePath("a.mp3"), "decoy");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    const QByteArray entries =
        "a.mp3\r\n" + QDir::toNativeSeparators("sub/b.mp3").toUtf8() + "\r\n";
    f.prepare(ActionMode::Delete, f.playlist("rel.m3u", entries), false);
    form1().Command3_Click();
    QDir::setCurrent(previous);
    QVERIFY(form1().Text5.text().contains(QStringLiteral("\r\n1)   a.mp3\r\n2)   b.mp3")));
    QVERIFY(!QFileInfo::exists(f.music("a.mp3")));
    QVERIFY(!QFileInfo::exists(f.music("sub/b.mp3")));
    QCOMPARE(readFile(elsewhere.filePath("a.mp3")), QByteArray("decoy"));
}

void TestRunDriver::entriesStayInTheChosenFolder_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("works");
    for (const ActionMode action : {ActionMode::Copy, ActionMode::Move}) {
        const char* const name = action == ActionMode::Copy ? "copy" : "move";
        const auto row = [&](const char* what, const char* entry, bool works) {
            QTest::addRow("%s %s", name, what) << action << QString::fromUtf8(entry) << works;
        };
        row("up and back", "../music/plain.mp3", true);
        row("down, up twice and back", "sub/../../music/plain.mp3", true);
        row("this folder", "./plain.mp3", true);
        row("named .", ".", false);
        row("named ..", "..", false);
        row("named .. below", "sub/..", false);
        row("named . elsewhere", "../music/.", false);
    }
}

// Whatever the entry's path, a copy or move gets the name after its last separator in the chosen
// folder, or fails with nothing done.
void TestRunDriver::entriesStayInTheChosenFolder() {
    QFETCH(ActionMode, action);
    QFETCH(QString, entry);
    QFETCH(bool, works);
    RunFixture f;
    QVERIFY(QDir(f.music(QString())).mkdir(QStringLiteral("sub")));
    QVERIFY(writeFile(f.music(QStringLiteral("plain.mp3")), "plain"));
    f.prepare(action, f.playlist(QStringLiteral("list.m3u"), entry.toUtf8() + "\r\n"));
    form1().Command3_Click();

    QVERIFY2(form1().Text5.text().contains(works ? QStringLiteral("\r\n1)   plain.mp3\r\n")
                                                 : QStringLiteral("\r\n1) Error # 1044 - ")),
             qPrintable(form1().Text5.text()));
    const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
    QCOMPARE(QDir(f.root.path()).entryList(all, QDir::Name),
             (QStringList{QStringLiteral("dest"), QStringLiteral("music")}));
    QCOMPARE(f.destEntries(), works ? QStringList{QStringLiteral("plain.mp3")} : QStringList());
    QStringList music{QStringLiteral("list.m3u"), QStringLiteral("plain.mp3"),
                      QStringLiteral("sub")};
    if (works && action == ActionMode::Move)
        music.removeAll(QStringLiteral("plain.mp3"));
    QCOMPARE(QDir(f.music(QString())).entryList(all, QDir::Name), music);
    QCOMPARE(QDir(f.music(QStringLiteral("sub"))).entryList(all), QStringList());
}

void TestRunDriver::playlistEncodingsAndLineEnds_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expectedName");
    const QByteArray cyrillic1251("\xcf\xe5\xf1\xed\xff.mp3"); // "Песня.mp3"
    QTest::newRow("byte-order mark")
        << QByteArray("\xef\xbb\xbf#EXTM3U\r\nПесня.mp3\r\n") << QStringLiteral("Песня.mp3");
    QTest::newRow("LF only") << QByteArray("#EXTM3U\nПесня.mp3\n") << QStringLiteral("Песня.mp3");
    QTest::newRow("lone CR") << QByteArray("#EXTM3U\rПесня.mp3\r") << QStringLiteral("Песня.mp3");
    QTest::newRow("Windows-1251") << QByteArray("#EXTM3U\r\n") + cyrillic1251 + "\r\n"
                                  << QStringLiteral("Песня.mp3");
    // As Notepad saves "Unicode" and "Unicode big endian".
    const QString text = QStringLiteral("#EXTM3U\r\nПесня.mp3\r\n");
    QByteArray little("\xff\xfe", 2);
    QByteArray big("\xfe\xff", 2);
    for (const QChar c : text) {
        little += char(c.unicode() & 0xFF);
        little += char(c.unicode() >> 8);
        big += char(c.unicode() >> 8);
        big += char(c.unicode() & 0xFF);
    }
    QTest::newRow("UTF-16, little-endian") << little << QStringLiteral("Песня.mp3");
    QTest::newRow("UTF-16, big-endian") << big << QStringLiteral("Песня.mp3");
}

void TestRunDriver::playlistEncodingsAndLineEnds() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expectedName);
    RunFixture f;
    writeFile(f.music(expectedName), "song");
    f.prepare(ActionMode::Copy, f.playlist("list.m3u", bytes));
    form1().Command3_Click();
    QCOMPARE(form1().Text5.text(), header(1) + QStringLiteral("\r\n1)   ") + expectedName +
                                       QStringLiteral("\r\n\r\nКопирование файлов завершено.") +
                                       closing("list.m3u"));
    QCOMPARE(readFile(f.dest(expectedName)), QByteArray("song"));
}

void TestRunDriver::entriesNamingNoUsablePath_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::newRow("size") << ActionMode::FileSize;
    QTest::newRow("copy") << ActionMode::Copy;
    QTest::newRow("move") << ActionMode::Move;
    QTest::newRow("delete") << ActionMode::Delete;
}

// On both systems: a decoded line break or another control character, and a line longer than
// any path, fail before anything is read or written, each as one log line.
void TestRunDriver::entriesNamingNoUsablePath() {
    QFETCH(ActionMode, action);
    RunFixture f;
    writeFile(f.music("ok.mp3"), "ok");
    const QString url = QUrl::fromLocalFile(f.music("new")).toString(QUrl::FullyEncoded);
    const QByteArray entries = url.toUtf8() + "%0Aline.mp3\r\n" + url.toUtf8() +
                               "%0D.mp3\r\ntab\tname.mp3\r\n" + QByteArray(1024 * 1024, 'x') +
                               "/song.mp3\r\nok.mp3\r\n";
    f.prepare(action, f.playlist("list.m3u", entries));
    form1().Command3_Click();
    const bool copies = General::NeedsDestination(action);
    const QString failure = copies ? QStringLiteral(") Error # 1044 - ") + kGeneric
                                   : QStringLiteral(") Error # 52 - Неверное имя или номер файла");
    QString expected = header(5);
    const QStringList names{"new%0Aline.mp3", "new%0D.mp3", "tab\tname.mp3", "song.mp3"};
    for (int i = 0; i < names.size(); ++i)
        expected +=
            QStringLiteral("\r\n%1").arg(i + 1) + failure + QStringLiteral(" - ") + names.at(i);
    expected += QStringLiteral("\r\n5)   ok.mp3");
    QVERIFY2(form1().Text5.text().startsWith(expected), qPrintable(form1().Text5.text()));
    QVERIFY(form1().Text5.text().endsWith(closing("list.m3u")));
    QCOMPARE(f.destEntries(), copies ? QStringList{"ok.mp3"} : QStringList{});
}

void TestRunDriver::closingMidRunEndsTheProgram() {
    RunFixture f;
    QByteArray list;
    for (int i = 1; i <= 5; ++i) {
        const QString name = QStringLiteral("%1.mp3").arg(i);
        writeFile(f.music(name), name.toUtf8());
        list += f.music(name).toUtf8() + "\n";
    }
    const QString playlist = f.playlist("five.m3u", list);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/songshift_runchild"),
                {playlist, f.dest(), QStringLiteral("2")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(f.destEntries(), (QStringList{"1.mp3", "2.mp3"}));
}

void TestRunDriver::doubleClickInTheSharedPlace_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("withinTheInterval");
    QTest::addColumn<QString>("firstEntry");
    QTest::addColumn<QString>("lastLine");
    const QString copied = QStringLiteral("1)   a.mp3");
    const QString notCopiedAgain = QStringLiteral("1) Error # 1044 - ") + kGeneric + " - a.mp3";
    const QString finished = QStringLiteral("14:03:05  Обработка плейлиста  list.m3u  закончена.");
    const QString aborted = QStringLiteral("14:03:05  Прервано пользователем ...");
    QTest::newRow("run, then abort at once") << "run" << true << copied << finished;
    QTest::newRow("run, then abort later") << "run" << false << copied << aborted;
    QTest::newRow("abort, then run at once") << "abort" << true << copied << aborted;
    QTest::newRow("abort, then run later") << "abort" << false << notCopiedAgain << finished;
    QTest::newRow("run, short run over, second click of the double click on the run button")
        << "short run" << true << copied << finished;
    QTest::newRow("run, short run over, a second click later")
        << "short run" << false << notCopiedAgain << finished;
}

// The run and abort buttons stand in one place: the second click of a double click lands on the
// button that the first click has just brought there, or on the run button again when the first
// click's run was over before it. A second run would find every song copied already.
void TestRunDriver::doubleClickInTheSharedPlace() {
    QFETCH(QString, first);
    QFETCH(bool, withinTheInterval);
    QFETCH(QString, firstEntry);
    QFETCH(QString, lastLine);
    RunFixture f;
    for (const char* song : {"a.mp3", "b.mp3", "c.mp3"})
        writeFile(f.music(QString::fromLatin1(song)), song);
    const QString list = f.playlist("list.m3u", "a.mp3\r\nb.mp3\r\nc.mp3\r\n");
    f.prepare(ActionMode::Copy, list);
    Form1& form = form1();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(form.widget()));
    // Grown, as after a first run: the place stays where the pointer is.
    while (form.height() < 6600)
        PanelAnimation::step(form, PanelAnimation::kGrowthStep);
    const auto interval = static_cast<quint64>(platform::doubleClickIntervalMs());
    const quint64 gap = withinTheInterval ? interval / 2 : interval + 1;
    // Each row's clicks long after the last row's, so that no row's first click pairs with them.
    static quint64 firstClick = 1000000;
    firstClick += 100000;
    if (first == QLatin1String("run")) {
        atProcessedEntry(1, [&] { clickWithTheMouse(form.Command5, firstClick + gap); });
        clickWithTheMouse(form.Command3, firstClick);
    } else if (first == QLatin1String("abort")) {
        atProcessedEntry(1, [&] { clickWithTheMouse(form.Command5, firstClick); });
        form.Command3.click();
        QVERIFY(form.Text5.text().endsWith(QStringLiteral("Прервано пользователем ...")));
        clickWithTheMouse(form.Command3, firstClick + gap);
    } else {
        clickWithTheMouse(form.Command3, firstClick);
        QVERIFY(!form.runInProgress());
        QVERIFY(form.Text5.text().endsWith(QStringLiteral("закончена.")));
        clickWithTheMouse(form.Command3, firstClick + gap);
    }
    const QStringList lines = form.Text5.text().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.value(3), firstEntry);
    QCOMPARE(lines.last(), lastLine);
    QVERIFY(!form.runInProgress());
    form.hide();
}

void TestRunDriver::pressesInARowOnTheRunButton_data() {
    // Each press after the first, from the one before: within the double-click interval
    // (three fifths of it, so that the third press of a row is past the interval from the first)
    // or past it; and how far to the right of the first press it lands.
    QTest::addColumn<QStringList>("gaps");
    QTest::addColumn<QList<int>>("rightOfTheFirst");
    QTest::addColumn<int>("lastRunBy");
    const QString in = QStringLiteral("within"), out = QStringLiteral("past");
    const int far = QGuiApplication::styleHints()->mouseDoubleClickDistance() + 1;
    QTest::newRow("double click") << QStringList{in} << QList<int>{0, 0} << 1;
    QTest::newRow("triple click") << QStringList{in, in} << QList<int>{0, 0, 0} << 1;
    QTest::newRow("quadruple click") << QStringList{in, in, in} << QList<int>{0, 0, 0, 0} << 1;
    QTest::newRow("triple click, the third press late")
        << QStringList{in, out} << QList<int>{0, 0, 0} << 3;
    QTest::newRow("two double clicks") << QStringList{in, out, in} << QList<int>{0, 0, 0, 0} << 3;
    QTest::newRow("two clicks apart in time") << QStringList{out} << QList<int>{0, 0} << 2;
    QTest::newRow("two clicks apart in place") << QStringList{in} << QList<int>{0, far} << 2;
    QTest::newRow("triple click, the last press away from the second")
        << QStringList{in, in} << QList<int>{0, 0, far} << 3;
}

// Every click starts a copy over before the next press: a press that repeats the last one in the
// run button's place starts none, however many come in a row. The clock tells which press
// started the run whose log shows.
void TestRunDriver::pressesInARowOnTheRunButton() {
    QFETCH(QStringList, gaps);
    QFETCH(QList<int>, rightOfTheFirst);
    QFETCH(int, lastRunBy);
    RunFixture f;
    writeFile(f.music(QStringLiteral("a.mp3")), "a");
    f.prepare(ActionMode::Copy, f.playlist("list.m3u", "a.mp3\r\n"));
    Form1& form = form1();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(form.widget()));
    while (form.height() < 6600)
        PanelAnimation::step(form, PanelAnimation::kGrowthStep);
    const quint64 interval = quint64(platform::doubleClickIntervalMs());
    static quint64 at = 5000000;
    at += 100000;
    for (qsizetype press = 0; press < rightOfTheFirst.size(); ++press) {
        if (press > 0)
            at += gaps.at(press - 1) == QLatin1String("within") ? interval * 3 / 5 : interval + 1;
        f.doubles.clock.time = QStringLiteral("0%1:00:00").arg(press + 1);
        clickWithTheMouse(form.Command3, at, rightOfTheFirst.at(press));
        QVERIFY(!form.runInProgress());
    }
    const QStringList lines = form.Text5.text().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.last(),
             QStringLiteral("0%1:00:00  Обработка плейлиста  list.m3u  закончена.").arg(lastRunBy));
    QCOMPARE(lines.value(3), lastRunBy == 1 ? QStringLiteral("1)   a.mp3")
                                            : QStringLiteral("1) Error # 1044 - ") + kGeneric +
                                                  QStringLiteral(" - a.mp3"));
    form.hide();
}

// Started with Space, the run leaves the focus on the abort button in its place: a second Space
// aborts, and the focus is back on the run button at idle.
void TestRunDriver::spaceSpaceAbortsTheRun() {
    RunFixture f;
    QVERIFY(readyForTheKeyboard(f, "a.mp3\r\nb.mp3\r\nc.mp3\r\n"));
    Form1& form = form1();
    QString focusDuringTheRun;
    atProcessedEntry(1, [&] {
        QWidget* focused = QApplication::focusWidget();
        focusDuringTheRun = focused ? focused->objectName() : QString();
        QTest::keyClick(focused, Qt::Key_Space);
    });
    QTest::keyClick(form.Command3.widget(), Qt::Key_Space);
    QCOMPARE(focusDuringTheRun, QStringLiteral("Command5"));
    QCOMPARE(form.Text5.text().section(QStringLiteral("\r\n"), -1),
             QStringLiteral("14:03:05  Прервано пользователем ..."));
    QCOMPARE(form.EntryIndex, 1);
    QVERIFY(f.doubles.popupMenu.shown.isEmpty());
    QCOMPARE(QApplication::focusWidget(), form.Command3.widget());
    form.hide();
}

namespace {
// Names the widgets that take the keyboard's focus, in order.
class FocusRecorder final : public QObject {
public:
    QStringList taken;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType())
            taken << watched->objectName();
        return false;
    }
};
} // namespace

// The focus goes from the run button to the abort button in its place, and back, each in one move:
// a screen reader speaks every control that takes it on the way.
void TestRunDriver::focusMovesOnceAtEachEndOfARun() {
    RunFixture f;
    QVERIFY(readyForTheKeyboard(f, "a.mp3\r\nb.mp3\r\n"));
    Form1& form = form1();
    FocusRecorder recorder;
    QStringList atTheStart;
    atProcessedEntry(1, [&] { atTheStart = recorder.taken; });
    qApp->installEventFilter(&recorder);
    QTest::keyClick(form.Command3.widget(), Qt::Key_Space);
    qApp->removeEventFilter(&recorder);
    QCOMPARE(atTheStart.join(u" "), QStringLiteral("Command5"));
    QCOMPARE(recorder.taken.join(u" "), QStringLiteral("Command5 Command3"));
    form.hide();
}

QTEST_MAIN(TestRunDriver)
#include "test_rundriver.moc"
