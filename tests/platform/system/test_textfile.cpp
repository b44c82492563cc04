/*
 * Checks how TextFile turns the bytes of a real file on disk into lines: line ends, encodings,
 * overlong lines, changes made while it is open, looking ahead and refused paths. The data
 * functions give the bytes and the results expected of them; listWith() puts the bytes into a
 * fresh temporary folder, and the test reads them back through open(), atEnd() and readLine(). The
 * error behind lastError() outlives a single call, so init() clears it before a test and a clean
 * read has to leave it at 0. Many rows are built from TextFile::kChunkSize, so that a chosen byte
 * falls just before or after the point where two chunks meet.
 */
#include "platform/system/errors.h"
#include "platform/system/textfile.h"
#include "platform/system/textfile_system.h"

#include <QDateTime>
#include <cstdio>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace platform;

namespace {

// Keeps NUL bytes that a plain C string would end at.
template <std::size_t N> QByteArray bytes(const char (&text)[N]) {
    // N counts the NUL that closes the literal, and N - 1 leaves it out: for "a\0b" N is 4 and the
    // result has three bytes.
    return QByteArray(text, qsizetype(N - 1));
}

const QByteArray kBom = bytes("\xEF\xBB\xBF");
// The one expected text of several rows, which give it once as UTF-8 bytes and once as
// Windows-1251 bytes.
const QString kSong = QString::fromUtf8("Песня.mp3");

// WriteOnly empties an existing file and writes into that same file, so a reader that has it open
// meets the new bytes; the "rewrite" change relies on this. The QTest macros leave with a plain
// return, so the function has to be void.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// The text as UTF-16 after its byte-order mark.
QByteArray utf16(const QString& text, bool little) {
    QByteArray out = little ? bytes("\xFF\xFE") : bytes("\xFE\xFF");
    // Goes by UTF-16 units, not by characters: a surrogate pair is written as two units, and a
    // lone half goes out as it is, which the rows about halves need.
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        out += little ? low : high;
        out += little ? high : low;
    }
    return out;
}

// Lines of 63 letters and an LF, and a shorter last one without its line end: `size` bytes.
QByteArray linesOf(qsizetype size) {
    QByteArray bytes;
    bytes.reserve(size);
    // The strict comparison leaves 1 to 64 bytes for the last line, so a positive size does not
    // end in an LF. For 65,536 the loop stops at 65,472 bytes and 64 letters "y" follow; with <=
    // the result would end in an LF and the rows that append their own line end would get an extra
    // empty line.
    while (bytes.size() + 64 < size)
        bytes += QByteArray(63, 'x') + '\n';
    bytes += QByteArray(size - bytes.size(), 'y');
    return bytes;
}

// atEnd() is asked first because a readLine() past the end sets an error. The loop also stops when
// readLine() fails, so the caller has to look at lastError() to tell a full read from a broken
// one.
QStringList readAllLines(TextFile& file) {
    QStringList lines;
    QString line;
    while (!file.atEnd() && file.readLine(line))
        lines.append(line);
    return lines;
}

} // namespace

// QTest runs the private slots as tests. A slot whose name ends in _data fills the table for the
// test of the same name, which then runs once per row; init() runs before each of these runs.
// Helpers therefore stay outside the slots section.
class TestTextFile : public QObject {
    Q_OBJECT

private slots:
    void init();

    void lines_data();
    void lines();
    void linesTooLongForAnyPath_data();
    void linesTooLongForAnyPath();
    void changesUnderTheReader_data();
    void changesUnderTheReader();
    void rewindReadsFromFirstLineAgain();
    void peekedLines_data();
    void peekedLines();
    void refused_data();
    void refused();
    void closedFile();

private:
    // The playlist of a test, holding content.
    QString listWith(const QByteArray& content, const QString& name = "list.m3u") const {
        QString path = m_dir->filePath(name);
        writeFile(path, content);
        return path;
    }

