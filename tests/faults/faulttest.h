#pragma once

#include "app/form1.h"
#include "run/general.h"
#include "testdoubles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <functional>
#include <utility>

namespace testing {

constexpr qint64 kMiB = 1024 * 1024;

// The program's thread that copies ahead of the entries.
inline bool onThreadAhead() {
    return QThread::currentThread()->objectName() == QLatin1String("work ahead");
}

// Calls look each time the window takes its events, until look says it is done: how a fault test
// reaches the window from the program's other threads, sharing only flags with them.
class WindowLook {
public:
    explicit WindowLook(std::function<bool()> look) : m_look(std::move(look)) {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_look())
                m_timer.stop();
        });
        m_timer.start();
    }

private:
    std::function<bool()> m_look;
    QTimer m_timer;
};

inline const QString kGeneric = QStringLiteral("Ошибка, определяемая приложением или объектом");

inline QString header(int count) {
    return QStringLiteral("Подсчет количества MP3 файлов ...   %1,  ОК\r\n"
                          "14:03:05  Начало обработки MP3 файлов ...\r\n")
        .arg(count);
}
inline QString entryOk(int index, const QString& name) {
    return QStringLiteral("\r\n%1)   ").arg(index) + name;
}
inline QString entryFailed(int index, int number, const QString& description, const QString& name) {
    return QStringLiteral("\r\n%1) Error # %2 - ").arg(index).arg(number) + description +
           QStringLiteral(" - ") + name;
}
inline QString copyFailed(int index, const QString& name) {
    return entryFailed(index, 1044, kGeneric, name);
}
inline QString summary(General::ActionMode action) {
    switch (action) {
    case General::ActionMode::Copy:
        return QStringLiteral("\r\n\r\nКопирование файлов завершено.");
    case General::ActionMode::Move:
        return QStringLiteral("\r\n\r\nПеремещение файлов завершено.");
    case General::ActionMode::Delete:
        return QStringLiteral("\r\n\r\nУдаление файлов завершено.");
    case General::ActionMode::FileSize:
        break;
    }
    return QString();
}
inline QString sizeSummary(qint64 megabytes) {
    return QStringLiteral("\r\n\r\nОбщий размер файлов - %1 Мегабайт").arg(megabytes);
}
inline QString closing(const QString& playlist) {
    return QStringLiteral("\r\n14:03:05  Обработка плейлиста  ") + playlist +
           QStringLiteral("  закончена.");
}

// One run of the main window on a playlist, as a user starts it; the log it leaves.
inline QString runPlaylist(General::ActionMode action, const QString& playlist,
                           const QString& destination = QString()) {
    DesktopDoubles doubles;
    Form1& form = form1();
    form.Text1.setText(playlist);
    form.Text2.setText(destination);
    General::CurrentAction = action;
    form.Command3.setEnabled(true);
    form.Command3_Click();
    return form.Text5.text();
}

// Every entry of a folder, hidden ones too, sorted.
inline QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What a file holds, short enough for a failure message.
inline QByteArray md5Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return hash.result().toHex();
}

// What each of the files in folder named in names holds, in that order.
inline QList<QByteArray> md5sOf(const QString& folder, const QStringList& names) {
    QList<QByteArray> sums;
    for (const QString& name : names)
        sums << md5Of(folder + '/' + name);
    return sums;
}

// Bytes that repeat nowhere within a copy loop's buffer.
inline QByteArray songBytes(qint64 size, quint32 seed = 1) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// A leftover of ours: hidden, never the destination's name.
inline bool isOurTemporary(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\.songshift-[A-Za-z0-9]{6}\\.tmp$"));
    return pattern.match(name).hasMatch();
}

inline QByteArray playlistOf(const QStringList& entries) {
    return (entries.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace testing
