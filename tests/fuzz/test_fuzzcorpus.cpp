// Every input of the fuzz corpus and every finding kept as a regression, read as a playlist.
#include "playlistcheck.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestFuzzCorpus : public QObject {
    Q_OBJECT
private slots:
    void inputs_data();
    void inputs();
};

void TestFuzzCorpus::inputs_data() {
    QTest::addColumn<QString>("path");
    int count = 0;
    for (const char* folder : {"corpus", "regressions"}) {
        const QDir dir(QStringLiteral(SONGSHIFT_FUZZ_DIR "/") + folder);
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            QTest::newRow(qPrintable(QString(folder) + '/' + name)) << dir.filePath(name);
            ++count;
        }
    }
    QVERIFY(count > 0);
}

void TestFuzzCorpus::inputs() {
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(fuzzing::checkPlaylistBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                         std::size_t(bytes.size())),
             QString());
}

QTEST_GUILESS_MAIN(TestFuzzCorpus)
#include "test_fuzzcorpus.moc"