    // Replaced in init(), which removes the folder of the run before, so files left by one row
    // cannot be found by the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTextFile::init() {
    clearError();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The values streamed into a row must have the types of the columns, in their order, as QTest
// checks them when the row is filled.
void TestTextFile::lines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("CR LF") << bytes("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("LF only") << bytes("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("lone CR") << bytes("a\rb\r") << QStringList{"a", "b"};
    QTest::newRow("mixed") << bytes("a\r\nb\nc\rd\n") << QStringList{"a", "b", "c", "d"};
    // The first CR is not followed by an LF and ends "a" alone; the second one and the LF together
    // end an empty line.
    QTest::newRow("CR before CR LF") << bytes("a\r\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("BOM and #EXTM3U") << kBom + "#EXTM3U\r\nD:\\Music\\a.mp3\r\n"
                                     << QStringList{"#EXTM3U", "D:\\Music\\a.mp3"};
    QTest::newRow("BOM only") << kBom << QStringList{};
    QTest::newRow("BOM later in the file is text")
        << "a\n" + kBom + "b" << QStringList{"a", QChar(0xFEFF) + QString("b")};
    QTest::newRow("no final line end") << bytes("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // Read as CR LF, LF and CR: three line ends, thus three empty lines, and no fourth one after
    // the last.
    QTest::newRow("only line ends") << bytes("\r\n\n\r") << QStringList{"", "", ""};
    QTest::newRow("blanks kept") << bytes("  # x \r\n") << QStringList{"  # x "};
    QTest::newRow("Windows-1251 Cyrillic")
        << bytes("\xCF\xE5\xF1\xED\xFF.mp3\r\n") << QStringList{kSong};
    QTest::newRow("Windows-1251 upper half")
        << bytes("\x80\x85\x88\xA8\xB8\xB9\xAB\xBB\xA0\xB2\xB3\xA5\xB4")
        << QStringList{QString::fromUtf8("Ђ…€Ёё№«»\u00A0ІіҐґ")};
    QTest::newRow("UTF-8 Cyrillic") << kSong.toUtf8() + "\r\n" << QStringList{kSong};
    // The same name in UTF-8 and then in Windows-1251: the choice made for the first line must not
    // carry over to the second.
    QTest::newRow("each line decoded on its own")
        << kSong.toUtf8() + "\r\n" + bytes("\xCF\xE5\xF1\xED\xFF.mp3") << QStringList{kSong, kSong};
    // 0xD0 could begin a two-byte UTF-8 letter, but 0xEF cannot continue it. The whole line is
    // then read as Windows-1251, where 0xD0 is a letter of its own.
    QTest::newRow("invalid UTF-8 falls back to 1251")
        << bytes("\xD0\xEF\xE5\xF1\xED\xFF") << QStringList{QString::fromUtf8("Рпесня")};
    QTest::newRow("NUL inside a line")
        << bytes("a.mp3\0.txt\r\n") << QStringList{QString("a.mp3") + QChar(0) + ".txt"};

    // The reader looks for line ends eight bytes at a time: every length of line about that, each
    // line end kind, and bytes whose lower bits are those of CR or LF.
    {
        QByteArray content;
        QStringList lines;
        const QList<QByteArray> ends{"\r\n", "\n", "\r"};
        // The line end changes with the length: 7 letters get LF, 8 get a lone CR, 9 get CR LF.
        // The one empty line comes first, so a lone CR is followed by a letter and cannot join
        // with an LF into one line end.
        for (int length = 0; length <= 20; ++length) {
            const QByteArray line = QByteArray("abcdefghijklmnopqrst").left(length);
            content += line + ends[length % 3];
            lines << QString(line);
        }
        QTest::newRow("every length about a word") << content << lines;
    }
    // 0x8A and 0x8D without their top bit are 0x0A and 0x0D. A search by words that drops that bit
    // would break the line after each letter.
    QTest::newRow("bytes like CR and LF with the high bit")
        << bytes("\x8A\x8D\x8A\x8D\x8A\x8D\x8A\x8D\x8A\r\n\x8D")
        << QStringList{QString::fromUtf8("ЉЌЉЌЉЌЉЌЉ"), QString::fromUtf8("Ќ")};
    // The first byte above ASCII comes right after eight plain ones, then after fifteen, as the
    // last of a second group of eight. A check for plain ASCII that stops one byte early would
    // miss it.
    QTest::newRow("Windows-1251 after a word of ASCII")
        << bytes("abcdefgh\xCF\r\nabcdefghijklmno\xFF\n")
        << QStringList{QString::fromUtf8("abcdefghП"), QString::fromUtf8("abcdefghijklmnoя")};

    // UTF-16 with its byte-order mark, as Notepad writes it.
    const QString notepad = QStringLiteral("#EXTM3U\r\nD:\\Музыка\\Песня.mp3\r\n");
    const QStringList notepadLines{"#EXTM3U", QStringLiteral("D:\\Музыка\\Песня.mp3")};
    QTest::newRow("UTF-16 LE") << utf16(notepad, true) << notepadLines;
    QTest::newRow("UTF-16 BE") << utf16(notepad, false) << notepadLines;
    QTest::newRow("UTF-16 LE, a pair and LF, lone CR")
        << utf16(QStringLiteral("\U0001F3B5.mp3\nb\rc"), true)
        << QStringList{QStringLiteral("\U0001F3B5.mp3"), "b", "c"};
    // The first half is followed by "a", the second has no first half before it, and the last one
    // stands at the end of the file. Each becomes one U+FFFD, and the text around them is kept.
    QTest::newRow("UTF-16 BE, halves of pairs alone")
        << utf16(QString(QChar(0xD83C)) + "a" + QChar(0xDFB5) + "\r\n" + QChar(0xD83C), false)
        << QStringList{QStringLiteral("\uFFFDa\uFFFD"), QStringLiteral("\uFFFD")};
    // The mark and two units take six bytes; the seventh is half a unit and shows up as one U+FFFD
    // instead of being dropped.
    QTest::newRow("UTF-16 LE, an odd last byte")
        << utf16("ab", true) + "c" << QStringList{QStringLiteral("ab\uFFFD")};
    QTest::newRow("UTF-16 mark only") << bytes("\xFF\xFE") << QStringList{};
    {
        // The mark and 32,766 units: the pair's halves in two reads.
        const QString before = QString(linesOf(TextFile::kChunkSize / 2 - 2));
        QStringList lines = before.split('\n');
        lines.back() += QStringLiteral("\U0001F3B5");
        QTest::newRow("UTF-16 LE, a pair across the chunks")
            << utf16(before + QStringLiteral("\U0001F3B5\r\nb"), true) << lines + QStringList{"b"};
    }
    // "яю" in Windows-1251 starts like a little-endian mark; without the zero bytes of UTF-16
    // it stays Windows-1251.
    QTest::newRow("Windows-1251 that starts like a UTF-16 mark")
        << bytes("\xFF\xFE.mp3\r\n\xFE\xFF") << QStringList{QStringLiteral("яю.mp3"), "юя"};

    // Line ends where the reader's chunks meet: short lines up to one byte before the boundary.
    const QByteArray fill = linesOf(TextFile::kChunkSize - 1);
    const QStringList filled = QString(fill).split('\n');
    QTest::newRow("chunks: CR LF split, one line end") << fill + "\r\nnext\r\n"
                                                       << filled + QStringList{"next"};
    // The chunk is full and ends in CR, but no LF can follow. The line has to end there, without
    // an empty one after it.
    QTest::newRow("chunks: CR last byte of the file") << fill + "\r" << filled;
    QTest::newRow("chunks: lone CR at the chunk's end")
        << fill + "\r\rnext" << filled + QStringList{"", "next"};
    // The mark's 3 bytes and kChunkSize - 4 more again leave one byte for the CR. The mark counts
    // towards the chunk although it is not part of the text.
    QTest::newRow("chunks: BOM, then CR LF split")
        << kBom + linesOf(TextFile::kChunkSize - 4) + "\r\nnext"
        << QString(linesOf(TextFile::kChunkSize - 4)).split('\n') + QStringList{"next"};
    QTest::newRow("chunks: line across the boundary") << fill + "yz\r\n"
                                                      << QString(fill + "yz").split('\n');
}

void TestTextFile::lines() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    const QString path = listWith(content);

    TextFile file;
    QVERIFY(file.open(path));
    QCOMPARE(readAllLines(file), expected);
    // Reaching the end through atEnd() is no error. The error below comes from asking for one more
    // line.
    QCOMPARE(lastError().number, 0);

    QVERIFY(file.atEnd());
    QString line = "unchanged";
    QVERIFY(!file.readLine(line));
    QCOMPARE(lastError().number, kErrInputPastEnd);
    QCOMPARE(lastError().description, errorDescription(kErrInputPastEnd));
}

void TestTextFile::linesTooLongForAnyPath_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<bool>>("cut");
    QTest::addColumn<QStringList>("starts"); // a cut line's first characters
    QTest::addColumn<QStringList>("ends");   // a cut line's kept end, or the whole line
    const qsizetype longest = systemfile::longestUsableLine();
    const QByteArray big(10 * 1024 * 1024, 'x');
    // "/song.mp3" is 9 characters, so kCutLineEnd - 9 letters before it fill the kept end exactly.
    // The short first line shows that the cut mark belongs to the line just read.
    QTest::newRow("10 MB without a line end")
        << "first\r\n" + big + "/song.mp3" << QList<bool>{false, true} << QStringList{"", "xxx"}
        << QStringList{"first", QString(big.right(TextFile::kCutLineEnd - 9)) + "/song.mp3"};
    QTest::newRow("10 MB comment, then a line")
        << "#" + big + "\r\nnext" << QList<bool>{true, false} << QStringList{"#xx", ""}
        << QStringList{QString(big.right(TextFile::kCutLineEnd)), "next"};
    // This row and the next hold the limit from both sides: longest + 1 bytes are cut, longest
    // bytes are not, and the line end does not count.
    QTest::newRow("one byte over, within a chunk")
        << QByteArray(longest + 1, 'x') + "\nb" << QList<bool>{true, false}
        << QStringList{"xxx", ""} << QStringList{QString(TextFile::kCutLineEnd, 'x'), "b"};
    QTest::newRow("the longest is kept whole")
        << QByteArray(longest, 'x') + "\n"
        << QList<bool>{false} << QStringList{""} << QStringList{QString(longest, 'x')};
    // Two-byte letters and one more byte: the kept end would start inside a letter.
    const QByteArray letters = QString::fromUtf8("Пе").repeated(600).toUtf8() + "a";
    QTest::newRow("the end starts with a whole UTF-8 letter")
        << QByteArray(longest, 'x') + letters + "\r\n"
        << QList<bool>{true} << QStringList{"xxx"}
        << QStringList{QString::fromUtf8(letters.right(TextFile::kCutLineEnd - 1))};
    QTest::newRow("Windows-1251 end")
        << QByteArray(longest, 'x') + QByteArray(2000, '\xCF') << QList<bool>{true}
        << QStringList{"xxx"} << QStringList{QString(TextFile::kCutLineEnd, QChar(0x041F))};
}

// A line longer than any path is read through; its start and end stand for it.
void TestTextFile::linesTooLongForAnyPath() {
    QFETCH(QByteArray, content);
    QFETCH(QList<bool>, cut);
    QFETCH(QStringList, starts);
    QFETCH(QStringList, ends);
    TextFile file;
    QVERIFY(file.open(listWith(content)));
    QString line;
    for (qsizetype i = 0; i < cut.size(); ++i) {
        QVERIFY(!file.atEnd());
        QVERIFY(file.readLine(line));
        // Compared after each line, so a mark left over from a cut line would fail on the whole
        // line after it.
        QCOMPARE(file.lineCut(), cut.at(i));
        if (cut.at(i)) {
            // A cut line is filled up to the limit. Characters can be counted against a limit in
            // bytes here because the kept start of these rows is plain ASCII.
            QCOMPARE(line.size(), systemfile::longestUsableLine());
            QVERIFY(line.startsWith(starts.at(i)));
            QCOMPARE(file.cutLineEnd(), ends.at(i));
        } else {
            QCOMPARE(line, ends.at(i));
        }
    }
    QVERIFY(file.atEnd());
    QCOMPARE(lastError().number, 0);
}

void TestTextFile::changesUnderTheReader_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("read"); // lines read before the change
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("rewind");
    QTest::addColumn<QStringList>("rest");
    QTest::addColumn<qint32>("error"); // after the rest: 0 for the end of the file
    const QByteArray ab = bytes("a\nb\n");
    QTest::newRow("as it was: the last line without its end")
        << bytes("a\nb\nc") << 2 << "none" << false << QStringList{"c"} << 0;
    // Truncating to 5 bytes leaves "a\nb\nc". The "c" looks like a last line without its end but
    // is a piece of "cde", so it must be an error and not a line.
    QTest::newRow("cut in its last line")
        << bytes("a\nb\ncde") << 2 << "truncate 5" << false << QStringList{} << kErrPathFileAccess;
    // "b" was read into memory together with "a" and is still given. The change comes out when the
    // reader needs more from the file.
    QTest::newRow("longer") << ab << 1 << "append" << false << QStringList{"b"}
                            << kErrPathFileAccess;
    QTest::newRow("rewritten, the same length")
        << ab << 1 << "rewrite" << false << QStringList{"b"} << kErrPathFileAccess;
    // rewind() itself succeeds, but it does not accept the file's new state: the first line asked
    // for after it already fails.
    QTest::newRow("shorter, then read again")
        << ab << 2 << "truncate 2" << true << QStringList{} << kErrPathFileAccess;
    QTest::newRow("rewritten, then read again")
        << ab << 2 << "rewrite" << true << QStringList{} << kErrPathFileAccess;
    // The open file outlives its name, so both lines can be read again after rewind(). A rename
    // over it likewise puts another file under the name and leaves the open one as it was.
    QTest::newRow("deleted: read as it was")
        << ab << 1 << "delete" << true << QStringList{"a", "b"} << 0;
    QTest::newRow("renamed over: read as it was")
        << ab << 1 << "replace" << false << QStringList{"b"} << 0;
    // The lines already read stand, up to the end of the chunk read before the change.
    const QByteArray twoChunks = linesOf(2 * TextFile::kChunkSize);
    // Lines of 64 bytes fill a chunk of 65,536 exactly, so the cut falls behind an LF and split()
    // gives an empty piece at the end, which removeLast() drops. Of the 1,024 lines left, one is
    // read before the change and 1,023 come after it.
    QStringList inFirst = QString(twoChunks.left(TextFile::kChunkSize)).split('\n');
    inFirst.removeLast();
    QTest::newRow("shorter, in the next chunk")
        << twoChunks << 1 << QString("truncate %1").arg(TextFile::kChunkSize + 10) << false
        << inFirst.mid(1) << kErrPathFileAccess;
}

