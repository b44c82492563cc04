#include "app/form1.h"
#include "dialogs/dialogopensave.h"
#include "dialogs/pickers.h"
#include "platform/system/filedialogs.h"
#include "platform/toolkit/translations.h"
#include "testdoubles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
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

// Every text the dialog shows or can show, each with where it stands, but for the file names
// and the filter texts: labels, buttons, tooltips, the columns and their headers, the sidebar,
// the context menus.
QStringList visibleTexts(QFileDialog& dialog, const QStringList& fileNames) {
    QStringList texts;
    const auto add = [&](const QString& where, QString text) {
        for (const QString& name : fileNames)
            text.remove(name);
        text.remove(QLatin1Char('&'));
        // Key names stand as they are on the keys.
        text = text.section(QLatin1Char('\t'), 0, 0);
        if (!text.trimmed().isEmpty())
            texts << where + QStringLiteral(": ") + text;
    };
    add(QStringLiteral("title"), dialog.windowTitle());
    for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        add(name + QStringLiteral(" tooltip"), widget->toolTip());
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            add(name, label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            add(name, button->text());
    }
    const auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    const QAbstractItemModel* model = tree->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        add(QStringLiteral("header"), model->headerData(column, Qt::Horizontal).toString());
        for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, column, tree->rootIndex());
            add(QStringLiteral("column %1").arg(column), index.data().toString());
            add(QStringLiteral("column %1 tooltip").arg(column),
                index.data(Qt::ToolTipRole).toString());
        }
    }
    const auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
        const QModelIndex index = sidebar->model()->index(row, 0);
        const QUrl url = index.data(Qt::UserRole + 1).toUrl();
        QString text = index.data().toString();
        QString tooltip = index.data(Qt::ToolTipRole).toString();
        if (!url.isEmpty()) {
            text.remove(QFileInfo(url.toLocalFile()).fileName());
            tooltip.remove(url.toLocalFile());
        }
        add(QStringLiteral("sidebar"), text);
        add(QStringLiteral("sidebar tooltip"), tooltip);
    }
    for (const QAction* action : dialog.findChildren<QAction*>())
        add(QStringLiteral("action"), action->text());
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    for (const QAction* action : menu->actions())
        add(QStringLiteral("text menu"), action->text());
    return texts;
}

QStringList withLatinWords(const QStringList& texts) {
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QStringList found;
    for (const QString& text : texts)
        if (text.section(QStringLiteral(": "), 1).contains(latin))
            found << text;
    return found;
}

} // namespace

class TestQtFileDialogs : public QObject {
    Q_OBJECT
private slots:
    // As the program does at its start.
    void initTestCase() { QVERIFY(platform::installToolkitTranslation(*qApp)); }
    void init() { m_doubles = std::make_unique<testing::DesktopDoubles>(); }
    void cleanup() { m_doubles.reset(); }

