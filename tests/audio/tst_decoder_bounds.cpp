// A decoder is believed only as far as its file can go: a worker (here the
// scripted stand-in, fake_worker) that answers every read in full, ten
// minutes on, is stopped past the length the file stated, with room for a
// real file's, or past what the file's bytes can hold; every tool that
// writes what it decodes then fails that item and leaves no file. Float
// samples that are no numbers, or far beyond full scale, reach the output
// clamped to full scale of their own sign, NaN as silence.
#include "audio/AudioDecoder.h"
#include "components/cAudioConverter.h"
#include "components/cAudioJoin.h"
#include "wire/WorkerMessages.h"
#include "workerhost/MediaWorkers.h"
#include "workerhost/WorkerProcess.h"

#include "EndRecorder.h"
#include "MediaTools.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QtTest>

#include <memory>
#include <vector>

using audio::AudioDecoder;
using components::cAudioConverter;
using components::cAudioJoin;
using wire::SampleKind;
using workerhost::WorkerProcess;
namespace media = workerhost::media;

namespace {

// Frames the decoder asks of its worker at a time: a stream is cut at the
// first piece that takes it past its bound.
constexpr qint64 kPieceFrames = 16384;

const QString kPastStated = QStringLiteral("The file goes on past the length it states.");
const QString kPastSize = QStringLiteral("The file goes on longer than its size can hold.");

// Every worker from now on is the stand-in, doing as told (empty: the real one).
void UseWorker(const QStringList& behaviour) {
    if (behaviour.isEmpty())
        WorkerProcess::SetProgramForTesting(QString());
    else
        WorkerProcess::SetProgramForTesting(QCoreApplication::applicationDirPath() + "/fake_worker",
                                            behaviour);
    media::StopIdleWorkers();
}

} // namespace