void TestTextFile::changesUnderTheReader() {
    QFETCH(QByteArray, content);
    QFETCH(int, read);
    QFETCH(QString, change);
    QFETCH(bool, rewind);
    QFETCH(QStringList, rest);
    QFETCH(qint32, error);
    const QString path = listWith(content);
    // An hour ago, so that a rewrite now has another time whatever the clock's steps.
    QFile old(path);
    // ReadWrite keeps the content, where WriteOnly would empty the file. The time is set before
    // TextFile opens the file, so it is not itself a change under the reader.
    QVERIFY(old.open(QIODevice::ReadWrite));
    QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                            QFileDevice::FileModificationTime));
    old.close();

    TextFile file;
    QVERIFY(file.open(path));
    QString line;
    for (int i = 0; i < read; ++i)
        QVERIFY(file.readLine(line));
    // "truncate " is 9 characters, and the number after it is the new size. "rewrite" keeps the
    // size and puts an LF in place of each byte, so new bytes taken for old ones would show as
    // empty lines. std::rename() is used for "replace" because it takes the place of an existing
    // file, which QFile::rename() refuses to do.
    if (change.startsWith("truncate"))
        QVERIFY(QFile::resize(path, change.sliced(9).toLongLong()));
    else if (change == "append") {
        QFile grown(path);
        QVERIFY(grown.open(QIODevice::Append));
        QCOMPARE(grown.write("c\n"), 2);
    } else if (change == "rewrite")
        writeFile(path, QByteArray(content.size(), '\n'));
    else if (change == "delete")
        QVERIFY(QFile::remove(path));
    else if (change == "replace")
        QVERIFY(std::rename(qPrintable(listWith("other\n", "other.m3u")), qPrintable(path)) == 0);
    if (rewind)
        QVERIFY(file.rewind());

    QStringList lines;
    while (!file.atEnd() && file.readLine(line))
        lines.append(line);
    QCOMPARE(lines, rest);
    QCOMPARE(lastError().number, error);
    // After a change atEnd() stays false although no line can be read; this is how a caller tells
    // a broken read from the end of the file.
    QCOMPARE(file.atEnd(), error == 0);
    if (error != 0) {
        // It stays so: no line comes after the change.
        clearError();
        QVERIFY(!file.readLine(line));
        QCOMPARE(lastError().number, error);
    }
}

