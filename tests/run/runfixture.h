#pragma once

#include "app/form1.h"
#include "run/general.h"
#include "testdoubles.h"

#include <QDir>
#include <QTemporaryDir>

namespace testing {

// A music folder, an empty destination folder and a main window with doubles installed. Paths
// are written as the system writes them, as a user's playlist and the dialogs give them.
struct RunFixture {
    RunFixture() {
        QDir(root.path()).mkdir(QStringLiteral("music"));
        QDir(root.path()).mkdir(QStringLiteral("dest"));
    }
    QString music(const QString& name) const {
        return QDir::toNativeSeparators(root.filePath(QStringLiteral("music/") + name));
    }
    QString dest(const QString& name = QString()) const {
        return QDir::toNativeSeparators(root.filePath(QStringLiteral("dest/") + name));
    }
    QStringList destEntries() const {
        return QDir(dest()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                      QDir::Name);
    }
    // Writes the playlist beside the music and points the playlist field at it.
    QString playlist(const QString& name, const QByteArray& bytes) {
        QString path = music(name);
        writeFile(path, bytes);
        return path;
    }
    void prepare(General::ActionMode action, const QString& playlistPath, bool withDest = true) {
        Form1& form = form1();
        form.Text1.setText(playlistPath);
        form.Text2.setText(withDest ? dest() : QString());
        General::CurrentAction = action;
        form.Command3.setEnabled(true);
    }

    QTemporaryDir root;
    DesktopDoubles doubles;
};

} // namespace testing
