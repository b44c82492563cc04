#include "app/form1.h"
#include "platform/filedialogs.h"
#include "testdoubles.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using platform::OpenFileName;

namespace {

// The record the playlist picker hands over, caught by the double.
OpenFileName playlistRecord(testing::DesktopDoubles& doubles) {
    form1().Command1_Click();
    return doubles.fileDialogs.fileCalls.last().record;
}

// Acts on the modal file dialog as soon as the real dialog's event loop runs.
void onDialog(std::function<void(QFileDialog&)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        for (QWidget* window : QApplication::topLevelWidgets())
            if (!dialog && window->isVisible())
                dialog = qobject_cast<QFileDialog*>(window);
        QVERIFY(dialog);
        act(*dialog);
    });
}

QStringList comboTexts(const QFileDialog& dialog) {
    QStringList texts;
    const auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    for (int i = 0; combo && i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// The names the dialog's list shows.
QStringList listed(const QFileDialog& dialog) {
    const auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    names.sort();
    return names;
}

// The folder is read in another thread and filtered as the model sorts; this waits on the
// model's signals until the list shows the expected names, with a guard against waiting forever.
QStringList listingOnceShown(const QFileDialog& dialog, const QStringList& expected) {
    const QAbstractItemModel* model =
        dialog.findChild<QListView*>(QStringLiteral("listView"))->model();
    QEventLoop loop;
    bool guardFired = false;
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        QObject::connect(model, signal, &loop, &QEventLoop::quit);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        guardFired = true;
        loop.quit();
    });
    guard.start(20000);
    while (listed(dialog) != expected && !guardFired)
        loop.exec();
    return listed(dialog);
}

} // namespace

class TestQtFileDialogs : public QObject {
    Q_OBJECT
private slots:
    void init() { m_doubles = std::make_unique<testing::DesktopDoubles>(); }
    void cleanup() { m_doubles.reset(); }

    void nameFilters_data();
    void nameFilters();
    void openDialogFromThePlaylistRecord();
    void patternsIgnoreCase();
    void openChoosesAndCancels();
    void saveAddsTheDefaultExtension();
    void folderBrowser();
    void folderBrowserChoosesAndCancels();

private:
    std::unique_ptr<testing::DesktopDoubles> m_doubles;
};

void TestQtFileDialogs::nameFilters_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("playlists") << QStringLiteral("M3U Playlist Files (*.m3u)\0*.m3u\0"
                                                 "M3U8 Playlist Files (*.m3u8)\0*.m3u8\0")
                               << QStringList{"M3U Playlist Files (*.m3u) (*.m3u)",
                                              "M3U8 Playlist Files (*.m3u8) (*.m3u8)"};
    QTest::newRow("every file") << QStringLiteral("Все файлы\0*.*\0")
                                << QStringList{"Все файлы (*)"};
    QTest::newRow("several patterns")
        << QStringLiteral("Списки\0*.m3u;*.pls\0") << QStringList{"Списки (*.m3u *.pls)"};
    QTest::newRow("empty list") << QString() << QStringList();
    QTest::newRow("ends at a double NUL")
        << QStringLiteral("A\0*.a\0\0B\0*.b\0") << QStringList{"A (*.a)"};
}

void TestQtFileDialogs::nameFilters() {
    QFETCH(QString, list);
    QFETCH(QStringList, expected);
    QCOMPARE(platform::nameFiltersOf(list), expected);
}

void TestQtFileDialogs::openDialogFromThePlaylistRecord() {
    const OpenFileName record = playlistRecord(*m_doubles);
    QFileDialog dialog;
    platform::configureFileDialog(dialog, record, true);
    QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    QVERIFY(!(dialog.filter() & QDir::CaseSensitive));
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Открыть файл"));
    QCOMPARE(comboTexts(dialog),
             (QStringList{"M3U Playlist Files (*.m3u)", "M3U8 Playlist Files (*.m3u8)"}));
    QCOMPARE(dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentIndex(), 0);
    QCOMPARE(dialog.directory().absolutePath(), QDir::currentPath());
    QCOMPARE(dialog.defaultSuffix(), QString());
    QCOMPARE(dialog.labelText(QFileDialog::Accept), QStringLiteral("Открыть"));
    QCOMPARE(dialog.labelText(QFileDialog::Reject), QStringLiteral("Отмена"));
    QCOMPARE(dialog.parentWidget(), nullptr);
}

