#include "run/general.h"

#include <QTest>

class TestGeneral : public QObject {
    Q_OBJECT
private slots:
    void addBackslash_data();
    void addBackslash();
    void fileNameOf_data();
    void fileNameOf();
    void fileNameOfVeryLongText();
    void isFileName_data();
    void isFileName();
    void entryPath_data();
    void entryPath();
    void entryName_data();
    void entryName();
    void controlCharacters_data();
    void controlCharacters();
    void cutEntryName_data();
    void cutEntryName();
};

void TestGeneral::addBackslash_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << "/home/music"
                            << "/home/music/";
    QTest::newRow("already ends with separator") << "/home/music/"
                                                 << "/home/music/";
    QTest::newRow("empty gives a lone separator") << ""
                                                  << "/";
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("backslash is an ordinary character") << "C:\\Music\\"
                                                        << "C:\\Music\\/";
}

void TestGeneral::addBackslash() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(General::AddBackslash(text), expected);
}

void TestGeneral::fileNameOf_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("path") << "/music/artist/a.mp3"
                          << "a.mp3";
    QTest::newRow("no separator") << "a.mp3"
                                  << "a.mp3";
    QTest::newRow("ends with separator") << "/music/"
                                         << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("backslashes are not separators") << "D:\\Music\\a.mp3"
                                                    << "D:\\Music\\a.mp3";
    QTest::newRow("leading blank kept") << "/m/ 01 - Intro.mp3"
                                        << " 01 - Intro.mp3";
    QTest::newRow("separator first") << "/a.mp3"
                                     << "a.mp3";
    QTest::newRow("separators only") << "//"
                                     << "";
}

void TestGeneral::fileNameOf() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(General::FileNameOf(text), expected);
}

void TestGeneral::fileNameOfVeryLongText() {
    const QString name(40000, QLatin1Char('x'));
    QCOMPARE(General::FileNameOf(QStringLiteral("/a/") + name), name);
}

void TestGeneral::isFileName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    QTest::newRow("a name") << "a.mp3" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow(".") << "." << false;
    QTest::newRow("..") << ".." << false;
    QTest::newRow("three dots are a name here") << "..." << true;
    QTest::newRow("a colon is a character here") << "D:up.mp3" << true;
    QTest::newRow("a backslash is a character here") << "a\\b.mp3" << true;
}

void TestGeneral::isFileName() {
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QCOMPARE(General::IsFileName(name), expected);
}

void TestGeneral::entryPath_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absolute stays") << "/music/a.mp3"
                                    << "/music/a.mp3";
    QTest::newRow("relative joins the playlist folder") << "a.mp3"
                                                        << "/lists/a.mp3";
    QTest::newRow("relative subfolder") << "sub/a.mp3"
                                        << "/lists/sub/a.mp3";
    QTest::newRow("dot-dot is left to the system") << "../a.mp3"
                                                   << "/lists/../a.mp3";
    QTest::newRow("empty stays empty") << ""
                                       << "";
    QTest::newRow("file URL") << "file:///music/a.mp3"
                              << "/music/a.mp3";
    QTest::newRow("file URL, escapes decoded") << "file:///music/a%20b%25.mp3"
                                               << "/music/a b%.mp3";
    QTest::newRow("file URL, UTF-8 escapes") << "file:///m/%D0%9F%D0%B5%D1%81%D0%BD%D1%8F.mp3"
                                             << "/m/Песня.mp3";
    QTest::newRow("file URL, Windows-1251 escapes") << "file:///m/%CF%E5%F1%ED%FF.mp3"
                                                    << "/m/Песня.mp3";
    QTest::newRow("file URL, localhost") << "file://localhost/music/a.mp3"
                                         << "/music/a.mp3";
    QTest::newRow("file URL, scheme in capitals") << "FILE://LocalHost/music/a.mp3"
                                                  << "/music/a.mp3";
    QTest::newRow("file URL, other host names no local file") << "file://server/music/a.mp3"
                                                              << "";
    QTest::newRow("file URL, escaped separator refused") << "file:///music/a%2Fb.mp3"
                                                         << "";
    QTest::newRow("file URL, broken escape refused") << "file:///music/a%2.mp3"
                                                     << "";
    QTest::newRow("file URL without a path") << "file://"
                                             << "";
    QTest::newRow("http URL names no local file") << "http://example.com/a.mp3"
                                                  << "";
    QTest::newRow("not a URL: no scheme before ://") << "://a.mp3"
                                                     << "/lists/://a.mp3";
    QTest::newRow("a leading colon is part of a relative name") << ":a.mp3"
                                                                << "/lists/:a.mp3";
    QTest::newRow("not a URL: one slash") << "file:/music/a.mp3"
                                          << "/lists/file:/music/a.mp3";
    QTest::newRow("not a URL: a blank before ://") << "my song://a.mp3"
                                                   << "/lists/my song://a.mp3";
    QTest::newRow("URL: a scheme of letters, digits, + - .") << "svn+ssh.v2-x://h/a.mp3"
                                                             << "";
    QTest::newRow("not a URL: one letter is a drive") << "C://Music/a.mp3"
                                                      << "/lists/C://Music/a.mp3";
}