    void nameFilters_data();
    void nameFilters();
    void openDialogFromThePlaylistRecord();
    void patternsIgnoreCase();
    void openChoosesAndCancels();
    void handedPlaylistReadsAsChosen();
    void saveAddsTheDefaultExtension();
    void folderBrowser();
    void folderBrowserChoosesAndCancels();
    void dialogsKeepNoState();
    void dialogsSpeakRussian_data();
    void dialogsSpeakRussian();
    void messageSpeaksRussian();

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
    QCOMPARE(dialog.labelText(QFileDialog::Accept), QStringLiteral("&Открыть"));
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

// A playlist the desktop hands over fills the field with the text the dialog gives for it.
void TestQtFileDialogs::handedPlaylistReadsAsChosen() {
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Музыка")));
    testing::writeFile(folder.filePath(QStringLiteral("Музыка/Лучшее.m3u")), "#EXTM3U\r\n");
    OpenFileName record = playlistRecord(*m_doubles);
    record.lpstrInitialDir = folder.filePath(QStringLiteral("Музыка/../Музыка"));
    onDialog([](QFileDialog& dialog) {
        dialog.selectFile(QStringLiteral("Лучшее.m3u"));
        static_cast<QDialog&>(dialog).accept(); // QFileDialog::accept, which checks the name
    });
    QVERIFY(platform::Seam<platform::FileDialogs>::real().getOpenFileName(record));

    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    const std::optional<QString> handed =
        Pickers::HandedPlaylist(QStringLiteral("./Музыка/../Музыка/Лучшее.m3u"));
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(handed);
    QCOMPARE(*handed, DialogOpenSave::TrimAtNull(record.lpstrFile));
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

void TestQtFileDialogs::dialogsKeepNoState() {
    // The test's own temporary home, where Qt's dialogs would write QtProject.conf.
    const QDir home = QDir::home();
    QVERIFY(home.absolutePath().startsWith(QDir::tempPath()));
    const QDir::Filters everything =
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    // What the home holds but fontconfig's cache of the system's fonts, which the font library
    // (not the program) keeps there when the system's own is out of date.
    const auto left = [&] {
        QStringList entries = home.entryList(everything);
        const QDir cache(home.filePath(QStringLiteral(".cache")));
        if (cache.exists() && cache.entryList(everything) == QStringList{"fontconfig"})
            entries.removeAll(QStringLiteral(".cache"));
        return entries;
    };
    QVERIFY(left().isEmpty());

    QTemporaryDir folder;
    testing::writeFile(folder.filePath(QStringLiteral("best.m3u")), "#EXTM3U\r\n");
    OpenFileName record = playlistRecord(*m_doubles);
    record.lpstrInitialDir = folder.path();
    platform::FileDialogs& real = platform::Seam<platform::FileDialogs>::real();
    onDialog([](QFileDialog& dialog) {
        dialog.selectFile(QStringLiteral("best.m3u"));
        static_cast<QDialog&>(dialog).accept();
    });
    QVERIFY(real.getOpenFileName(record));

    platform::BrowseInfo info;
    info.lpszTitle = QStringLiteral("Выберите путь к папке");
    onDialog([&](QFileDialog& dialog) {
        dialog.setDirectory(folder.path());
        static_cast<QDialog&>(dialog).accept();
    });
    QVERIFY(real.browseForFolder(info));

    QCOMPARE(left(), QStringList());
}

void TestQtFileDialogs::dialogsSpeakRussian_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("playlist picker") << "open";
    QTest::newRow("save dialog") << "save";
    QTest::newRow("folder browser") << "folder";
}

void TestQtFileDialogs::dialogsSpeakRussian() {
    QFETCH(QString, dialog);
    QTemporaryDir folder;
    const QStringList names{"list.m3u", "music"};
    testing::writeFile(folder.filePath(names.at(0)), "#EXTM3U\r\n");
    QDir(folder.path()).mkdir(names.at(1));

    QFileDialog shown;
    QStringList expected = names;
    if (dialog == "folder") {
        form1().Command2_Click();
        platform::BrowseInfo info = m_doubles->fileDialogs.folderCalls.last();
        platform::configureFolderDialog(shown, info);
        expected = QStringList{names.at(1)};
    } else {
        OpenFileName record = playlistRecord(*m_doubles);
        record.lpstrInitialDir = folder.path();
        platform::configureFileDialog(shown, record, dialog == "open");
    }
    shown.setDirectory(folder.path());
    shown.setViewMode(QFileDialog::Detail);
    shown.show();
    QCOMPARE(listingOnceShown(shown, expected), expected);
    // The folder's path, and the suffix that the kind of a file names.
    const QStringList texts =
        visibleTexts(shown, names + QStringList{folder.path(), QStringLiteral("m3u")});
    QCOMPARE(withLatinWords(texts).join(QStringLiteral(" | ")), QString());
    shown.hide();
}

// Qt's own message of the folder browser: a typed folder that is not there.
void TestQtFileDialogs::messageSpeaksRussian() {
    QTemporaryDir folder;
    QFileDialog dialog;
    platform::configureFolderDialog(dialog, platform::BrowseInfo{});
    dialog.setDirectory(folder.path());
    dialog.show();
    dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("нет"));
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        shown << box->windowTitle() << box->text();
        for (const QAbstractButton* button : box->buttons())
            shown << button->text();
        box->reject();
    });
    static_cast<QDialog&>(dialog).accept(); // QFileDialog::accept, which checks the name
    dialog.hide();
    QCOMPARE(shown.join(QLatin1Char('|')),
             QStringLiteral("Обзор папок|нет\nКаталог не найден.\n"
                            "Проверьте правильность указанного имени каталога.|ОК"));
}

QTEST_MAIN(TestQtFileDialogs)
#include "test_qtfiledialogs.moc"
