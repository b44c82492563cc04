#include "app/form1.h"
#include "dialogs/dialogbrowse.h"
#include "dialogs/dialogopensave.h"
#include "run/general.h"
#include "testdoubles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using General::ActionMode;
using platform::ItemIdList;
using platform::OpenFileName;

Q_DECLARE_METATYPE(General::ActionMode)
Q_DECLARE_METATYPE(std::optional<ItemIdList>)

// A call of the open/save dialog, handed the caller's flags.
using DialogCall = std::function<QString(qint32* flags)>;
Q_DECLARE_METATYPE(DialogCall)

namespace {

const QChar kNul(u'\0');

// A buffer as the reader of a test wants it: the text before the NULs, then how many follow.
// Any other NUL shows as "\0".
QString shown(const QString& buffer) {
    qsizetype end = buffer.size();
    while (end > 0 && buffer.at(end - 1) == kNul)
        --end;
    QString text = buffer.left(end);
    text.replace(kNul, QStringLiteral("\\0"));
    if (end == buffer.size())
        return text;
    return text + QStringLiteral(" + %1 NUL").arg(buffer.size() - end);
}

QString pointer(const void* p) {
    return p ? QStringLiteral("set") : QStringLiteral("0");
}

QString owner(const QWidget* w) {
    return w == form1().widget() ? QStringLiteral("Form1") : pointer(w);
}

// Every field of the record, in its order.
QStringList fieldsOf(const OpenFileName& r) {
    return {QStringLiteral("lStructSize %1").arg(r.lStructSize),
            QStringLiteral("hwndOwner ") + owner(r.hwndOwner),
            QStringLiteral("hInstance %1").arg(r.hInstance),
            QStringLiteral("lpstrFilter ") + shown(r.lpstrFilter),
            QStringLiteral("lpstrCustomFilter ") + shown(r.lpstrCustomFilter),
            QStringLiteral("nMaxCustFilter %1").arg(r.nMaxCustFilter),
            QStringLiteral("nFilterIndex %1").arg(r.nFilterIndex),
            QStringLiteral("lpstrFile ") + shown(r.lpstrFile),
            QStringLiteral("nMaxFile %1").arg(r.nMaxFile),
            QStringLiteral("lpstrFileTitle ") + shown(r.lpstrFileTitle),
            QStringLiteral("nMaxFileTitle %1").arg(r.nMaxFileTitle),
            QStringLiteral("lpstrInitialDir ") + shown(r.lpstrInitialDir),
            QStringLiteral("lpstrTitle ") + shown(r.lpstrTitle),
            QStringLiteral("Flags %1").arg(r.Flags),
            QStringLiteral("nFileOffset %1").arg(r.nFileOffset),
            QStringLiteral("nFileExtension %1").arg(r.nFileExtension),
            QStringLiteral("lpstrDefExt ") + shown(r.lpstrDefExt),
            QStringLiteral("lCustData %1").arg(r.lCustData),
            QStringLiteral("lpfnHook ") + pointer(r.lpfnHook),
            QStringLiteral("lpTemplateName ") + shown(r.lpTemplateName)};
}

QStringList fieldsOf(const platform::BrowseInfo& b) {
    return {QStringLiteral("hwndOwner ") + owner(b.hwndOwner),
            QStringLiteral("pidlRoot ") + pointer(b.pidlRoot),
            QStringLiteral("pszDisplayName ") + pointer(b.pszDisplayName),
            QStringLiteral("lpszTitle ") + b.lpszTitle,
            QStringLiteral("ulFlags %1").arg(b.ulFlags),
            QStringLiteral("lpfn ") + pointer(b.lpfn),
            QStringLiteral("lParam %1").arg(b.lParam),
            QStringLiteral("iImage %1").arg(b.iImage)};
}

const int kMax = platform::kMaxPath;

QString deepPath(int length) {
    QString path = QStringLiteral("/music");
    while (path.size() < length)
        path += QStringLiteral("/folder");
    return path.left(length);
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void init() { m_doubles = std::make_unique<testing::DesktopDoubles>(); }
    void cleanup() { m_doubles.reset(); }

    void addFilter_data();
    void addFilter();
    void trimAtNull_data();
    void trimAtNull();
    void playlistPickerRecord();
    void folderPickerRecord();
    void pickerFillsAndCancelEmpties_data();
    void pickerFillsAndCancelEmpties();
    void showFileDialog_data();
    void showFileDialog();
    void filePathLengths_data();
    void filePathLengths();
    void browseForFolderResults_data();
    void browseForFolderResults();
    void runOpensTheMatchingPicker_data();
    void runOpensTheMatchingPicker();

private:
    testing::FakeFileDialogs& dialogs() { return m_doubles->fileDialogs; }
    std::unique_ptr<testing::DesktopDoubles> m_doubles;
};

void TestDialogs::addFilter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("withPattern");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first pair") << QString() << "M3U Playlist Files (*.m3u)" << true << "*.m3u"
                                << "M3U Playlist Files (*.m3u)\\0*.m3u\\0";
    QTest::newRow("pattern omitted")
        << QString() << "Все файлы" << false << QString() << "Все файлы\\0*.*\\0";
    QTest::newRow("appended to a list") << QStringLiteral("A\0*.a\0") << "B" << true << "*.b"
                                        << "A\\0*.a\\0B\\0*.b\\0";
}

