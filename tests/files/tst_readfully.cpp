// Reads kept while a file is examined: every read answered from the bytes
// kept gives what a read of the file gives, at the start, the end, past the
// end and across the places kept, for files shorter and longer than what is
// kept; reads of other descriptors, and of the file once the scope is gone,
// go to the files; a file cut short after it was looked up is read as it is.
#include "files/ReadFully.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <random>

namespace {

QByteArray Pattern(qint64 size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed * 17 + (i >> 8)) & 0xFF);
    return bytes;
}

// What a plain read of `count` bytes at `offset` of `bytes` gives.
QByteArray Expected(const QByteArray& bytes, qint64 offset, qint64 count) {
    if (offset >= bytes.size()) return QByteArray();
    return bytes.mid(offset, std::min(count, bytes.size() - offset));
}

QByteArray Read(int fd, qint64 offset, qint64 count) {
    QByteArray out(count, '\xEE');
    const qint64 n = files::ReadFully(fd, offset, out.data(), count);
    return n < 0 ? QByteArray("failed") : out.left(n);
}

} // namespace

class tst_readfully : public QObject {
    Q_OBJECT

private slots:
    void readsKeptGiveWhatTheFileHolds_data() {
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("shorter than a place") << qint64(100);
        QTest::newRow("a place, a byte short") << qint64(files::ReadsKept::kLeast - 1);
        QTest::newRow("a place") << qint64(files::ReadsKept::kLeast);
        QTest::newRow("between one place and two") << qint64(files::ReadsKept::kLeast + 700);
        QTest::newRow("longer than every place") << qint64(200000);
    }
    void readsKeptGiveWhatTheFileHolds() {
        QFETCH(qint64, size);
        QTemporaryDir dir;
        const QString path = dir.filePath("file");
        const QByteArray bytes = Pattern(size, int(size % 97));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), size);
        }
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        const int other = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        QVERIFY(fd >= 0 && other >= 0);
        // The places a format's reader looks at first, then reads at random.
        std::vector<std::pair<qint64, qint64>> reads{{0, 4},
                                                     {0, 4096},
                                                     {0, 10},
                                                     {10, 137},
                                                     {size - 128, 128},
                                                     {size - 160, 32},
                                                     {size - 4256, 4256},
                                                     {size - 1, 1},
                                                     {size, 4},
                                                     {size + 10, 100},
                                                     {size - 3, 10},
                                                     {0, 0},
                                                     {0, files::ReadsKept::kMost + 1},
                                                     {size / 2, 300},
                                                     {files::ReadsKept::kLeast - 2, 4}};
        std::mt19937 random{unsigned(size)};
        for (int i = 0; i < 400; ++i) {
            const qint64 offset = std::uniform_int_distribution<qint64>(0, size + 50)(random);
            const qint64 count = std::uniform_int_distribution<qint64>(0, i % 4 ? 600 : 12000)(random);
            reads.emplace_back(offset, count);
        }
        {
            const files::ReadsKept kept(fd, size);
            for (const auto& [offset, count] : reads) {
                if (offset < 0) continue;
                const QByteArray want = Expected(bytes, offset, count);
                QCOMPARE(Read(fd, offset, count), want);
                QCOMPARE(Read(other, offset, count), want);
            }
            // Offsets no file reaches: as a read of the file answers them.
            for (const qint64 far :
                 {std::numeric_limits<qint64>::max() - 10, std::numeric_limits<qint64>::max(),
                  std::numeric_limits<qint64>::max() - files::ReadsKept::kLeast})
                QCOMPARE(Read(fd, far, 100), Read(other, far, 100));
        }
        QCOMPARE(Read(fd, 0, 16), Expected(bytes, 0, 16));
        ::close(fd);
        ::close(other);
    }

    // A file cut short after its size was looked up: every read gives what
    // a read of the file gives now, and a place kept from then on holds only
    // what is left.
    void fileCutShortIsReadAsItIs() {
        QTemporaryDir dir;
        const QString path = dir.filePath("file");
        const qint64 size = 50000;
        const QByteArray bytes = Pattern(size, 3);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), size);
        }
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        {
            const files::ReadsKept kept(fd, size);
            QVERIFY(::truncate(QFile::encodeName(path).constData(), 1000) == 0);
            const QByteArray now = bytes.left(1000);
            QCOMPARE(Read(fd, size - 128, 128), QByteArray());
            QCOMPARE(Read(fd, 900, 500), Expected(now, 900, 500));
            QCOMPARE(Read(fd, 0, 4), now.left(4));
            QCOMPARE(Read(fd, 990, 10), Expected(now, 990, 10));
            QCOMPARE(Read(fd, 30000, 64), QByteArray());
        }
        ::close(fd);
    }
};

QTEST_GUILESS_MAIN(tst_readfully)
#include "tst_readfully.moc"