void TestTextFile::rewindReadsFromFirstLineAgain() {
    const QString path = listWith(kBom + "#EXTM3U\r\none.mp3\r\ntwo.mp3");

    TextFile file;
    QVERIFY(file.open(path));
    QString line;
    QVERIFY(file.readLine(line));
    QVERIFY(file.readLine(line));
    QCOMPARE(line, QString("one.mp3"));

    // The first rewind starts from the middle of the file, the second from its end, where atEnd()
    // has to turn false again. Both must skip the byte-order mark anew, or the first line would
    // begin with U+FEFF.
    QVERIFY(file.rewind());
    QCOMPARE(readAllLines(file), (QStringList{"#EXTM3U", "one.mp3", "two.mp3"}));

    QVERIFY(file.rewind());
    QCOMPARE(readAllLines(file), (QStringList{"#EXTM3U", "one.mp3", "two.mp3"}));
}

void TestTextFile::peekedLines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("read"); // lines read before looking ahead
    QTest::addColumn<int>("skip");
    QTest::addColumn<QString>("expected"); // null: nothing to see
    const QByteArray list = bytes("#EXTM3U\r\n#EXTINF:1,x\r\na.mp3\r\n#EXTINF:2,y\r\nb.mp3\r\n");
    QTest::newRow("the next line") << list << 1 << 0 << "#EXTINF:1,x";
    QTest::newRow("past a comment") << list << 1 << 1 << "a.mp3";
    QTest::newRow("the last line") << list << 3 << 1 << "b.mp3";
    QTest::newRow("past the end") << list << 3 << 2 << QString();
    // Looking ahead does not read by itself: until the first readLine() there are no bytes to look
    // at, and the result is the same as past the end.
    QTest::newRow("before anything was read") << list << 0 << 0 << QString();
    QTest::newRow("LF and lone CR") << bytes("a\nb\rc\n") << 1 << 1 << "c";
    QTest::newRow("CR LF is one line end") << bytes("a\r\nb\r\nc\r\n") << 1 << 1 << "c";
    // An empty string that is not null: the line is there and has no text. QString() in the other
    // rows means that peekLine() returns false.
    QTest::newRow("empty line") << bytes("a\r\n\r\nb\r\n") << 1 << 0 << "";
    // More text could follow the "b", so a line without its end is not shown by peekLine(), though
    // readLine() gives it.
    QTest::newRow("last line without line end") << bytes("a\r\nb") << 1 << 0 << QString();
    QTest::newRow("CR, the last byte read: its LF may follow")
        << bytes("a\r\nb\r") << 1 << 0 << QString();
    QTest::newRow("Windows-1251") << bytes("a\r\n\xCF\xE5\xF1\xED\xFF.mp3\r\n") << 1 << 0 << kSong;
    // Only bytes already read are looked at: a line in the next chunk is not seen.
    const QByteArray fill(TextFile::kChunkSize - 4, 'x');
    // 3 bytes, kChunkSize - 5 letters and CR LF fill the chunk exactly, and "b" begins the next
    // one. In the row below one more letter leaves room for the CR alone, and its LF is out of
    // sight.
    QTest::newRow("line in the next chunk") << "a\r\n" + fill.sliced(1) + "\r\nb\r\n"
                                            << 1 << 1 << QString();
    QTest::newRow("CR at the chunk's end") << "a\r\n" + fill + "\r\nb" << 1 << 0 << QString();
}