void TestDialogs::addFilter() {
    QFETCH(QString, filter);
    QFETCH(QString, description);
    QFETCH(bool, withPattern);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    const QString result = withPattern ? DialogOpenSave::AddFilter(filter, description, pattern)
                                       : DialogOpenSave::AddFilter(filter, description);
    QCOMPARE(QString(result).replace(kNul, QStringLiteral("\\0")), expected);
}

void TestDialogs::trimAtNull_data() {
    QTest::addColumn<QString>("buffer");
    QTest::addColumn<QString>("expected");
    QTest::newRow("begins with NUL") << QStringLiteral("\0abc") << QString();
    QTest::newRow("no NUL") << QStringLiteral("/music/Best.m3u")
                            << QStringLiteral("/music/Best.m3u");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("path then NULs")
        << QStringLiteral("/a/b.m3u") + QString(20, kNul) << QStringLiteral("/a/b.m3u");
    QTest::newRow("cut at the first NUL") << QStringLiteral("one\0two\0") << QStringLiteral("one");
    QTest::newRow("blanks kept") << QStringLiteral(" x \0 ") << QStringLiteral(" x ");
}

void TestDialogs::trimAtNull() {
    QFETCH(QString, buffer);
    QFETCH(QString, expected);
    QCOMPARE(DialogOpenSave::TrimAtNull(buffer), expected);
}

void TestDialogs::playlistPickerRecord() {
    dialogs().answerFile(QStringLiteral("/music/BEST.M3U"));
    form1().Command1_Click();
    QCOMPARE(form1().Text1.text(), QStringLiteral("/music/BEST.M3U"));
    QCOMPARE(dialogs().fileCalls.size(), 1);
    QVERIFY(dialogs().fileCalls.first().open);
    QCOMPARE(fieldsOf(dialogs().fileCalls.first().record),
             (QStringList{"lStructSize 76",
                          "hwndOwner 0",
                          "hInstance 0",
                          ("lpstrFilter M3U Playlist Files (*.m3u)\\0*.m3u\\0"
                           "M3U8 Playlist Files (*.m3u8)\\0*.m3u8 + 1 NUL"),
                          "lpstrCustomFilter  + 255 NUL",
                          "nMaxCustFilter 255",
                          "nFilterIndex 1",
                          QStringLiteral("lpstrFile  + %1 NUL").arg(kMax),
                          QStringLiteral("nMaxFile %1").arg(kMax),
                          "lpstrFileTitle  + 256 NUL",
                          "nMaxFileTitle 256",
                          "lpstrInitialDir " + QDir::toNativeSeparators(QDir::currentPath()),
                          "lpstrTitle Открыть файл",
                          "Flags 4",
                          "nFileOffset 0",
                          "nFileExtension 0",
                          "lpstrDefExt ",
                          "lCustData 0",
                          "lpfnHook 0",
                          "lpTemplateName "}));
    QCOMPARE(dialogs().folderCalls.size(), 0);
}

