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
    void entryPath_data();
    void entryPath();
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
}

void TestGeneral::entryPath() {
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    QCOMPARE(General::EntryPath(entry, QStringLiteral("/lists")), expected);
}

QTEST_APPLESS_MAIN(TestGeneral)
#include "test_general.moc"
