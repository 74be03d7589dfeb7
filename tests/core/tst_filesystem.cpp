// File times, deleting and probing files, temporary files, twips.
#include "TestEnv.h"

#include "core/PlatformCalls.h"
#include "core/mdlFileSystem.h"
#include "core/mdlFileTime.h"

#include <QtTest>

#include <ctime>

using namespace core;

namespace {
// Writes one byte; an empty permissions argument leaves the defaults. A failed QVERIFY here
// returns from this helper only.
void touch(const QString& file, QFileDevice::Permissions permissions = {}) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    if (permissions) QVERIFY(f.setPermissions(permissions));
}
} // namespace

class tst_filesystem : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A zone with summer time, written out so that no zone database is
        // needed: local times here differ from UTC, by a different amount
        // in summer.
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        // Makes the C library read the TZ value set just above.
        tzset();
    }

    // A FILETIME counts 100-nanosecond intervals since 1601-01-01 UTC, split into a low and a high
    // 32-bit half.
    void fileTimeToDate_data() {
        QTest::addColumn<quint32>("low");
        QTest::addColumn<quint32>("high");
        QTest::addColumn<QDateTime>("date");
        const QDate start(1601, 1, 1);
        QTest::newRow("zero") << 0u << 0u << QDateTime(start, QTime(0, 0), Qt::UTC);
        // 2^31 intervals are 214.7 seconds, not a negative amount.
        QTest::newRow("low top bit") << 0x80000000u << 0u << QDateTime(start, QTime(0, 3, 35), Qt::UTC);
        // Together the halves make 116444736000000000 intervals, the span from 1601 to 1970.
        QTest::newRow("1970") << 0xD53E8000u << 0x019DB1DEu
                              << QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
        // A low half with every bit set must add as an unsigned value to the high half.
        QTest::newRow("2023, both halves high")
            << 0xFFFFFFFFu << 0x01DA0000u << QDateTime(QDate(2023, 10, 16), QTime(7, 18, 46), Qt::UTC);
    }
    void fileTimeToDate() {
        QFETCH(quint32, low);
        QFETCH(quint32, high);
        QFETCH(QDateTime, date);
        QCOMPARE(FileTimeToDate(FILETIME{low, high}), date);
    }

    void fileTimes() {
        testsupport::TestEnv env(false);
        // A missing file gives 1899-12-30 00:00 instead of an invalid date.
        QCOMPARE(GetFileCreatedDate(env.root() + "/missing"), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        QDateTime c(QDate(2000, 1, 1), QTime(1, 2)), a = c, w = c;
        GetFileTimes(env.root() + "/missing", c, a, w, true);
        QCOMPARE(c, QDateTime(QDate(2000, 1, 1), QTime(1, 2))); // left as they were
        QCOMPARE(w, c);

        const QString file = env.path("a.wav");
        touch(file);
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime created = GetFileCreatedDate(file);
        QVERIFY(qAbs(created.secsTo(now)) < 120);
        GetFileTimes(file, c, a, w, false);
        // Times come back in UTC, to be compared with Qt's modification time turned to UTC.
        QCOMPARE(w.timeSpec(), Qt::UTC);
        QCOMPARE(w, QFileInfo(file).lastModified().toUTC());
    }

    // "Created" as a list shows it is written without Qt's local-time
    // conversion (which reads the zone again for every file): the text must
    // be the one Qt writes, for every locale, season and second.
    void localShortDateTimeTextAsQtWritesIt() {
        const QList<QDateTime> times{
            QDateTime(QDate(2024, 1, 15), QTime(23, 30, 5), Qt::UTC),      // winter, next day locally
            QDateTime(QDate(2024, 7, 1), QTime(22, 0), Qt::UTC),           // summer, next day locally
            QDateTime(QDate(2024, 3, 31), QTime(0, 59, 59, 999), Qt::UTC), // a second before the change
            QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC),           // the hour that is skipped
            QDateTime(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC),         // the hour that comes twice
            QDateTime(QDate(2024, 10, 27), QTime(1, 30), Qt::UTC),
            QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::UTC), // before 1970
            ZeroDate(),                                                      // "no date"
            QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::OffsetFromUTC, 5 * 3600),
            QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::LocalTime),
        };
        for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                      QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Japanese),
                                      QLocale(QLocale::Arabic, QLocale::Egypt), QLocale::system()}) {
            for (const QDateTime& t : times)
                QCOMPARE(LocalShortDateTimeText(t, locale),
                         locale.toString(t.toLocalTime(), QLocale::ShortFormat));
        }
        // An invalid QDateTime gives an empty text.
        QCOMPARE(LocalShortDateTimeText(QDateTime(), QLocale::c()), QString());
    }

    void killFile() {
        testsupport::TestEnv env(false);
        // Both a missing path and a folder are reported as not deleted.
        QVERIFY(!KillFile(env.root() + "/missing"));
        QVERIFY(!KillFile(env.root())); // a folder
        const QString file = env.path("a.wav");
        touch(file);
        QVERIFY(KillFile(file));
        QVERIFY(!QFileInfo::exists(file));
        const QString locked = env.path("locked.wav");
        // Only owner-read permission: the file must stay and KillFile must report false.
        touch(locked, QFileDevice::ReadOwner);
        QVERIFY(!KillFile(locked));
        QVERIFY(QFileInfo::exists(locked));
    }

    void fileExists_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("file") << "a.wav" << true;
        QTest::newRow("missing") << "b.wav" << false;
        // Folders and hidden files do not count as existing files, while wildcard patterns match a
        // visible file.
        QTest::newRow("folder") << "sub" << false;
        QTest::newRow("hidden") << ".hidden.wav" << false;
        QTest::newRow("wildcard match") << "*.wav" << true;
        QTest::newRow("wildcard none") << "*.mp3" << false;
        QTest::newRow("question mark") << "?.wav" << true;
        QTest::newRow("empty") << "" << false;
    }
    void fileExists() {
        testsupport::TestEnv env(false);
        QFETCH(QString, name);
        QFETCH(bool, exists);
        touch(env.path("dir/a.wav"));
        touch(env.path("dir/.hidden.wav"));
        QDir().mkpath(env.root() + "/dir/sub");
        // The "empty" row passes a null string instead of the folder path with nothing appended.
        QCOMPARE(FileExists(name.isEmpty() ? QString() : env.root() + "/dir/" + name), exists);
    }

    void tempFilePath() {
        testsupport::TestEnv env(false);
        const QByteArray oldTmp = qgetenv("TMPDIR");
        // TMPDIR points into the test folder for the two calls and is put back right after them.
        qputenv("TMPDIR", env.root().toUtf8());
        QCOMPARE(GetTempDir(), env.root() + "/");
        const QString a = GetTempFilePath("id3");
        const QString b = GetTempFilePath();
        qputenv("TMPDIR", oldTmp);
        // The prefix is used as the start of the file name; each call creates an empty file of its
        // own, so two calls give two different paths.
        QVERIFY(a.startsWith(env.root() + "/id3"));
        QVERIFY(QFileInfo(a).isFile());
        QCOMPARE(QFileInfo(a).size(), qint64(0));
        QVERIFY(QFileInfo(b).isFile());
        QVERIFY(a != b);
    }

    // The rows imply 15 twips per pixel rounded to nearest: 22/15 = 1.47 gives 1, 23/15 = 1.53
    // gives 2, and -23 gives -2 symmetrically.
    void twips_data() {
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("pixels");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("15") << 15 << 1;
        QTest::newRow("22 rounds down") << 22 << 1;
        QTest::newRow("23 rounds up") << 23 << 2;
        QTest::newRow("4500") << 4500 << 300;
        QTest::newRow("negative") << -23 << -2;
    }
    void twips() {
        QFETCH(int, twips);
        QFETCH(int, pixels);
        QCOMPARE(TwipsToPixels(twips), pixels);
    }
};

QTEST_MAIN(tst_filesystem)
#include "tst_filesystem.moc"