void TestDialogs::folderPickerRecord() {
    dialogs().answerFolder(QStringLiteral("/music/dest/"));
    form1().Text2.setText(QStringLiteral("/old/dest"));
    form1().Command2_Click();
    // Exactly as the browser gives it: no separator added or removed.
    QCOMPARE(form1().Text2.text(), QStringLiteral("/music/dest/"));
    QCOMPARE(dialogs().folderCalls.size(), 1);
    QCOMPARE(fieldsOf(dialogs().folderCalls.first()),
             (QStringList{"hwndOwner Form1", "pidlRoot 0", "pszDisplayName 0",
                          "lpszTitle Выберите путь к папке", "ulFlags 1", "lpfn 0", "lParam 0",
                          "iImage 0"}));
    QCOMPARE(dialogs().fileCalls.size(), 0);
}

void TestDialogs::pickerFillsAndCancelEmpties_data() {
    QTest::addColumn<bool>("playlist");
    QTest::newRow("playlist picker") << true;
    QTest::newRow("folder picker") << false;
}

void TestDialogs::pickerFillsAndCancelEmpties() {
    QFETCH(bool, playlist);
    Form1& form = form1();
    platform::TextBox& field = playlist ? form.Text1 : form.Text2;
    const QString path = playlist ? QStringLiteral("/music/Best.m3u") : QStringLiteral("/dest");
    if (playlist)
        dialogs().answerFile(path);
    else
        dialogs().answerFolder(path);
    playlist ? form.Command1.click() : form.Command2.click();
    QCOMPARE(field.text(), path);

    // The next dialog is cancelled.
    playlist ? form.Command1.click() : form.Command2.click();
    QCOMPARE(field.text(), QString());
    QCOMPARE(dialogs().fileCalls.size() + dialogs().folderCalls.size(), 2);
}

void TestDialogs::showFileDialog_data() {
    QTest::addColumn<DialogCall>("call");
    QTest::addColumn<qint32>("flagsBefore");
    QTest::addColumn<QString>("answer");  // a null text cancels
    QTest::addColumn<qint64>("flagsOut"); // what the dialog leaves on confirming; -1: nothing
    QTest::addColumn<QString>("result");
    QTest::addColumn<qint32>("flagsAfter");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QStringList>("record"); // the current folder as <current>

    // The record of a call without arguments; a confirmed dialog's flags would go into Flags.
    const auto defaults = [](qint32 flags) {
        return QStringList{"lStructSize 76",
                           "hwndOwner 0",
                           "hInstance 0",
                           "lpstrFilter ",
                           "lpstrCustomFilter  + 255 NUL",
                           "nMaxCustFilter 255",
                           "nFilterIndex 1",
                           QStringLiteral("lpstrFile  + %1 NUL").arg(kMax),
                           QStringLiteral("nMaxFile %1").arg(kMax),
                           "lpstrFileTitle  + 256 NUL",
                           "nMaxFileTitle 256",
                           "lpstrInitialDir <current>",
                           "lpstrTitle ",
                           QStringLiteral("Flags %1").arg(flags),
                           "nFileOffset 0",
                           "nFileExtension 0",
                           "lpstrDefExt ",
                           "lCustData 0",
                           "lpfnHook 0",
                           "lpTemplateName "};
    };
    const DialogCall withoutArguments = [](qint32*) { return DialogOpenSave::ShowFileDialog(); };

    QTest::newRow("every argument, confirmed")
        << DialogCall([](qint32* flags) {
               return DialogOpenSave::ShowFileDialog(
                   flags, QStringLiteral("/lists"),
                   DialogOpenSave::AddFilter(QString(), "All", "*.*"), 2, QStringLiteral("m3u"),
                   QStringLiteral("start.m3u"), QStringLiteral("Сохранить список"),
                   form1().widget(), false);
           })
        << 0x1004 << QStringLiteral("/lists/new.m3u") << qint64(0x1404)
        << QStringLiteral("/lists/new.m3u") << 0x1404 << false
        << QStringList{"lStructSize 76",
                       "hwndOwner Form1",
                       "hInstance 0",
                       "lpstrFilter All\\0*.* + 1 NUL",
                       "lpstrCustomFilter  + 255 NUL",
                       "nMaxCustFilter 255",
                       "nFilterIndex 2",
                       QStringLiteral("lpstrFile start.m3u + %1 NUL").arg(kMax - 9),
                       QStringLiteral("nMaxFile %1").arg(kMax),
                       "lpstrFileTitle  + 256 NUL",
                       "nMaxFileTitle 256",
                       "lpstrInitialDir /lists",
                       "lpstrTitle Сохранить список",
                       QStringLiteral("Flags %1").arg(0x1004),
                       "nFileOffset 0",
                       "nFileExtension 0",
                       "lpstrDefExt m3u",
                       "lCustData 0",
                       "lpfnHook 0",
                       "lpTemplateName "};
    QTest::newRow("no arguments, cancelled") << withoutArguments << 0 << QString() << qint64(-1)
                                             << QString() << 0 << true << defaults(0);

    // The open and the save dialog get the same record from the same arguments.
    const auto sameArguments = [](bool open) {
        return DialogCall([open](qint32* flags) {
            return DialogOpenSave::ShowFileDialog(
                flags, QStringLiteral("/x"), DialogOpenSave::AddFilter(QString(), "M3U", "*.m3u"),
                1, QString(), QStringLiteral("a.m3u"), QStringLiteral("T"), nullptr, open);
        });
    };
    QStringList sameRecord = defaults(4);
    sameRecord.replace(3, "lpstrFilter M3U\\0*.m3u + 1 NUL");
    sameRecord.replace(7, QStringLiteral("lpstrFile a.m3u + %1 NUL").arg(kMax - 5));
    sameRecord.replace(11, "lpstrInitialDir /x");
    sameRecord.replace(12, "lpstrTitle T");
    QTest::newRow("open") << sameArguments(true) << 4 << QString() << qint64(-1) << QString() << 4
                          << true << sameRecord;
    QTest::newRow("save, the same arguments")
        << sameArguments(false) << 4 << QString() << qint64(-1) << QString() << 4 << false
        << sameRecord;

    QTest::newRow("cancelled, the flags stay")
        << DialogCall([](qint32* flags) { return DialogOpenSave::ShowFileDialog(flags); }) << 4
        << QString() << qint64(0x404) << QString() << 4 << true << defaults(4);
    // Without a Flags argument the dialog's flags go nowhere.
    QTest::newRow("confirmed without a Flags argument")
        << withoutArguments << 4 << QStringLiteral("/a.m3u") << qint64(0x404)
        << QStringLiteral("/a.m3u") << 4 << true << defaults(0);
}