void TestQtFileDialogs::patternsIgnoreCase() {
    QTemporaryDir folder;
    for (const char* name : {"BEST.M3U", "mix.M3u8", "notes.txt", "plain.m3u"})
        testing::writeFile(folder.filePath(name), "x");
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    OpenFileName record = playlistRecord(*m_doubles);
    record.lpstrInitialDir = folder.path();

    QFileDialog dialog;
    platform::configureFileDialog(dialog, record, true);
    dialog.show();
    const QStringList playlists{"BEST.M3U", "plain.m3u", "sub"};
    QCOMPARE(listingOnceShown(dialog, playlists), playlists);

    dialog.selectNameFilter(platform::nameFiltersOf(record.lpstrFilter).at(1));
    const QStringList utf8Playlists{"mix.M3u8", "sub"};
    QCOMPARE(listingOnceShown(dialog, utf8Playlists), utf8Playlists);
    dialog.hide();
}

void TestQtFileDialogs::openChoosesAndCancels() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("BEST.M3U"));
    testing::writeFile(path, "#EXTM3U\r\n");
    OpenFileName record = playlistRecord(*m_doubles);
    record.lpstrInitialDir = folder.path();
    platform::FileDialogs& real = platform::Seam<platform::FileDialogs>::real();

    onDialog([](QFileDialog& dialog) {
        dialog.selectFile(QStringLiteral("BEST.M3U"));
        static_cast<QDialog&>(dialog).accept(); // QFileDialog::accept, which checks the name
    });
    QVERIFY(real.getOpenFileName(record));
    QCOMPARE(record.lpstrFile.size(), platform::kMaxPath);
    QCOMPARE(record.lpstrFile.left(path.size() + 1), path + QChar(u'\0'));
    QCOMPARE(record.Flags, 4u);

    OpenFileName cancelled = playlistRecord(*m_doubles);
    onDialog([](QFileDialog& dialog) { dialog.reject(); });
    QVERIFY(!real.getOpenFileName(cancelled));
    QCOMPARE(cancelled.lpstrFile, QString(platform::kMaxPath, QChar(u'\0')));
}

void TestQtFileDialogs::saveAddsTheDefaultExtension() {
    QTemporaryDir folder;
    OpenFileName record = playlistRecord(*m_doubles);
    record.lpstrInitialDir = folder.path();
    record.lpstrDefExt = QStringLiteral("m3u");
    record.lpstrTitle = QString();
    onDialog([](QFileDialog& dialog) {
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Сохранить как"));
        dialog.selectFile(QStringLiteral("new"));
        static_cast<QDialog&>(dialog).accept(); // QFileDialog::accept, which checks the name
    });
    QVERIFY(platform::Seam<platform::FileDialogs>::real().getSaveFileName(record));
    const QString expected = folder.filePath(QStringLiteral("new.m3u"));
    QCOMPARE(record.lpstrFile.left(expected.size() + 1), expected + QChar(u'\0'));
}

void TestQtFileDialogs::folderBrowser() {
    form1().Text2.setText(QStringLiteral("/tmp"));
    form1().Command2_Click();
    const platform::BrowseInfo info = m_doubles->fileDialogs.folderCalls.last();
    QFileDialog dialog(info.hwndOwner);
    platform::configureFolderDialog(dialog, info);
    QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog.fileMode(), QFileDialog::Directory);
    QVERIFY(dialog.testOption(QFileDialog::ShowDirsOnly));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Обзор папок"));
    QCOMPARE(dialog.labelText(QFileDialog::LookIn), QStringLiteral("Выберите путь к папке"));
    // The top of the tree, whatever the destination field holds; nothing preselected.
    QCOMPARE(dialog.directory().absolutePath(), QDir::rootPath());
    QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), QString());
    QCOMPARE(dialog.parentWidget(), form1().widget());
    QCOMPARE(dialog.windowModality(), Qt::WindowModal);
}

void TestQtFileDialogs::folderBrowserChoosesAndCancels() {
    QTemporaryDir folder;
    platform::BrowseInfo info;
    info.hwndOwner = form1().widget();
    info.lpszTitle = QStringLiteral("Выберите путь к папке");
    info.ulFlags = platform::kBifReturnOnlyFsDirs;
    platform::FileDialogs& real = platform::Seam<platform::FileDialogs>::real();

    onDialog([&](QFileDialog& dialog) {
        dialog.setDirectory(folder.path());
        static_cast<QDialog&>(dialog).accept(); // QFileDialog::accept, which checks the name
    });
    const std::optional<platform::ItemIdList> chosen = real.browseForFolder(info);
    QVERIFY(chosen);
    QCOMPARE(chosen->path, QDir::toNativeSeparators(folder.path()));
    QVERIFY(chosen->inFileSystem);

    onDialog([](QFileDialog& dialog) { dialog.reject(); });
    QVERIFY(!real.browseForFolder(info));
}

QTEST_MAIN(TestQtFileDialogs)
#include "test_qtfiledialogs.moc"