// What readLine() would give next, without reading or moving on.
void TestTextFile::peekedLines() {
    QFETCH(QByteArray, content);
    QFETCH(int, read);
    QFETCH(int, skip);
    QFETCH(QString, expected);
    const QString path = listWith(content);
    TextFile file;
    QVERIFY(file.open(path));
    QString line;
    for (int i = 0; i < read; ++i)
        QVERIFY(file.readLine(line));
    // A second reader gives the lines still to come without moving the first. They are compared
    // with the peeked line and with what the first reader gives afterwards.
    const QStringList rest = [&] {
        TextFile other;
        other.open(path);
        QStringList all = readAllLines(other);
        return all.mid(read);
    }();

    QString peeked = "unchanged";
    QCOMPARE(file.peekLine(skip, peeked), !expected.isNull());
    if (!expected.isNull()) {
        QCOMPARE(peeked, expected);
        QCOMPARE(peeked, rest.value(skip));
    } else {
        // When there is nothing to see, the caller's string must be left alone.
        QCOMPARE(peeked, QString("unchanged"));
    }
    QCOMPARE(readAllLines(file), rest);
}

void TestTextFile::refused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint32>("error");
    QTest::newRow("directory") << "folder" << kErrPathFileAccess;
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so such an open would hang the test instead of failing it.
    QTest::newRow("FIFO, without waiting for a writer") << "fifo" << kErrPathFileAccess;
    QTest::newRow("missing file") << "none.m3u" << kErrFileNotFound;
    QTest::newRow("missing folder") << "none/list.m3u" << kErrPathNotFound;
    QTest::newRow("empty path") << QString() << kErrFileNotFound;
    // The file list.m3u does exist, so a path cut at the NUL would open it; the name has to be
    // refused before that.
    QTest::newRow("NUL in path") << QString("list.m3u") + QChar(0) + ".txt" << kErrBadFileName;
}

