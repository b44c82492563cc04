/*
 * Tests the playlist reader TextFile: how it splits bytes into lines, decodes them as UTF-8 or
 * Windows-1251, looks ahead, rewinds and refuses paths. A test writes its bytes into a fresh
 * temporary folder, opens the file and reads with readLine() until atEnd(), comparing the lines
 * with the expected list. Many rows are sized from TextFile::kChunkSize so that a line end or a
 * line falls just where two reads meet. The rest check the state around reading: past the end,
 * after a refused open, before any open and after close().
 */
#include "platform/system/errors.h"
#include "platform/system/textfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace platform;

namespace {

// Keeps NUL bytes that a plain C string would end at.
template <qsizetype N> QByteArray bytes(const char (&text)[N]) {
    // N counts the NUL that the compiler adds, hence N - 1. For "a.mp3\0.txt\r\n" this keeps all
    // 12 bytes, where a plain C string would give 5.
    return QByteArray(text, N - 1);
}

// The UTF-8 form of U+FEFF, three bytes long.
const QByteArray kBom = bytes("\xEF\xBB\xBF");
const QString kSong = QString::fromUtf8("Песня.mp3");

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    // The QFile closes as the function returns, so the content is on its way to the file before a
    // reader opens it.
    QCOMPARE(file.write(content), content.size());
}

QStringList readAllLines(TextFile& file) {
    QStringList lines;
    QString line;
    // atEnd() is asked first, so that a normal loop does not run into the error that readLine()
    // raises past the end; lines() relies on this when it expects 0 afterwards.
    while (!file.atEnd() && file.readLine(line))
        lines.append(line);
    return lines;
}

} // namespace

class TestTextFile : public QObject {
    Q_OBJECT

private slots:
    void init();

