// Takes the README's pictures of the real windows from the screen of an X server (run it under
// scripts/xvfb.sh): the main window at rest, the open action menu, a copy run halfway and after its
// end, and the About window. The music folder has a fixed name and the clock a fixed time, so the
// pictures come out the same every time. Usage: screenshot OUTPUT_FOLDER
#include "about/frmabout.h"
#include "app/application.h"
#include "app/form1.h"
#include "menu/form2.h"
#include "platform/system/desktop.h"
#include "platform/toolkit/eventpump.h"
#include "platform/toolkit/units.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <cstdio>

namespace {

QString g_output;
bool g_failed = false;

void report(const QString& message) {
    (void)std::fprintf(stderr, "screenshot: %s\n", qPrintable(message));
    g_failed = true;
}

// Waits, bounded, until the window is on the screen, then paints it at once.
void paintOnScreen(QWidget* window) {
    const QDeadlineTimer deadline(10000);
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    platform::repaintNow(window);
}

// What the screen shows of the windows, as the X server holds it; the screen around them, where
// a window manager would show the desktop, stays transparent.
void save(const QString& name, const QList<QRect>& windows) {
    QRect area;
    for (const QRect& window : windows)
        area |= window;
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                              .toImage();
    QImage picture(area.size(), QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        for (const QRect& window : windows)
            painter.drawImage(window.topLeft() - area.topLeft(), screen,
                              window.translated(-area.topLeft()));
    }
    const QString path = QDir(g_output).filePath(name);
    if (screen.isNull() || !picture.save(path, "PNG"))
        report(QStringLiteral("could not write %1").arg(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// The clock the log's lines show.
class FixedClock final : public platform::Clock {
public:
    QString timeOfDay() override { return QStringLiteral("14:03:05"); }
};

// The folder the pictures show, removed again at the end; another run's folder is left alone.
class FixedFolder {
public:
    explicit FixedFolder(const QString& path) : m_path(path) { m_made = QDir().mkdir(path); }
    ~FixedFolder() {
        if (m_made)
            QDir(m_path).removeRecursively();
    }
    bool made() const { return m_made; }

private:
    QString m_path;
    bool m_made = false;
};

QRect onScreen(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint()), widget->size());
}

// A music folder with a playlist of tiny songs; two of them are already in the destination, one
// among the lines the log shows halfway and one among those it shows at the end.
QString makeFixture(const QDir& root, int songs) {
    root.mkpath(QStringLiteral("Музыка"));
    root.mkpath(QStringLiteral("Флешка"));
    QString playlist = QStringLiteral("#EXTM3U\r\n");
    for (int i = 1; i <= songs; ++i) {
        const QString name = QStringLiteral("%1 - %2.mp3")
                                 .arg(i, 2, 10, QLatin1Char('0'))
                                 .arg(i % 2 ? QStringLiteral("Песня") : QStringLiteral("Song"));
        const QString path = root.filePath(QStringLiteral("Музыка/") + name);
        QFile song(path);
        if (song.open(QIODevice::WriteOnly))
            song.write(QByteArray(64 * i, char(i)));
        if (i == 20 || i == 36)
            QFile::copy(path, root.filePath(QStringLiteral("Флешка/") + name));
        playlist += QStringLiteral("#EXTINF:%1,%2\r\n%3\r\n").arg(i).arg(name, path);
    }
    QString path = root.filePath(QStringLiteral("Лучшее.m3u"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(playlist.toUtf8());
    return path;
}

} // namespace

int main(int argc, char* argv[]) {
    app::chooseEventLoop();
    QApplication application(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb") || argc != 2) {
        (void)std::fprintf(
            stderr, "usage: scripts/xvfb.sh screenshot OUTPUT_FOLDER (on the xcb platform)\n");
        return 2;
    }
    g_output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_output);
    app::setUpApplication(application);

    const QString folder = QStringLiteral("/tmp/Songshift");
    const FixedFolder fixture(folder);
    if (!fixture.made()) {
        (void)std::fprintf(stderr, "screenshot: %s exists (another run's?); remove it first\n",
                           qPrintable(folder));
        return 1;
    }
    const QDir root(folder);
    FixedClock clock;
    const platform::ScopedSeam<platform::Clock> fixedClock(clock);
    const int songs = 40;
    const QString playlist = makeFixture(root, songs);

    Form1& main = form1();
    main.show();
    paintOnScreen(main.widget());
    save(QStringLiteral("main-window.png"), {onScreen(main.widget())});

    // The menu as the arrow button opens it: at Command3's left, at the pointer's height over
    // the arrow button.
    QMenu& menu = *form2().MyMenu;
    const QWidget* arrow = main.Command7.widget();
    QCursor::setPos(arrow->mapToGlobal(arrow->rect().center()));
    menu.popup(QPoint(
        main.widget()->mapToGlobal(QPoint(platform::twipsToPixels(main.Command3.left()), 0)).x(),
        arrow->mapToGlobal(arrow->rect().center()).y()));
    menu.setActiveAction(form2().mnuCopy);
    paintOnScreen(&menu);
    save(QStringLiteral("action-menu.png"), {onScreen(main.widget()), onScreen(&menu)});
    menu.hide();

    form2().mnuCopy_Click();
    main.Text1.setText(playlist);
    main.Text2.setText(QDir::toNativeSeparators(root.filePath(QStringLiteral("Флешка"))));

    bool during = false;
    platform::setPumpObserver([&] {
        if (during || main.EntryIndex != songs * 6 / 10 || main.Text2.visible())
            return;
        during = true;
        main.Text5.showPending();
        platform::repaintNow(main.widget());
        save(QStringLiteral("during-run.png"), {onScreen(main.widget())});
    });
    main.Command3_Click();
    platform::setPumpObserver({});
    if (!during)
        report(QStringLiteral("the run ended before its middle was seen"));
    main.Text5.showPending();
    paintOnScreen(main.widget());
    save(QStringLiteral("after-run.png"), {onScreen(main.widget())});

    main.Command6_Click();
    FrmAbout& about = frmAbout();
    paintOnScreen(about.widget());
    save(QStringLiteral("about-window.png"), {onScreen(about.widget())});

    // The windows go before the application does.
    destroyFrmAbout();
    destroyForm2();
    destroyForm1();
    return g_failed ? 1 : 0;
}