void TestTextFile::refused() {
    QFETCH(QString, name);
    QFETCH(qint32, error);
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir->filePath("fifo")).constData(), 0600), 0);
    listWith("a\r\n");

    TextFile file;
    // An empty name is passed as it is, since joined to the folder it would name the folder and no
    // longer be an empty path.
    QVERIFY(!file.open(name.isEmpty() ? QString() : m_dir->filePath(name)));
    QCOMPARE(lastError().number, error);
    QVERIFY(!file.isOpen());
    // A reader that failed to open counts as being at its end, so a loop like that of
    // readAllLines() stops at once.
    QVERIFY(file.atEnd());
}

void TestTextFile::closedFile() {
    const QString path = listWith("a\r\nb\r\n");
    TextFile file;
    QString line;
    QVERIFY(file.atEnd());
    QVERIFY(!file.readLine(line));
    // Without an open file the error is this one and not kErrInputPastEnd, although atEnd() is
    // true in both cases.
    QCOMPARE(lastError().number, kErrBadFileName);

    QVERIFY(file.open(path));
    QVERIFY(file.isOpen());
    QVERIFY(!file.atEnd());
    file.close();
    QVERIFY(!file.isOpen());
    // Two unread lines were left when close() was called, and they are gone: a closed reader is at
    // its end wherever it stood before.
    QVERIFY(file.atEnd());
    QVERIFY(!file.rewind());
    QCOMPARE(lastError().number, kErrBadFileName);
}

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// declared in a source file, so its generated moc code has to be included below it.
QTEST_GUILESS_MAIN(TestTextFile)
#include "test_textfile.moc"