    void lines_data();
    void lines();
    void veryLongLineWithoutLineEnd();
    void rewindReadsFromFirstLineAgain();
    void peekedLines_data();
    void peekedLines();
    void refused_data();
    void refused();
    void closedFile();

private:
    // The playlist of a test, holding content.
    QString listWith(const QByteArray& content) const {
        // The name is fixed, so a second call in the same test replaces the first content.
        const QString path = m_dir->filePath("list.m3u");
        writeFile(path, content);
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTextFile::init() {
    clearError();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestTextFile::lines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("CR LF") << bytes("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("LF only") << bytes("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("lone CR") << bytes("a\rb\r") << QStringList{"a", "b"};
    QTest::newRow("mixed") << bytes("a\r\nb\nc\rd\n") << QStringList{"a", "b", "c", "d"};
    // The first CR is followed by another CR and so ends "a" by itself; the second belongs to the
    // LF and ends an empty line.
    QTest::newRow("CR before CR LF") << bytes("a\r\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("BOM and #EXTM3U") << kBom + "#EXTM3U\r\nD:\\Music\\a.mp3\r\n"
                                     << QStringList{"#EXTM3U", "D:\\Music\\a.mp3"};
    QTest::newRow("BOM only") << kBom << QStringList{};
    // A byte order mark is dropped at the start of the file alone; here it stays as U+FEFF.
    QTest::newRow("BOM later in the file is text")
        << "a\n" + kBom + "b" << QStringList{"a", QChar(0xFEFF) + QString("b")};
    QTest::newRow("no final line end") << bytes("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // CR LF, LF and CR are three line ends and so three empty lines. Nothing follows the last one,
    // so there is no fourth.
    QTest::newRow("only line ends") << bytes("\r\n\n\r") << QStringList{"", "", ""};
    QTest::newRow("blanks kept") << bytes("  # x \r\n") << QStringList{"  # x "};
    // CF opens a two-byte UTF-8 sequence, but E5 cannot continue it, so the line is not valid
    // UTF-8 and is read as Windows-1251.
    QTest::newRow("Windows-1251 Cyrillic")
        << bytes("\xCF\xE5\xF1\xED\xFF.mp3\r\n") << QStringList{kSong};
    QTest::newRow("Windows-1251 upper half")
        << bytes("\x80\x85\x88\xA8\xB8\xB9\xAB\xBB\xA0\xB2\xB3\xA5\xB4")
        << QStringList{QString::fromUtf8("Ђ…€Ёё№«»\u00A0ІіҐґ")};
    QTest::newRow("UTF-8 Cyrillic") << kSong.toUtf8() + "\r\n" << QStringList{kSong};
    // The choice of encoding is made anew for each line: the first is valid UTF-8, the second is
    // not, and both give the same name.
    QTest::newRow("each line decoded on its own")
        << kSong.toUtf8() + "\r\n" + bytes("\xCF\xE5\xF1\xED\xFF.mp3") << QStringList{kSong, kSong};
    // One bad sequence, D0 EF, turns the whole line to Windows-1251, not just the bytes at fault.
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
        for (int length = 0; length <= 20; ++length) {
            const QByteArray line = QByteArray("abcdefghijklmnopqrst").left(length);
            // Length 0 ends in CR LF, 1 in LF, 2 in CR, 3 in CR LF again, and so on. The varying
            // lengths also shift where the next line begins within an eight-byte step.
            content += line + ends[length % 3];
            lines << QString(line);
        }
        QTest::newRow("every length about a word") << content << lines;
    }
    // 8A and 8D without their top bit are 0A and 0D. A search that ignores that bit would split
    // the nine letters.
    QTest::newRow("bytes like CR and LF with the high bit")
        << bytes("\x8A\x8D\x8A\x8D\x8A\x8D\x8A\x8D\x8A\r\n\x8D")
        << QStringList{QString::fromUtf8("ЉЌЉЌЉЌЉЌЉ"), QString::fromUtf8("Ќ")};
    // The first line has its high byte right after eight ASCII bytes, the second as the last of
    // sixteen, so a quick check for plain ASCII must see both places.
    QTest::newRow("Windows-1251 after a word of ASCII")
        << bytes("abcdefgh\xCF\r\nabcdefghijklmno\xFF\n")
        << QStringList{QString::fromUtf8("abcdefghП"), QString::fromUtf8("abcdefghijklmnoя")};

    // Line ends where the reader's chunks meet.
    const QByteArray fill(TextFile::kChunkSize - 1, 'x');
    QTest::newRow("chunks: CR LF split, one line end") << fill + "\r\nnext\r\n"
                                                       << QStringList{QString(fill), "next"};
    QTest::newRow("chunks: CR last byte of the file") << fill + "\r" << QStringList{QString(fill)};
    QTest::newRow("chunks: lone CR at the chunk's end")
        << fill + "\r\rnext" << QStringList{QString(fill), "", "next"};
    // The mark's three bytes count towards the chunk. Taking three off the fill keeps the CR on
    // the last byte.
    QTest::newRow("chunks: BOM, then CR LF split")
        << kBom + fill.sliced(3) + "\r\nnext" << QStringList{QString(fill.sliced(3)), "next"};
    QTest::newRow("chunks: line across the boundary") << fill + "yz\r\n"
                                                      << QStringList{QString(fill + "yz")};
}

void TestTextFile::lines() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    const QString path = listWith(content);

    TextFile file;
    QVERIFY(file.open(path));
    QCOMPARE(readAllLines(file), expected);
    QCOMPARE(lastError().number, 0);

    QVERIFY(file.atEnd());
    // At the end a further read must fail with its own error, and not return an empty line as if
    // the file had one.
    QString line = "unchanged";
    QVERIFY(!file.readLine(line));
    QCOMPARE(lastError().number, kErrInputPastEnd);
    QCOMPARE(lastError().description, errorDescription(kErrInputPastEnd));
}

void TestTextFile::veryLongLineWithoutLineEnd() {
    constexpr qsizetype kLength = 10 * 1024 * 1024;
    const QString path = m_dir->filePath("long.m3u");
    // The one y at the very end shows that the tail arrived; the size alone would not tell which
    // bytes did.
    writeFile(path, "first\r\n" + QByteArray(kLength - 1, 'x') + 'y');

    TextFile file;
    QVERIFY(file.open(path));
    QString line;
    QVERIFY(file.readLine(line));
    QCOMPARE(line, QString("first"));
    QVERIFY(file.readLine(line));
    QCOMPARE(line.size(), kLength);
    QCOMPARE(line.front(), QChar('x'));
    QCOMPARE(line.back(), QChar('y'));
    QVERIFY(file.atEnd());
}

void TestTextFile::rewindReadsFromFirstLineAgain() {
    const QString path = listWith(kBom + "#EXTM3U\r\none.mp3\r\ntwo.mp3");

    TextFile file;
    QVERIFY(file.open(path));
    QString line;
    QVERIFY(file.readLine(line));
    QVERIFY(file.readLine(line));
    QCOMPARE(line, QString("one.mp3"));

    // First from the middle of the file, later from its end. The byte order mark must be skipped
    // each time, or the first line would not equal "#EXTM3U".
    QVERIFY(file.rewind());
    QCOMPARE(readAllLines(file), (QStringList{"#EXTM3U", "one.mp3", "two.mp3"}));

    QVERIFY(file.rewind());
    QCOMPARE(readAllLines(file), (QStringList{"#EXTM3U", "one.mp3", "two.mp3"}));
}

void TestTextFile::peekedLines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("read"); // lines read before looking ahead
    QTest::addColumn<int>("skip");
    // Null and empty differ here: "" is an empty line that was seen, QString() means that the peek
    // fails.
    QTest::addColumn<QString>("expected"); // null: nothing to see
    const QByteArray list = bytes("#EXTM3U\r\n#EXTINF:1,x\r\na.mp3\r\n#EXTINF:2,y\r\nb.mp3\r\n");
    QTest::newRow("the next line") << list << 1 << 0 << "#EXTINF:1,x";
    QTest::newRow("past a comment") << list << 1 << 1 << "a.mp3";
    // Three lines are read, so skip 0 would be "#EXTINF:2,y" and skip 1 is the fifth line,
    // "b.mp3".
    QTest::newRow("the last line") << list << 3 << 1 << "b.mp3";
    QTest::newRow("past the end") << list << 3 << 2 << QString();
    QTest::newRow("before anything was read") << list << 0 << 0 << QString();
    QTest::newRow("LF and lone CR") << bytes("a\nb\rc\n") << 1 << 1 << "c";
    QTest::newRow("CR LF is one line end") << bytes("a\r\nb\r\nc\r\n") << 1 << 1 << "c";
    QTest::newRow("empty line") << bytes("a\r\n\r\nb\r\n") << 1 << 0 << "";
    // Without a line end in the bytes read so far the line might go on, so the peek gives nothing,
    // although readLine() would return "b".
    QTest::newRow("last line without line end") << bytes("a\r\nb") << 1 << 0 << QString();
    QTest::newRow("CR, the last byte read: its LF may follow")
        << bytes("a\r\nb\r") << 1 << 0 << QString();
    QTest::newRow("Windows-1251") << bytes("a\r\n\xCF\xE5\xF1\xED\xFF.mp3\r\n") << 1 << 0 << kSong;
    // Only bytes already read are looked at: a line in the next chunk is not seen.
    const QByteArray fill(TextFile::kChunkSize - 4, 'x');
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
    // A second reader gives the lines that should still come, to compare with both the peek and
    // the later reads.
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
        // A peek that finds nothing must leave the caller's string alone.
        QCOMPARE(peeked, QString("unchanged"));
    }
    // Reading on gives every remaining line, so the peek did not use any up.
    QCOMPARE(readAllLines(file), rest);
}

void TestTextFile::refused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint32>("error");
    QTest::newRow("directory") << "folder" << kErrPathFileAccess;
    // A plain open of a FIFO for reading blocks until a writer comes, which would hang the test.
    QTest::newRow("FIFO, without waiting for a writer") << "fifo" << kErrPathFileAccess;
    QTest::newRow("missing file") << "none.m3u" << kErrFileNotFound;
    QTest::newRow("missing folder") << "none/list.m3u" << kErrPathNotFound;
    QTest::newRow("empty path") << QString() << kErrFileNotFound;
    QTest::newRow("NUL in path") << QString("list.m3u") + QChar(0) + ".txt" << kErrBadFileName;
}