void TestGeneral::entryPath() {
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    QCOMPARE(General::EntryPath(entry, QStringLiteral("/lists")), expected);
    // A folder that ends in its separator (the root, or as a user typed it) gets no second one.
    QCOMPARE(General::EntryPath(entry, QStringLiteral("/lists/")), expected);
    if (expected.startsWith(QStringLiteral("/lists/")) && !entry.startsWith(u'/'))
        QCOMPARE(General::EntryPath(entry, QStringLiteral("/")), expected.sliced(6));
}

void TestGeneral::entryName_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expected");
    QTest::newRow("path") << "/music/a.mp3"
                          << "a.mp3";
    QTest::newRow("file URL: the decoded name") << "file:///music/a%20b.mp3"
                                                << "a b.mp3";
    QTest::newRow("http URL: its last part") << "http://example.com/x/a.mp3"
                                             << "a.mp3";
    QTest::newRow("refused file URL: as written") << "file:///m/a%2Fb.mp3"
                                                  << "a%2Fb.mp3";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("file URL with a line break: as written") << "file:///m/a%0Ab.mp3"
                                                            << "a%0Ab.mp3";
    QTest::newRow("file URL with a control character in a folder: as written")
        << "file:///m%01/a%20b.mp3"
        << "a%20b.mp3";
    QTest::newRow("line separator shown as U+FFFD")
        << QStringLiteral("/m/a\u2028b\u2029.mp3") << QStringLiteral("a\uFFFDb\uFFFD.mp3");
}

void TestGeneral::entryName() {
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    QCOMPARE(General::EntryName(entry), expected);
}

void TestGeneral::controlCharacters_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("holds");
    QTest::newRow("plain") << QStringLiteral("/m/Песня \u00A0~.mp3") << false;
    QTest::newRow("NUL") << QString("/m/a") + QChar(0) + "b" << true;
    QTest::newRow("TAB") << "/m/a\tb.mp3" << true;
    QTest::newRow("U+001F") << "/m/a\x1f.mp3" << true;
    QTest::newRow("DEL") << "/m/a\x7f.mp3" << true;
    QTest::newRow("U+009F") << QStringLiteral("/m/a\u009F.mp3") << true;
    QTest::newRow("U+00A0 is a blank") << QStringLiteral("/m/a\u00A0.mp3") << false;
    QTest::newRow("line separator") << QStringLiteral("/m/a\u2028.mp3") << true;
    QTest::newRow("paragraph separator") << QStringLiteral("/m/a\u2029.mp3") << true;
    QTest::newRow("file URL: LF decoded") << "file:///m/a%0A.mp3" << true;
    QTest::newRow("file URL: CR in a folder") << "file:///m%0D/a.mp3" << true;
    QTest::newRow("file URL: escapes of text") << "file:///m/a%20%41.mp3" << false;
    QTest::newRow("other URL: its escapes are no names") << "http://h/a%0A.mp3" << false;
}

void TestGeneral::controlCharacters() {
    QFETCH(QString, entry);
    QFETCH(bool, holds);
    QCOMPARE(General::EntryHoldsControlCharacter(entry), holds);
}

void TestGeneral::cutEntryName_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a separator: the name after it") << "xxx/song.mp3"
                                                    << "song.mp3";
    QTest::newRow("no separator: all of it, after an ellipsis")
        << "xxxx" << QStringLiteral("…xxxx");
    QTest::newRow("ends with a separator") << "xx/"
                                           << "";
}

void TestGeneral::cutEntryName() {
    QFETCH(QString, end);
    QFETCH(QString, expected);
    QCOMPARE(General::CutEntryName(end), expected);
}

QTEST_APPLESS_MAIN(TestGeneral)
#include "test_general.moc"
