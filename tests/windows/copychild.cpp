// Copies SOURCE to DEST and stops for good between two pieces of the copy, once it has written
// MARKER, so that a test can kill it in the middle of the copy. Exit code 3: the copy ended
// without a stop.
#include "platform/system/fileservices.h"
#include "platform/system/waiting.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
QString g_marker;

void stopForGood() {
    QFile marker(g_marker);
    marker.open(QIODevice::WriteOnly);
    marker.close();
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: songshift_copychild SOURCE DEST MARKER\n");
        return 2;
    }
    g_marker = QString::fromLocal8Bit(argv[3]);
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString dest = QString::fromLocal8Bit(argv[2]);
    // A quick call between the same folders first, so that the copy starts on this thread, as
    // copies after the first in a folder do; it finds no file and leaves nothing.
    platform::copyFileNoReplace(source + QStringLiteral(".missing"),
                                dest + QStringLiteral(".missing"));
    // The shortest interval: the first pieces of a long copy reach it.
    platform::setWaitHandler(stopForGood, 1'000'000);
    platform::copyFileNoReplace(source, dest);
    return 3;
}