void TestDialogs::showFileDialog() {
    QFETCH(DialogCall, call);
    QFETCH(qint32, flagsBefore);
    QFETCH(QString, answer);
    QFETCH(qint64, flagsOut);
    QFETCH(QString, result);
    QFETCH(qint32, flagsAfter);
    QFETCH(bool, open);
    QFETCH(QStringList, record);
    if (!answer.isNull())
        dialogs().answerFile(answer);
    if (flagsOut >= 0)
        dialogs().flagsOut = quint32(flagsOut);

    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    qint32 flags = flagsBefore;
    const QString returned = call(&flags);
    QDir::setCurrent(previous);

    QCOMPARE(returned, result);
    QCOMPARE(flags, flagsAfter);
    QCOMPARE(dialogs().fileCalls.size(), 1);
    QCOMPARE(dialogs().fileCalls.first().open, open);
    record.replaceInStrings(QStringLiteral("<current>"),
                            QDir::toNativeSeparators(QDir(folder.path()).canonicalPath()));
    QCOMPARE(fieldsOf(dialogs().fileCalls.first().record), record);
}

void TestDialogs::filePathLengths_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("fits");
    QTest::newRow("255 characters") << 255 << true;
    QTest::newRow("300 characters") << 300 << (300 < kMax);
    QTest::newRow("longest path") << kMax - 1 << true;
    QTest::newRow("beyond the longest path") << kMax << false;
}

void TestDialogs::filePathLengths() {
    QFETCH(int, length);
    QFETCH(bool, fits);
    const QString path = deepPath(length);
    QCOMPARE(path.size(), length);
    form1().Text1.setText(QStringLiteral("/previous.m3u"));
    dialogs().answerFile(path);
    form1().Command1_Click();
    QCOMPARE(form1().Text1.text(), fits ? path : QString());

    form1().Text2.setText(QStringLiteral("/previous"));
    dialogs().answerFolder(path);
    form1().Command2_Click();
    QCOMPARE(form1().Text2.text(), fits ? path : QString());
}