class tst_decoder_bounds : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        m_env = std::make_unique<testsupport::TestEnv>();
        QVERIFY(QDir().mkpath(m_env->path("in")));
    }
    void cleanup() { UseWorker({}); }

    void endlessStreamIsCut_data() {
        QTest::addColumn<QStringList>("said"); // the length the worker states, and whether it guesses
        QTest::addColumn<qint64>("fileBytes");
        QTest::addColumn<qint64>("seekMs");
        QTest::addColumn<int>("rate"); // asked of the decoder; 0: the file's own (44.1 kHz)
        QTest::addColumn<qint64>("limitMs");
        QTest::addColumn<QString>("reason");
        const qint64 small = 4096;
        const qint64 smallMs = wire::LongestMsFor(small); // 66.5 s
        const qint64 large = 1 << 20;
        // A stated length: half again, 10 s at least.
        QTest::newRow("1 s stated") << QStringList{"1000"} << large << qint64(0) << 0 << qint64(11000)
                                    << kPastStated;
        QTest::newRow("60 s stated") << QStringList{"60000"} << large << qint64(0) << 0 << qint64(90000)
                                     << kPastStated;
        QTest::newRow("60 s stated, read from 50 s")
            << QStringList{"60000"} << large << qint64(50000) << 0 << qint64(90000) << kPastStated;
        QTest::newRow("60 s stated, at 8 kHz")
            << QStringList{"60000"} << large << qint64(0) << 8000 << qint64(90000) << kPastStated;
        QTest::newRow("60 s stated, at 96 kHz from 30 s")
            << QStringList{"60000"} << large << qint64(30000) << 96000 << qint64(90000) << kPastStated;
        // No length: what the file's bytes hold.
        QTest::newRow("no length") << QStringList{"-1"} << small << qint64(0) << 0 << smallMs << kPastSize;
        // A length only guessed from the bit rate: ten times, and 10 s, within
        // what the bytes hold.
        QTest::newRow("1 s guessed") << QStringList{"1000", "estimate"} << large << qint64(0) << 0
                                     << qint64(20000) << kPastStated;
        QTest::newRow("5 s guessed") << QStringList{"5000", "estimate"} << large << qint64(0) << 0
                                     << qint64(60000) << kPastStated;
        QTest::newRow("60 s guessed, nearer the bytes' bound")
            << QStringList{"60000", "estimate"} << small << qint64(0) << 0 << smallMs << kPastSize;
        QTest::newRow("60 s stated, nearer the bytes' bound")
            << QStringList{"60000"} << small << qint64(0) << 0 << smallMs << kPastSize;
    }

    // Read to the end: decoding fails with the reason once the stream has
    // run past its bound, counted from the point sought at the rate asked,
    // never sooner; and it stays failed.
    void endlessStreamIsCut() {
        QFETCH(QStringList, said);
        QFETCH(qint64, fileBytes);
        QFETCH(qint64, seekMs);
        QFETCH(int, rate);
        QFETCH(qint64, limitMs);
        QFETCH(QString, reason);
        UseWorker(QStringList{"endless"} + said);
        const QString path = m_env->path("in/endless.wav");
        QVERIFY(testsupport::writeFileBytes(path, QByteArray(fileBytes, 'x')));

        AudioDecoder d;
        QVERIFY2(d.Open(path), qPrintable(d.ErrorText()));
        if (rate > 0) d.SetOutput(rate, 2, SampleKind::S16);
        if (seekMs > 0) QVERIFY(d.Seek(seekMs));
        const int outRate = d.OutputRate();
        std::vector<char> buffer(size_t(4096) * size_t(d.BytesPerFrame()));
        qint64 frames = 0;
        qint64 got = 0;
        while ((got = d.Read(buffer.data(), 4096)) > 0)
            frames += got;
        QCOMPARE(got, qint64(-1));
        QCOMPARE(d.ErrorText(), reason);
        QCOMPARE(d.Read(buffer.data(), 4096), qint64(-1));
        QVERIFY(!d.Seek(0));
        const qint64 allowed = (limitMs - seekMs) * outRate / 1000;
        QVERIFY2(frames <= allowed && frames > allowed - kPieceFrames,
                 qPrintable(QStringLiteral("%1 frames for %2").arg(frames).arg(allowed)));
    }

    void toolsLeaveNoFile_data() {
        QTest::addColumn<QString>("tool");
        QTest::newRow("converter") << "converter";
        QTest::newRow("splitter") << "splitter"; // a range, from 5 s on for a minute
        QTest::newRow("joiner") << "joiner";
    }

    // A file said to last 20 s whose decoder never ends: the item fails with
    // the reason, and neither the output nor its partial file stays.
    void toolsLeaveNoFile() {
        QFETCH(QString, tool);
        UseWorker({"endless", "20000"});
        const QString source = m_env->path("in/twenty.wav");
        QVERIFY(testsupport::writeFileBytes(source, QByteArray(1 << 20, 'x')));
        const QString folder = m_env->path("out-" + tool);
        QVERIFY(QDir().mkpath(folder));
        const QString out = folder + "/out.wav";
        QString description;
        if (tool == "joiner") {
            cAudioJoin j;
            testsupport::EndRecorder r(j, 120000);
            j.setOutputFormat(1);
            j.SetWAVSettings(audio::tWAVSettings{44100, 2, 16});
            j.AddFile(source, -1, -1);
            j.setDestinationFile(out);
            j.StartJoin();
            QVERIFY(r.waitFor(1));
            QCOMPARE(r.terminals, QStringList{"error"});
            description = r.descriptions.first();
        } else {
            cAudioConverter c;
            testsupport::EndRecorder r(c, 120000);
            c.setOutputFormat(1);
            c.SetWAVSettings(audio::tWAVSettings{44100, 2, 16});
            if (tool == "splitter") {
                c.setRangeStart(5);
                c.setRangeLength(60);
            }
            c.setSourceFile(source);
            c.setDestinationFile(out);
            c.StartConvert();
            QVERIFY(r.waitFor(1));
            QCOMPARE(r.terminals, QStringList{"error"});
            description = r.descriptions.first();
        }
        QVERIFY2(description.contains(kPastStated), qPrintable(description));
        QCOMPARE(testsupport::folderEntries(folder), QStringList());
    }

    // Each frame of the stand-in's stream holds one of NaN, +inf, -inf,
    // +3.4e38, -3.4e38 on both channels, in turn; a 16-bit WAV made of it
    // holds silence and full scale of the same sign.
    void nonFiniteSamplesAreClamped() {
        UseWorker({"nonfinite"});
        const QString source = m_env->path("in/nonfinite.wav");
        QVERIFY(testsupport::writeFileBytes(source, QByteArray(1 << 20, 'x')));
        const QString out = m_env->path("nonfinite-out.wav");
        cAudioConverter c;
        testsupport::EndRecorder r(c, 120000);
        c.setOutputFormat(1);
        c.SetWAVSettings(audio::tWAVSettings{44100, 2, 16});
        c.setSourceFile(source);
        c.setDestinationFile(out);
        c.StartConvert();
        QVERIFY(r.waitFor(1));
        QVERIFY2(r.terminals == QStringList{"done"}, qPrintable(r.descriptions.join(';')));
        const QByteArray pcm = testsupport::wavPcm(out);
        QCOMPARE(pcm.size(), qsizetype(44100) * 4);
        const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
        const qint16 expected[] = {0, 32767, -32768, 32767, -32768};
        for (qsizetype i = 0; i < pcm.size() / 2; ++i)
            if (samples[i] != expected[(i / 2) % 5])
                QFAIL(qPrintable(QStringLiteral("sample %1 is %2").arg(i).arg(samples[i])));
    }

private:
    std::unique_ptr<testsupport::TestEnv> m_env;
};

QTEST_GUILESS_MAIN(tst_decoder_bounds)
#include "tst_decoder_bounds.moc"
