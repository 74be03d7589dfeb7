// How outputs reach the disk: new files take the user's umask, what is
// reported written is synced first, long names are fitted without a
// character cut in two, and a failed write says why. (The sweeps of what a
// killed run left are tests/files/'s.)
#include "OutputFolders.h"
#include "audio/AudioEncoder.h"
#include "audio/Mp3Writer.h"
#include "core/mdlFunctions.h"
#include "files/OutputFiles.h"
#include "files/PartialFiles.h"
#include "itemlists/ItemsListFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using audio::AudioEncoder;
using audio::EncoderSetup;
using audio::Mp3Writer;
using audio::tMP3Settings;
using files::CommitDurably;
using files::FitNameToBytes;
using files::kFileNameMaxBytes;
using files::NewFileMode;
using files::PartialFile;
using testsupport::FilesIn;
using testsupport::ModeOf;
using testsupport::Touch;
using wire::SampleKind;
using wire::TagTexts;

namespace {

EncoderSetup WavSetup() {
    EncoderSetup setup;
    setup.OutputFormat = 1;
    setup.WAV.SampleRate = 44100;
    setup.WAV.Channels = 2;
    setup.WAV.BitsPerSample = 16;
    return setup;
}

// Seconds of a quiet stereo tone, 16-bit interleaved.
std::vector<qint16> Pcm(double seconds) {
    std::vector<qint16> pcm(size_t(44100 * seconds) * 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = qint16((i * 37) % 2000);
    return pcm;
}

} // namespace

class tst_outputfiles : public QObject {
    Q_OBJECT

private slots:
    // New outputs, partial or finished, and new items lists get 0666 less
    // the umask, as any program's new files do; not a private 0600.
    void newFilesFollowTheUmask_data() {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("027") << 027 << 0640;
        QTest::newRow("002") << 002 << 0664;
    }
    void newFilesFollowTheUmask() {
        QFETCH(int, mask);
        QFETCH(int, mode);
        QTemporaryDir dir;
        const mode_t old = ::umask(mode_t(mask));
        const unsigned reported = NewFileMode();
        PartialFile partial;
        const bool created = partial.Create(dir.path(), "a.wav");
        AudioEncoder enc;
        const auto pcm = Pcm(0.2);
        const bool encoded =
            enc.Open(dir.filePath("out.wav"), WavSetup(), TagTexts{}, 44100, 2, SampleKind::S16) &&
            enc.Write(pcm.data(), qint64(pcm.size() / 2)) && enc.Finish();
        // A new items list too; a rewritten one keeps what it had.
        const bool listed = itemlists::WriteListBytes(dir.filePath("new.flst"), "<ITEM></ITEM>");
        Touch(dir.filePath("kept.flst"));
        QFile::setPermissions(dir.filePath("kept.flst"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const bool rewritten = itemlists::WriteListBytes(dir.filePath("kept.flst"), "<ITEM></ITEM>");
        ::umask(old);
        QCOMPARE(int(reported), mode);
        QVERIFY(created);
        QCOMPARE(int(ModeOf(partial.Path())), mode);
        QVERIFY2(encoded, qPrintable(enc.ErrorText()));
        QCOMPARE(int(ModeOf(dir.filePath("out.wav"))), mode);
        QVERIFY(listed && rewritten);
        QCOMPARE(int(ModeOf(dir.filePath("new.flst"))), mode);
        QCOMPARE(int(ModeOf(dir.filePath("kept.flst"))), 0600);
    }

    // Whatever is reported written is on the disk first: its data synced,
    // then its name, then its folder. Encoded outputs (conversions, rips,
    // joins, splits), recordings and images (a partial file committed), items
    // lists, text files (settings, notes, history) and copies (a QSaveFile);
    // with no hard links, an image's ".bin" put in place by a rename too.
    void outputsAreSyncedBeforeTheyAreReported() {
        QTemporaryDir dir;
        files::StartSyncLogForTesting();
        QStringList notSynced;
        auto check = [&](const QString& what, bool written, const QString& file) {
            const QStringList log = files::SyncLogForTesting();
            const qsizetype data = log.indexOf("file " + file);
            if (!written || data < 0 || log.lastIndexOf("folder " + dir.path()) < data) notSynced << what;
        };

        AudioEncoder enc;
        const auto pcm = Pcm(0.2);
        check("encoded",
              enc.Open(dir.filePath("out.wav"), WavSetup(), TagTexts{}, 44100, 2, SampleKind::S16) &&
                  enc.Write(pcm.data(), qint64(pcm.size() / 2)) && enc.Finish(),
              dir.filePath("out.wav"));
        PartialFile partial;
        check("committed",
              partial.Create(dir.path(), "rec.wav") && partial.Commit(dir.filePath("rec.wav"), true),
              dir.filePath("rec.wav"));
        check("list", itemlists::WriteListBytes(dir.filePath("a.flst"), "<ITEM></ITEM>"),
              dir.filePath("a.flst"));
        check("text file", core::WriteTextFile("x", dir.filePath("Notes")), dir.filePath("Notes"));
        QSaveFile copy(dir.filePath("copy.mp3"));
        check("copy", copy.open(QIODevice::WriteOnly) && copy.write("abc") == 3 && CommitDurably(copy),
              dir.filePath("copy.mp3"));
        PartialFile::SetNoHardLinksForTesting(true);
        PartialFile bin;
        check("renamed for want of links",
              bin.Create(dir.path(), "AudioCD.bin") && bin.LinkAs(dir.filePath("AudioCD.bin")),
              dir.filePath("AudioCD.bin"));
        PartialFile::SetNoHardLinksForTesting(false);
        QCOMPARE(notSynced, QStringList{});
        QCOMPARE(FilesIn(dir.path()),
                 (QStringList{"AudioCD.bin", "Notes", "a.flst", "copy.mp3", "out.wav", "rec.wav"}));
    }

    // A name of tens of thousands of characters is fitted in one pass: the
    // partial name and the committed name are within the file system's limit.
    void longNamesAreFitted() {
        QString title;
        for (int i = 0; i < 40000; ++i)
            title += (i % 3) ? QChar(0x00E9) : QChar(u'b');
        const QString fitted = FitNameToBytes(title + ".wav", 240, true);
        QVERIFY(fitted.endsWith(".wav"));
        QVERIFY(fitted.toUtf8().size() <= 240);
        QVERIFY(fitted.toUtf8().size() >= 238);
        QCOMPARE(QString::fromUtf8(fitted.toUtf8()), fitted);
        QCOMPARE(FitNameToBytes("short.wav", 240, true), QString("short.wav"));

        QTemporaryDir dir;
        AudioEncoder enc;
        QVERIFY2(enc.Open(dir.filePath(fitted), WavSetup(), TagTexts{}, 44100, 2, SampleKind::S16),
                 qPrintable(enc.ErrorText()));
        const QStringList partial = FilesIn(dir.path());
        QCOMPARE(partial.size(), 1);
        QVERIFY(QFile::encodeName(partial.first()).size() <= kFileNameMaxBytes);
        const auto pcm = Pcm(0.2);
        QVERIFY(enc.Write(pcm.data(), qint64(pcm.size() / 2)));
        QVERIFY2(enc.Finish(), qPrintable(enc.ErrorText()));
        QCOMPARE(FilesIn(dir.path()), QStringList{fitted});
    }

    // A write that fails says why in the system's words: a full disk reads
    // "No space left on device" (the writer pointed at /dev/full, which
    // refuses every write as a full disk does), a file over the size limit
    // "File too large", also when the disk took part of a write first;
    // nothing is left behind.
    void writeFailuresNameTheReason() {
        Mp3Writer mp3;
        tMP3Settings m;
        m.Bitrate = 128;
        m.SampleRate = 44100;
        m.Quality = 5;
        QVERIFY2(mp3.Open("/dev/full", m, 44100, 2, TagTexts{}), qPrintable(mp3.ErrorText()));
        std::vector<float> left(44100 * 2, 0.25f), right(44100 * 2, -0.25f);
        const float* planes[2] = {left.data(), right.data()};
        const bool written = mp3.Encode(planes, int(left.size())) && mp3.Finish();
        QVERIFY(!written);
        QVERIFY2(mp3.ErrorText().contains("No space left on device"), qPrintable(mp3.ErrorText()));

        QTemporaryDir dir;
        const auto pcm = Pcm(2.0);
        struct rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 64 * 1024 + 333; // not a multiple of any buffer: a write is taken in part
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        AudioEncoder enc;
        const bool encoded =
            enc.Open(dir.filePath("big.wav"), WavSetup(), TagTexts{}, 44100, 2, SampleKind::S16) &&
            enc.Write(pcm.data(), qint64(pcm.size() / 2)) && enc.Finish();
        // An MP3 whose last write the disk takes only in part names the reason too.
        EncoderSetup mp3Setup;
        mp3Setup.OutputFormat = 3;
        mp3Setup.MP3 = m;
        AudioEncoder mp3Enc;
        const auto longPcm = Pcm(8.0);
        const bool mp3Encoded =
            mp3Enc.Open(dir.filePath("big.mp3"), mp3Setup, TagTexts{}, 44100, 2, SampleKind::S16) &&
            mp3Enc.Write(longPcm.data(), qint64(longPcm.size() / 2)) && mp3Enc.Finish();
        // A list that only partly fits: the short write is not taken for the reason.
        QString listReason;
        const bool listed =
            itemlists::WriteListBytes(dir.filePath("big.flst"), QByteArray(256 * 1024, 'x'), &listReason);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!encoded);
        QVERIFY2(enc.ErrorText().contains("File too large"), qPrintable(enc.ErrorText()));
        QVERIFY(!mp3Encoded);
        QVERIFY2(mp3Enc.ErrorText().contains("File too large"), qPrintable(mp3Enc.ErrorText()));
        QVERIFY(!listed);
        QCOMPARE(listReason, QString("File too large"));
        QCOMPARE(FilesIn(dir.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_outputfiles)
#include "tst_outputfiles.moc"