void TestDialogs::browseForFolderResults_data() {
    QTest::addColumn<std::optional<ItemIdList>>("item");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cancelled") << std::optional<ItemIdList>() << QString();
    QTest::newRow("item outside the file system")
        << std::optional<ItemIdList>(ItemIdList{QStringLiteral("Network"), false}) << QString();
    QTest::newRow("folder") << std::optional<ItemIdList>(ItemIdList{"/music", true})
                            << QStringLiteral("/music");
    QTest::newRow("root") << std::optional<ItemIdList>(ItemIdList{"/", true})
                          << QStringLiteral("/");
    QTest::newRow("blanks kept") << std::optional<ItemIdList>(ItemIdList{" /my music ", true})
                                 << QStringLiteral(" /my music ");
}

void TestDialogs::browseForFolderResults() {
    QFETCH(std::optional<ItemIdList>, item);
    QFETCH(QString, expected);
    dialogs().answerFolder(item);
    QCOMPARE(DialogBrowse::BrowseForFolder(QStringLiteral("Prompt"), form1().widget()), expected);
    QCOMPARE(dialogs().folderCalls.first().lpszTitle, QStringLiteral("Prompt"));
}

void TestDialogs::runOpensTheMatchingPicker_data() {
    QTest::addColumn<ActionMode>("action");
    QTest::addColumn<bool>("withPlaylist");
    QTest::addColumn<bool>("withDest");
    QTest::addColumn<bool>("pickerAnswers");
    QTest::addColumn<QString>("expected");
    QTest::newRow("copy, no playlist, picked")
        << ActionMode::Copy << false << true << true << "file picker, run";
    QTest::newRow("copy, no playlist, cancelled")
        << ActionMode::Copy << false << true << false << "file picker, warning";
    QTest::newRow("copy, neither field: one picker per press")
        << ActionMode::Copy << false << false << true << "file picker, warning";
    QTest::newRow("size, no playlist, picked")
        << ActionMode::FileSize << false << false << true << "file picker, run";
    QTest::newRow("copy, no destination, picked")
        << ActionMode::Copy << true << false << true << "folder picker, run";
    QTest::newRow("move, no destination, cancelled")
        << ActionMode::Move << true << false << false << "folder picker, warning";
    QTest::newRow("move, no destination, picked")
        << ActionMode::Move << true << false << true << "folder picker, run";
    QTest::newRow("size, no destination")
        << ActionMode::FileSize << true << false << true << "no picker, run";
    QTest::newRow("delete, no destination")
        << ActionMode::Delete << true << false << true << "no picker, run";
    QTest::newRow("copy, both fields")
        << ActionMode::Copy << true << true << true << "no picker, run";
}

void TestDialogs::runOpensTheMatchingPicker() {
    QFETCH(ActionMode, action);
    QFETCH(bool, withPlaylist);
    QFETCH(bool, withDest);
    QFETCH(bool, pickerAnswers);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QDir(root.path()).mkdir(QStringLiteral("dest"));
    const QString song = root.filePath(QStringLiteral("a.mp3"));
    testing::writeFile(song, "song");
    const QString playlist = root.filePath(QStringLiteral("list.m3u"));
    testing::writeFile(playlist, song.toUtf8() + "\r\n");
    const QString dest = root.filePath(QStringLiteral("dest"));

    Form1& form = form1();
    General::CurrentAction = action;
    form.Command3.setEnabled(true);
    form.Text1.setText(withPlaylist ? playlist : QString());
    form.Text2.setText(withDest ? dest : QString());
    dialogs().answerFile(pickerAnswers ? std::optional<QString>(playlist) : std::nullopt);
    dialogs().answerFolder(pickerAnswers ? std::optional<ItemIdList>(ItemIdList{dest, true})
                                         : std::nullopt);
    form.Command3_Click();

    const QString picker = !dialogs().fileCalls.isEmpty()     ? QStringLiteral("file picker")
                           : !dialogs().folderCalls.isEmpty() ? QStringLiteral("folder picker")
                                                              : QStringLiteral("no picker");
    const bool ran = form.Text5.text().endsWith(QStringLiteral("list.m3u  закончена."));
    const bool warned = !m_doubles->messageBox.shown.isEmpty() &&
                        m_doubles->messageBox.shown.first().prompt ==
                            QStringLiteral("Проверьте правильность выбора файлов");
    QCOMPARE(picker + (ran && !warned   ? QStringLiteral(", run")
                       : warned && !ran ? QStringLiteral(", warning")
                                        : QStringLiteral(", neither")),
             expected);
    QCOMPARE(dialogs().fileCalls.size() + dialogs().folderCalls.size(),
             picker == QStringLiteral("no picker") ? 0 : 1);
}

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
