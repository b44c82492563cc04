#include "run/general.h"

#include "platform/system/pathsyntax.h"
#include "platform/system/textfile.h"

#include <algorithm>

namespace General {

namespace {

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == QChar::LineSeparator ||
           u == QChar::ParagraphSeparator;
}

// Only CR, LF and the two separators end a log line; of those a name can hold only the
// separators, since the others end the playlist's line or fall back to the name as written.
QString onOneLine(QString name) {
    for (QChar& c : name) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QChar::ReplacementCharacter;
    }
    return name;
}

} // namespace

bool HoldsControlCharacter(QStringView text) {
    return std::any_of(text.begin(), text.end(), isControl);
}

bool EntryHoldsControlCharacter(const QString& entry) {
    return HoldsControlCharacter(IsUrl(entry) ? LocalPathOfFileUrl(entry) : entry);
}

QString CutEntryName(const QString& entryEnd) {
    const qsizetype separator = platform::lastPathSeparator(entryEnd);
    if (separator >= 0)
        return onOneLine(entryEnd.sliced(separator + 1));
    return onOneLine(QStringLiteral("…") + entryEnd);
}

QString AddBackslash(const QString& text) {
    const QChar separator = platform::pathSeparator();
    if (!text.isEmpty() && text.back() == separator)
        return text;
    return text + separator;
}

QString FileNameOf(const QString& text) {
    return text.sliced(platform::lastPathSeparator(text) + 1);
}

bool IsFileName(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && platform::isStorableName(name);
}

bool IsUrl(const QString& entry) {
    // RFC 3986: a letter, then letters, digits, "+", "-" or ".", then ":" and "//". One letter
    // alone is a drive (C://Music/a.mp3), never a scheme.
    if (entry.isEmpty() || !isAsciiLetter(entry.at(0)))
        return false;
    qsizetype i = 1;
    for (; i < entry.size(); ++i) {
        const QChar c = entry.at(i);
        if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            break;
    }
    return i >= 2 && QStringView(entry).sliced(i).startsWith(QLatin1String("://"));
}

QString LocalPathOfFileUrl(const QString& url) {
    static const QLatin1String kScheme("file://");
    if (!url.startsWith(kScheme, Qt::CaseInsensitive))
        return QString();
    const qsizetype pathStart = url.indexOf(u'/', kScheme.size());
    if (pathStart < 0)
        return QString();
    QStringView host = QStringView(url).sliced(kScheme.size(), pathStart - kScheme.size());
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        host = QStringView();

    // The escapes stand for bytes of the file name; decoded like a playlist line.
    QByteArray bytes;
    const QByteArray raw = url.sliced(pathStart).toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) != '%') {
            bytes.append(raw.at(i));
            continue;
        }
        const int high = i + 2 < raw.size() ? hexValue(raw.at(i + 1)) : -1;
        const int low = high >= 0 ? hexValue(raw.at(i + 2)) : -1;
        if (low < 0)
            return QString();
        const char byte = char(high * 16 + low);
        // An escaped separator would name another file than the one written.
        if (byte == '/' || platform::isPathSeparator(QLatin1Char(byte)))
            return QString();
        bytes.append(byte);
        i += 2;
    }
    return platform::localPathOfFileUrl(host, platform::decodeLine(bytes));
}

QString EntryPath(const QString& entry, const QString& playlistFolder) {
    if (IsUrl(entry)) {
        const QString local = LocalPathOfFileUrl(entry);
        return local.isEmpty() ? local : platform::pathFrom(playlistFolder, local);
    }
    if (entry.isEmpty())
        return entry;
    return platform::pathFrom(playlistFolder, entry);
}

QString EntryName(const QString& entry) {
    if (IsUrl(entry)) {
        const QString local = LocalPathOfFileUrl(entry);
        if (!local.isEmpty() && !HoldsControlCharacter(local))
            return FileNameOf(local);
    }
    return onOneLine(FileNameOf(entry));
}

bool NeedsDestination(ActionMode action) {
    return action == ActionMode::Copy || action == ActionMode::Move;
}

} // namespace General