void TestTextFile::refused() {
    QFETCH(QString, name);
    QFETCH(qint32, error);
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir->filePath("fifo")).constData(), 0600), 0);
    // Makes list.m3u exist, so the name with a NUL in it would open if it were cut at the NUL.
    listWith("a\r\n");

    TextFile file;
    QVERIFY(!file.open(name.isEmpty() ? QString() : m_dir->filePath(name)));
    QCOMPARE(lastError().number, error);
    QVERIFY(!file.isOpen());
    // A file that failed to open counts as being at its end, so a loop on atEnd() stops at once.
    QVERIFY(file.atEnd());
}

void TestTextFile::closedFile() {
    const QString path = listWith("a\r\nb\r\n");
    TextFile file;
    QString line;
    // A reader not yet opened behaves like a closed one: at its end, but with readLine() reporting
    // kErrBadFileName and not kErrInputPastEnd.
    QVERIFY(file.atEnd());
    QVERIFY(!file.readLine(line));
    QCOMPARE(lastError().number, kErrBadFileName);

    QVERIFY(file.open(path));
    QVERIFY(file.isOpen());
    QVERIFY(!file.atEnd());
    file.close();
    QVERIFY(!file.isOpen());
    QVERIFY(file.atEnd());
    QVERIFY(!file.rewind());
    QCOMPARE(lastError().number, kErrBadFileName);
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "test_textfile.moc"
