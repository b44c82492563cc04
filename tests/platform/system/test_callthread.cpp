// Which thread the pieces of a copy run on: the first ones here while the window can wait, the
// rest on the worker, its error brought back.
#include "platform/system/callthread.h"
#include "platform/system/waiting.h"

#include <QStringList>
#include <QTest>
#include <QThread>

#include <cerrno>

namespace {

int g_served = 0;

void countServing() {
    ++g_served;
}

// A copy of `size` bytes whose pieces take no time but the first, which with slowStart lasts until
// a call's budget in place is spent. It notes where each call ran and how much it asked for
// ("here 16384", "worker rest"); a piece that finds nothing left says so, as the system's read
// does at the end of a file.
class NotedCopy final : public platform::PieceCopy {
public:
    NotedCopy(qint64 size, bool slowStart, int restFailsWith)
        : m_size(size), m_slowStart(slowStart), m_restFailsWith(restFailsWith) {}

    bool piece(qint64 limit, bool& done) override {
        note(QString::number(limit));
        if (m_slowStart && m_copied == 0) {
            const platform::ServedWait budget;
            while (!budget.pastInlineBudget())
                QThread::yieldCurrentThread();
        }
        done = m_copied == m_size;
        m_copied = qMin(m_size, m_copied + limit);
        return true;
    }
    bool rest() override {
        note(QStringLiteral("rest"));
        if (m_restFailsWith != 0) {
            errno = m_restFailsWith;
            return false;
        }
        m_copied = m_size;
        return true;
    }
    qint64 copied() const override { return m_copied; }
    qint64 expectedSize() const override { return m_size; }

    QString calls() const { return m_calls.join(u", "); }

private:
    void note(const QString& what) {
        const bool here = QThread::currentThreadId() == m_here;
        m_calls << (here ? QStringLiteral("here ") : QStringLiteral("worker ")) + what;
    }

    const Qt::HANDLE m_here = QThread::currentThreadId();
    qint64 m_size;
    bool m_slowStart;
    int m_restFailsWith;
    qint64 m_copied = 0;
    QStringList m_calls;
};

constexpr qint64 kMillisecond = 1'000'000;
constexpr qint64 kHour = 3'600'000 * kMillisecond;

} // namespace

class TestCallThread : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { platform::setWaitHandler(nullptr, kMillisecond); }

    void copyMakesItsFirstPiecesHere_data();
    void copyMakesItsFirstPiecesHere();
};

void TestCallThread::copyMakesItsFirstPiecesHere_data() {
    QTest::addColumn<bool>("window");         // a wait handler is installed
    QTest::addColumn<qint64>("interval");     // the handler's
    QTest::addColumn<qint64>("size");         // of the file
    QTest::addColumn<bool>("slowStart");      // the first piece spends the budget in place
    QTest::addColumn<bool>("restInPlace");    // the policy keeps a copy that ends in time here
    QTest::addColumn<qint64>("largestPiece"); // made in place
    QTest::addColumn<int>("restFailsWith");   // errno of the rest
    QTest::addColumn<QString>("calls");

    QTest::newRow("no window: all of it in one call")
        << false << kMillisecond << qint64(10 << 20) << true << true << qint64(8 << 20) << 0
        << "here rest";
    QTest::newRow("small file, one piece and its end")
        << true << kHour << qint64(10000) << false << false << qint64(1 << 20) << 0
        << "here 16384, here 55536";
    QTest::newRow("pieces grow, the first 64 KiB filled, up to the largest")
        << true << kHour << qint64(512 << 10) << false << false << qint64(128 << 10) << 0
        << "here 16384, here 49152, here 65536, here 131072, here 131072, here 131072, "
           "here 131072";
    QTest::newRow("a pace that ends in time keeps the rest here")
        << true << kHour << qint64(10 << 20) << false << true << qint64(8 << 20) << 0
        << "here 16384, here rest";
    QTest::newRow("past the budget the rest goes to the worker")
        << true << kMillisecond << qint64(10 << 20) << true << true << qint64(8 << 20) << 0
        << "here 16384, worker rest";
    QTest::newRow("past the budget, without the pace rule")
        << true << kMillisecond << qint64(10 << 20) << true << false << qint64(1 << 20) << 0
        << "here 16384, worker rest";
    QTest::newRow("the worker's error comes back")
        << true << kMillisecond << qint64(10 << 20) << true << true << qint64(8 << 20) << EIO
        << "here 16384, worker rest";
}

void TestCallThread::copyMakesItsFirstPiecesHere() {
    QFETCH(bool, window);
    QFETCH(qint64, interval);
    QFETCH(qint64, size);
    QFETCH(bool, slowStart);
    QFETCH(bool, restInPlace);
    QFETCH(qint64, largestPiece);
    QFETCH(int, restFailsWith);
    QFETCH(QString, calls);
    g_served = 0;
    platform::setWaitHandler(window ? &countServing : nullptr, interval);
    NotedCopy copy(size, slowStart, restFailsWith);

    errno = 0;
    const bool ok = platform::copyInPieces(copy, platform::PiecePolicy{largestPiece, restInPlace});
    const int err = errno;
    QCOMPARE(copy.calls(), calls);
    QCOMPARE(ok, restFailsWith == 0);
    if (!ok)
        QCOMPARE(err, restFailsWith);
    QCOMPARE(copy.copied(), ok ? size : copy.copied());
}

QTEST_GUILESS_MAIN(TestCallThread)
#include "test_callthread.moc"
