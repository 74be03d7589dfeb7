// Files are examined and decoded in worker processes, inside limits that
// hold for any file: files whose cost no header check can see (a decoder's
// tables built from valid fields, a rate that sizes a resampler, a tag that
// inflates, a length nobody can hold) are read or refused at once, the
// program's own memory does not move, and a worker that is lost mid-file
// fails that file alone.
#include "audio/AudioDecoder.h"
#include "components/cAudioConverter.h"
#include "files/Descriptor.h"
#include "wire/WorkerMessages.h"
#include "wire/WorkerProtocol.h"
#include "workerhost/MediaWorkers.h"
#include "workerhost/WorkerProcess.h"

#include "ExaminerRequests.h"
#include "HeldExaminers.h"
#include "HostileFiles.h"
#include "MediaTools.h"
#include "TestEnv.h"
#include "WavFixtures.h"
#include "WorkerSpend.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using audio::AudioDecoder;
using components::cAudioConverter;
namespace media = workerhost::media;

namespace {

// What may be said of a file that cannot be read: a sentence of ours, never
// the text of an exception or a library's code.
void CheckReason(const QString& reason) {
    QVERIFY(!reason.isEmpty());
    for (const char* leak : {"vector", "_M_", "bad_alloc", "std::", "errno"})
        QVERIFY2(!reason.contains(QLatin1String(leak)), qPrintable(reason));
}

// Converts source to a WAV beside it; the Error text, or "" when it is Done.
QString Convert(cAudioConverter& c, const QString& source, const QString& destination,
                const std::function<void()>& onFirstProgress = {}) {
    QSignalSpy done(&c, &cAudioConverter::Done);
    QSignalSpy error(&c, &cAudioConverter::Error);
    bool fired = false;
    QMetaObject::Connection hook;
    if (onFirstProgress)
        hook = QObject::connect(&c, &cAudioConverter::Progress, [&](qint32 percent) {
            if (percent > 0 && !fired) {
                fired = true;
                onFirstProgress();
            }
        });
    c.setSourceFile(source);
    c.setDestinationFile(destination);
    c.StartConvert();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done.count() + error.count() == 1, 120000); }();
    QObject::disconnect(hook);
    return error.isEmpty() ? QString() : error.first().at(1).toString();
}

using testsupport::ProcessState;

} // namespace

class tst_media_workers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        m_env = std::make_unique<testsupport::TestEnv>();
        const QString tone = m_env->path("start-tone.wav");
        testsupport::WavSpec s;
        QVERIFY(testsupport::writeWav(tone, s, testsupport::tonePcm(s, 44100)));
        m_startCpu = testsupport::WorkerStartCpu(tone);
    }

    void boundedFiles_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("hasAudio");
        QTest::addColumn<qint64>("maxMs");
        for (const testsupport::BoundedFile& f : testsupport::filesBoundedByTheWorkers())
            QTest::newRow(f.name) << f.bytes << QString::fromLatin1(f.suffix) << f.hasAudio << f.maxMs;
    }

    // Examined, its tags read, decoded and converted: each step is read or
    // refused within the CPU limits of the worker requests it makes, for the
    // program and its workers together (with room for the workers the pool
    // starts or replaces meanwhile), the program's memory barely moves and no
    // worker goes past its budget. Which limit a file meets first, memory or
    // time, depends on the machine: either is a right answer.
    void boundedFiles() {
        QFETCH(QByteArray, content);
        QFETCH(QString, suffix);
        QFETCH(bool, hasAudio);
        QFETCH(qint64, maxMs);
        const QString path = m_env->path("bounded") + "/file." + suffix;
        QVERIFY(QDir().mkpath(m_env->path("bounded")));
        QVERIFY(testsupport::writeFileBytes(path, content));
        content.clear();

        QVERIFY(testsupport::ResetPeakMemory());
        const qint64 baseKb = testsupport::PeakMemoryKb();
        {
            testsupport::ProgramSpend spend;
            cAudioConverter c;
            const qint32 opened = c.OpenSource(path);
            if (hasAudio) QCOMPARE(opened, qint32(cAudioConverter::OpenOk));
            if (opened == cAudioConverter::OpenOk) {
                QVERIFY2(c.Duration() <= maxMs, qPrintable(QString::number(c.Duration())));
                QVERIFY(c.ReadTags(path));
                QVERIFY(c.TagTitle().size() <= wire::kMaxTagChars);
            }
            const int requests = opened == cAudioConverter::OpenOk ? 2 : 1; // examined, tags read
            CheckSpend(spend, requests * wire::kExamineCpuMs);
        }
        {
            testsupport::ProgramSpend spend;
            AudioDecoder d;
            if (d.Open(path)) {
                QVERIFY(d.DurationMs() <= maxMs);
                d.SetOutput(44100, 2, wire::SampleKind::Float);
                std::vector<char> buffer(size_t(8192) * size_t(d.BytesPerFrame()));
                qint64 n = 0;
                for (int i = 0; i < 64 && (n = d.Read(buffer.data(), 8192)) > 0; ++i) {
                }
                if (n < 0) CheckReason(d.ErrorText());
            } else {
                CheckReason(d.ErrorText());
            }
            // Opened, and the one piece a hostile file may make costly (an
            // ordinary one decodes its pieces in milliseconds).
            CheckSpend(spend, 2 * wire::kDecodeCpuMs);
        }
        {
            testsupport::ProgramSpend spend;
            cAudioConverter c;
            c.setOutputFormat(1);
            const QString error = Convert(c, path, m_env->path("bounded") + "/out.wav");
            if (!error.isEmpty()) CheckReason(error);
            if (hasAudio) QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        const qint64 grownKb = testsupport::PeakMemoryKb() - baseKb;
        if (!testsupport::kPeakMemoryHolds) return;
        QVERIFY2(grownKb < 48 * 1024, qPrintable(QString::number(grownKb)));
        // A worker's peak: what its libraries take, and its budget on top.
        QVERIFY2(testsupport::ProgramSpend::WorkerPeakKb() < 400 * 1024,
                 qPrintable(QString::number(testsupport::ProgramSpend::WorkerPeakKb())));
    }

    // A file whose examination the worker cannot finish within its limits is
    // refused with the limit it met (the codebooks cost memory and time
    // alike: a slower machine meets the time limit first), and the next file
    // is examined as usual.
    void limitsNameTheReason() {
        const QString bomb = m_env->path("bounded") + "/bomb.wav";
        QVERIFY(QDir().mkpath(m_env->path("bounded")));
        QVERIFY(testsupport::writeFileBytes(
            bomb, testsupport::hostile::wavVorbis(testsupport::hostile::vorbisCodebookSetup())));
        cAudioConverter c;
        const qint32 refused = c.OpenSource(bomb);
        QVERIFY2(refused == cAudioConverter::OpenOverMemory || refused == cAudioConverter::OpenOverTime,
                 qPrintable(QString::number(refused)));
        const QString tone = m_env->path("bounded") + "/tone.wav";
        testsupport::WavSpec s;
        QVERIFY(testsupport::writeWav(tone, s, testsupport::tonePcm(s, 44100)));
        QCOMPARE(c.OpenSource(tone), qint32(cAudioConverter::OpenOk));
        QCOMPARE(c.Duration(), 1000);
    }

    // Two frames before 600 MB that hold none (a hole in the file): the
    // demuxer's search for the next frame ends with the examination's
    // reading, so the file is shown, no longer than its frames, well within
    // the worker's limit (the whole search would take it seconds).
    void framesBeforeAVastHoleAreShown() {
        QVERIFY(QDir().mkpath(m_env->path("bounded")));
        const QString path = m_env->path("bounded") + "/hole.mp3";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 2; ++i)
            f.write(QByteArray("\xff\xe3\x18\xc4", 4) + QByteArray(68, '\0')); // 8 kbit/s, 52 ms each
        QVERIFY(f.resize(qint64(600) << 20)); // the rest a hole: no disk space taken
        f.close();
        testsupport::ProgramSpend spend;
        cAudioConverter c;
        QCOMPARE(c.OpenSource(path), qint32(cAudioConverter::OpenOk));
        QVERIFY2(c.Duration() <= 1500, qPrintable(QString::number(c.Duration())));
        CheckSpend(spend, wire::kExamineCpuMs);
    }

    // A 70-minute VBR MP3 without a VBR header (a minute's frames over and
    // over): its length is its frames counted, each at its own bit rate,
    // not a guess from the first ones, within the examination's reading.
    void longVbrWithoutHeaderIsCounted() {
        QVERIFY(QDir().mkpath(m_env->path("long")));
        const QString minute = m_env->path("long") + "/minute.mp3";
        QVERIFY(testsupport::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=20", "-f", "lavfi",
                                        "-i", "anoisesrc=d=40:c=pink:r=44100:a=0.3", "-filter_complex",
                                        "[0]aformat=channel_layouts=stereo[a];[1]aformat=channel_layouts="
                                        "stereo[b];[a][b]concat=n=2:v=0:a=1",
                                        "-c:a", "libmp3lame", "-q:a", "2", "-write_xing", "0",
                                        "-id3v2_version", "0", minute}));
        const qint64 frames = testsupport::decodedFrames(minute);
        QVERIFY(frames > 0);
        QFile one(minute);
        QVERIFY(one.open(QIODevice::ReadOnly));
        const QByteArray bytes = one.readAll();
        const QString path = m_env->path("long") + "/seventy.mp3";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 70; ++i)
            QCOMPARE(f.write(bytes), bytes.size());
        f.close();
        testsupport::ProgramSpend spend;
        cAudioConverter c;
        QCOMPARE(c.OpenSource(path), qint32(cAudioConverter::OpenOk));
        const double expected = 70.0 * double(frames) / 44100.0;
        QVERIFY2(qAbs(c.Duration() / 1000.0 - expected) <= 0.1,
                 qPrintable(QStringLiteral("%1 ms for %2 s").arg(c.Duration()).arg(expected)));
        CheckSpend(spend, 400); // the examination's reading
    }

    void workerLostMidConversion_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("reason");
        QTest::newRow("killed") << int(SIGKILL) << "The decoder of the file was stopped.";
        // No time limit: it was stopped, and killed for it.
        QTest::newRow("stopped") << int(SIGSTOP) << "The decoder of the file was stopped.";
        QTest::newRow("faulted") << int(SIGSEGV) << "The decoder failed on the file.";
    }

    // The decoder's worker is lost while it converts: that file fails with
    // the reason, no output is left, and the next conversion works.
    void workerLostMidConversion() {
        QFETCH(int, signal);
        QFETCH(QString, reason);
        QVERIFY(QDir().mkpath(m_env->path("lost")));
        const QString source = m_env->path("lost") + "/long.wav";
        testsupport::WavSpec s;
        QVERIFY(testsupport::writeWav(source, s, testsupport::tonePcm(s, qint64(44100) * 120)));
        cAudioConverter c;
        c.setOutputFormat(3); // MP3: slow enough to be caught halfway
        const QString out = m_env->path("lost") + "/long.mp3";
        const QString error = Convert(c, source, out, [&] {
            const std::vector<pid_t> decoders = media::DecoderPids();
            QCOMPARE(decoders.size(), size_t(1));
            ::kill(decoders.front(), signal);
        });
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(!QFile::exists(out));

        const QString next = m_env->path("lost") + "/short.wav";
        QVERIFY(testsupport::writeWav(next, s, testsupport::tonePcm(s, 44100)));
        c.setOutputFormat(1);
        QCOMPARE(Convert(c, next, m_env->path("lost") + "/short-out.wav"), QString());
        QVERIFY(QFile::exists(m_env->path("lost") + "/short-out.wav"));
    }

    // An examining worker that ended while idle is replaced unseen.
    void idleExaminerLostIsReplaced() {
        const QString tone = m_env->path("bounded") + "/tone.wav";
        QVERIFY(QDir().mkpath(m_env->path("bounded")));
        testsupport::WavSpec s;
        QVERIFY(testsupport::writeWav(tone, s, testsupport::tonePcm(s, 44100)));
        cAudioConverter c;
        QCOMPARE(c.OpenSource(tone), qint32(cAudioConverter::OpenOk));
        const std::vector<pid_t> examiners = media::ExaminerPids();
        QVERIFY(!examiners.empty());
        for (const pid_t pid : examiners)
            ::kill(pid, SIGKILL);
        // Each is reaped the moment it ends, idle as it is, not at the next file.
        for (const pid_t pid : examiners)
            QTRY_VERIFY(ProcessState(pid) == '?');
        QCOMPARE(c.OpenSource(tone), qint32(cAudioConverter::OpenOk));
        for (const pid_t pid : media::ExaminerPids())
            QVERIFY(std::find(examiners.begin(), examiners.end(), pid) == examiners.end());
    }

    // The examiner started ahead of need (as the program starts) reads what
    // its requests spend as any other does: ordinary files examined one after
    // another at the whole limit cost a run's budget nothing, and the run's
    // next file still has the whole limit.
    void examinerStartedAheadChargesOnlyWhatIsCostly() {
        const QString tone = m_env->path("ahead") + "/tone.wav";
        QVERIFY(QDir().mkpath(m_env->path("ahead")));
        testsupport::WavSpec s;
        QVERIFY(testsupport::writeWav(tone, s, testsupport::tonePcm(s, 4410)));
        media::StopIdleWorkers();
        media::PrepareInBackground();
        QTRY_COMPARE(media::ExaminerPids().size(), size_t(1));
        const pid_t ahead = media::ExaminerPids().front();
        auto budget = std::make_shared<media::ExaminationBudget>();
        std::vector<wire::Examination> results;
        std::thread([&] {
            const media::BudgetScope charged(budget);
            for (int i = 0; i < 4; ++i)
                results.push_back(media::Examine(tone).result);
        }).join();
        QCOMPARE(results, std::vector<wire::Examination>(4, wire::Examination::Ok));
        QCOMPARE(media::ExaminerPids(), std::vector<pid_t>{ahead}); // each went to it
        QCOMPARE(budget->Take(), wire::kExamineCpuMs);
        budget->Settle(wire::kExamineCpuMs, 0);
    }

    // Files sent ahead to workers that all stop answering: the thread that
    // waits for the first holds up none of the others. Each worker is
    // stopped at its deadline, whoever waits for it, and each file is asked
    // once more of another at once, beside the first file's second ask
    // rather than after it.
    void filesLostTogetherAreAskedAgainTogether() {
        testsupport::HeldExaminers held(m_env->path("together/held"));
        QVERIFY(held.fill(m_env->path("together/warm")));
        QStringList files;
        for (int i = 0; i < media::ExaminerCount(); ++i) {
            files << m_env->path(QString("together/song %1.wav").arg(i));
            QVERIFY(testsupport::writeSilentWav(files.last(), 0.1));
        }
        const testsupport::ExaminerRequests requests;
        std::vector<wire::Examination> results;
        // A short deadline keeps the test short: nothing is ever answered.
        workerhost::WorkerProcess::SetDeadlineForTesting(3000);
        std::thread([&] {
            std::vector<workerhost::SourceFile> ahead;
            for (const QString& f : files)
                ahead.push_back(workerhost::OpenSourceFile(f));
            // One to each worker: the pool is full, and each is idle.
            media::ExamineAhead(std::move(ahead));
            for (const QString& f : files)
                results.push_back(media::Examine(f).result);
        }).join();
        workerhost::WorkerProcess::SetDeadlineForTesting(0);
        QCOMPARE(results, std::vector<wire::Examination>(files.size(), wire::Examination::OverTime));
        const auto log = requests.log();
        qsizetype firstEnded = -1; // the first file's last request ended
        for (qsizetype i = 0; i < log.size(); ++i)
            if (log[i].event == media::RequestEvent::Done && log[i].path == files[0]) firstEnded = i;
        QVERIFY(firstEnded >= 0);
        for (const QString& f : files.mid(1)) {
            int sent = 0;
            qsizetype again = -1;
            for (qsizetype i = 0; i < log.size() && again < 0; ++i)
                if (log[i].event == media::RequestEvent::Sent && log[i].path == f && ++sent == 2) again = i;
            QVERIFY2(again >= 0 && again < firstEnded, qPrintable(f + " asked again after the first file"));
        }
    }

    // Files sent ahead once the pool is full go to a worker several to a
    // message, and each is answered as soon as the worker is done with it.
    // A worker lost mid-batch costs only the files not yet answered: the
    // one it was on is blamed (asked once more, by itself), those behind it
    // are asked again elsewhere, those answered before it are not; files
    // that fail on their own merits are answered beside the rest. A worker
    // that hangs mid-batch is caught within one file's deadline of its last
    // answer, not the whole batch's.
    void batchAnswersEachFile_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("expected"); // wire::Examination of each
        QTest::addColumn<QList<int>>("asked");    // how often each is sent
        QTest::addColumn<int>("deadlineMs");      // a file's deadline, when the test shortens it
        const int ok = int(wire::Examination::Ok);
        QTest::newRow("a file ends its worker the first time")
            << QStringList{"a", "kill b", "c", "d"} << QList<int>{ok, ok, ok, ok} << QList<int>{1, 2, 2, 2}
            << 0;
        QTest::newRow("a file past its limit")
            << QStringList{"a", "b", "spin c", "d"}
            << QList<int>{ok, ok, int(wire::Examination::OverTime), ok} << QList<int>{1, 1, 1, 2} << 0;
        QTest::newRow("passing and failing files")
            << QStringList{"notmedia a", "b", "notmedia c", "d"}
            << QList<int>{int(wire::Examination::NotMedia), ok, int(wire::Examination::NotMedia), ok}
            << QList<int>{1, 1, 1, 1} << 0;
        // A whole batch, so that the batch's time and a file's lie far apart.
        QTest::newRow("a file stalls its worker")
            << QStringList{"a", "stall b", "c", "d", "e", "f"} << QList<int>(6, ok)
            << QList<int>{1, 2, 2, 2, 2, 2} << 3000;
    }

    void batchAnswersEachFile() {
        QFETCH(QStringList, names);
        QFETCH(QList<int>, expected);
        QFETCH(QList<int>, asked);
        QFETCH(int, deadlineMs);
        const QString folder = m_env->path(QStringLiteral("batch/%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder + "/ended"));
        workerhost::WorkerProcess::SetProgramForTesting(
            QCoreApplication::applicationDirPath() + "/fake_worker", {"once", folder + "/ended"});
        media::StopIdleWorkers();
        // One warm file to each worker the pool may run, which fills it
        // (each finds the ones before it busy), then the batch.
        QStringList warm, files;
        for (int i = 0; i < media::ExaminerCount(); ++i)
            warm << folder + QStringLiteral("/warm %1.wav").arg(i);
        for (const QString& name : names)
            files << folder + "/" + name + ".wav";
        for (const QString& f : warm + files)
            QVERIFY(testsupport::writeSilentWav(f, 0.1));
        const testsupport::ExaminerRequests requests;
        QList<int> results;
        if (deadlineMs > 0) workerhost::WorkerProcess::SetDeadlineForTesting(deadlineMs);
        QElapsedTimer took; // from the last answer before the batch's
        std::thread([&] {
            // Each warm file alone, as the pool grows; the batch once it is full.
            for (const QStringList& some : {warm, files}) {
                std::vector<workerhost::SourceFile> ahead;
                for (const QString& f : some)
                    ahead.push_back(workerhost::OpenSourceFile(f));
                media::ExamineAhead(std::move(ahead));
            }
            for (const QString& f : warm)
                media::Examine(f);
            took.start();
            for (const QString& f : files)
                results << int(media::Examine(f).result);
        }).join();
        const qint64 tookMs = took.elapsed();
        workerhost::WorkerProcess::SetDeadlineForTesting(0);
        media::StopIdleWorkers();
        workerhost::WorkerProcess::SetProgramForTesting(QString());
        QCOMPARE(results, expected);
        // The hung worker's deadline ran from its answer before: one file's
        // time and the asking again, far from the batch's six.
        if (deadlineMs > 0) QVERIFY2(tookMs < 2 * deadlineMs, qPrintable(QString("took %1 ms").arg(tookMs)));
        // Sent together: once each before any was done with.
        const auto log = requests.log();
        QHash<QString, int> sent;
        qsizetype firstDone = log.size();
        for (qsizetype i = 0; i < log.size(); ++i) {
            if (!files.contains(log[i].path)) continue;
            if (log[i].event == media::RequestEvent::Done) firstDone = std::min(firstDone, i);
            if (log[i].event == media::RequestEvent::Sent && i < firstDone) ++sent[log[i].path];
        }
        for (const QString& f : files)
            QVERIFY2(sent.value(f) == 1, qPrintable(f + " not sent with the rest"));
        QList<int> times;
        for (const QString& f : files) {
            times << 0;
            for (const auto& entry : log)
                times.last() += entry.event == media::RequestEvent::Sent && entry.path == f;
        }
        QCOMPARE(times, asked);
    }

    // A file the examiners' headers leave open is asked of a worker with
    // FFmpeg under the same rules as any examination: a worker lost on it
    // (ended or stalled) is replaced and the file asked once more, a limit
    // passed is the file's answer, as is a file that is no media.
    void filesLeftToFFmpegKeepTheRules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("expected"); // wire::Examination
        QTest::addColumn<int>("deadlineMs");
        const int ok = int(wire::Examination::Ok);
        QTest::newRow("answered") << "a" << ok << 0;
        QTest::newRow("ends its worker the first time") << "kill b" << ok << 0;
        QTest::newRow("stalls its worker the first time") << "stall c" << ok << 3000;
        QTest::newRow("past its limit") << "spin d" << int(wire::Examination::OverTime) << 0;
        QTest::newRow("no media") << "notmedia e" << int(wire::Examination::NotMedia) << 0;
    }

    void filesLeftToFFmpegKeepTheRules() {
        QFETCH(QString, name);
        QFETCH(int, expected);
        QFETCH(int, deadlineMs);
        const QString folder = m_env->path(QStringLiteral("left/%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder + "/ended"));
        const QString file = folder + "/" + name + ".wav";
        QVERIFY(testsupport::writeSilentWav(file, 0.1));
        workerhost::WorkerProcess::SetProgramForTesting(
            QCoreApplication::applicationDirPath() + "/fake_worker", {"leave-once", folder + "/ended"});
        media::StopIdleWorkers();
        if (deadlineMs > 0) workerhost::WorkerProcess::SetDeadlineForTesting(deadlineMs);
        wire::MediaFacts facts;
        std::thread([&] { facts = media::Examine(file); }).join();
        const std::vector<pid_t> examiners = media::ExaminerPids();
        workerhost::WorkerProcess::SetDeadlineForTesting(0);
        media::StopIdleWorkers();
        workerhost::WorkerProcess::SetProgramForTesting(QString());
        QCOMPARE(int(facts.result), expected);
        if (expected == int(wire::Examination::Ok)) QCOMPARE(facts.durationMs, 1000);
        // The examiner that left it is not blamed for it.
        QCOMPARE(examiners.size(), size_t(1));
        // Where it was lost once, the worker with FFmpeg ended on it (its
        // note) and the next one answered.
        const bool lostOnce = name.startsWith("kill") || name.startsWith("stall");
        QCOMPARE(QFile::exists(folder + "/ended/" + name + ".wav"), lostOnce);
    }

    // A batch asks about 1 to kMaxBatch files, and its message is refused
    // past its bound before a byte of it is read; each file's answer is a
    // kExamined, held to that message's own bound.
    void batchBounds_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count"); // files read from it; -1: refused
        auto batchOf = [](int files) {
            wire::ExamineBatch batch;
            for (int i = 0; i < files; ++i)
                batch.files.push_back(
                    wire::FileRequest{QStringLiteral("song %1.mp3").arg(i), wire::kExamineCpuMs});
            return wire::Encode(batch);
        };
        QTest::newRow("one file") << batchOf(1) << 1;
        QTest::newRow("a whole batch") << batchOf(wire::kMaxBatch) << wire::kMaxBatch;
        QTest::newRow("no file") << batchOf(0) << -1;
        QTest::newRow("a file more") << batchOf(wire::kMaxBatch + 1) << -1;
        QTest::newRow("cut short") << batchOf(3).chopped(4) << -1;
    }

    void batchBounds() {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        wire::ExamineBatch batch;
        QCOMPARE(wire::Decode(body, batch), count >= 0);
        if (count >= 0) QCOMPARE(qsizetype(batch.files.size()), qsizetype(count));
        QVERIFY(wire::kMaxBatch <= wire::kMaxPassed);
        for (const quint32 type : {quint32(wire::kExamineBatch), quint32(wire::kExamined)}) {
            const qint64 bound = wire::MaxBody(type);
            QVERIFY(bound < qint64(wire::kMaxBody));
            int fds[2];
            QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
            const files::Descriptor ours(fds[0]), peer(fds[1]);
            const quint32 header[2] = {type, quint32(bound + 1)};
            QCOMPARE(::send(peer.get(), header, sizeof header, MSG_NOSIGNAL), qint64(sizeof header));
            wire::Message msg;
            QCOMPARE(wire::Receive(ours.get(), msg, 5000), wire::Received::Broken);
        }
    }

    void peerGoneIsClosed_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("before a message") << "nothing";
        QTest::newRow("halfway through a message") << "half";
        QTest::newRow("with our request unread") << "unread";
    }

    // A worker that is killed has gone, whatever it was doing then: in the
    // middle of an answer, or with a request of ours still unread (which
    // resets the connection). Only that tells its end from a worker that
    // said something broken.
    void peerGoneIsClosed() {
        QFETCH(QString, how);
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        if (how == "half") {
            // A header that promises 4,096 bytes, and 100 of them.
            const quint32 header[2] = {wire::kExamined, 4096};
            QByteArray cut(reinterpret_cast<const char*>(header), sizeof header);
            cut += QByteArray(100, 'x');
            QCOMPARE(::send(fds[1], cut.constData(), size_t(cut.size()), 0), ssize_t(cut.size()));
        } else if (how == "unread") {
            QVERIFY(wire::Send(fds[0], wire::kExamine, "request"));
        }
        ::close(fds[1]);
        wire::Message msg;
        QCOMPARE(wire::Receive(fds[0], msg, 1000), wire::Received::Closed);
        ::close(fds[0]);
    }

    // --- A file is handed to a worker open, and the worker reads nothing else.

    void workerReadsTheHandedFile_data() {
        QTest::addColumn<QString>("replacement");
        QTest::newRow("path now names another file") << "file";
        QTest::newRow("path now names a FIFO with no writer") << "fifo";
        QTest::newRow("path removed") << "none";
    }

    // A file is opened, then its path is made to name something else before
    // the worker is asked about it: the worker examines and decodes what was
    // handed to it (one second of tone, not the three seconds now at the
    // path, nor a FIFO it would wait on), and while it decodes it holds that
    // file, its channel and its standard descriptors, nothing more.
    void workerReadsTheHandedFile() {
        QFETCH(QString, replacement);
        const QString folder = m_env->path("handed-" + replacement);
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/tone.wav";
        testsupport::WavSpec s;
        QVERIFY(testsupport::writeWav(path, s, testsupport::tonePcm(s, 44100)));
        const files::Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
        QVERIFY(file);
        struct stat handed {};
        QCOMPARE(::fstat(file.get(), &handed), 0);
        QVERIFY(QFile::remove(path));
        if (replacement == "file") {
            QVERIFY(testsupport::writeWav(path, s, testsupport::tonePcm(s, 3 * 44100)));
        } else if (replacement == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }

        QString why;
        std::unique_ptr<workerhost::WorkerProcess> w =
            workerhost::WorkerProcess::Start(workerhost::WorkerProcess::Role::Media, &why);
        QVERIFY2(w, qPrintable(why));
        // Far below the 30 s a worker waiting on the FIFO would be given.
        constexpr int kAnswerMs = 20000;
        wire::Message answer;
        QVERIFY(
            w->Send(wire::kExamine, wire::Encode(wire::FileRequest{path, wire::kExamineCpuMs}), file.get()));
        QVERIFY(w->Receive(answer, kAnswerMs));
        QCOMPARE(answer.type, quint32(wire::kExamined));
        wire::Reader examined(answer.body);
        QCOMPARE(examined.u32(), quint32(wire::Examination::Ok));
        QCOMPARE(examined.i64(), qint64(1000));

        QVERIFY(w->Ask(wire::kDecodeOpen, wire::Encode(wire::DecodeOpen{path}), wire::kDecodeOpened, answer,
                       kAnswerMs, file.get()));
        QCOMPARE(wire::Reader(answer.body).u32(), 1u);
        // The worker's descriptors while its decoder is open.
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(w->Pid());
        QStringList others;
        int sameFile = 0;
        for (const QString& name :
             QDir(fdDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char target[512] = {};
            const ssize_t length =
                ::readlink(QFile::encodeName(fdDir + "/" + name).constData(), target, sizeof target - 1);
            const QString link = QString::fromLocal8Bit(target, length > 0 ? length : 0);
            struct stat st {};
            const bool opened = ::stat(QFile::encodeName(fdDir + "/" + name).constData(), &st) == 0;
            // (A checking build keeps the error output, where its reports go.)
            if (name.toInt() <= 2 && (link == "/dev/null" || (testsupport::kCheckingBuild && name == "2")))
                continue;
            if (name == "3" && link.startsWith("socket:")) continue;
            // Its own memory figures, opened before its filter was set.
            if (link == QStringLiteral("/proc/%1/status").arg(w->Pid())) continue;
            if (opened && st.st_dev == handed.st_dev && st.st_ino == handed.st_ino) {
                ++sameFile;
                continue;
            }
            others << name + " -> " + link;
        }
        QCOMPARE(sameFile, 1);
        QVERIFY2(others.isEmpty(), qPrintable(others.join(", ")));

        qint64 frames = 0;
        for (;;) {
            QVERIFY(w->Ask(wire::kDecodeRead, wire::Encode(wire::DecodeRead{wire::kMaxReadFrames}),
                           wire::kDecodeData, answer, kAnswerMs));
            const qint64 n = wire::Reader(answer.body).i64();
            QVERIFY(n >= 0);
            if (n == 0) break;
            frames += n;
        }
        QCOMPARE(frames, qint64(44100));
    }

    void notAFileIsRefusedAtOnce_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO with no writer") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("device") << "device";
    }

    // A list may name what is no regular file: each is refused in the
    // program, before any worker hears of it and without waiting on it (a
    // FIFO with no writer would hold an open for good), by every way a
    // file is read.
    void notAFileIsRefusedAtOnce() {
        QFETCH(QString, kind);
        const QString folder = m_env->path("not-files");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/" + kind + ".wav";
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else
            QVERIFY(QFile::link("/dev/zero", path));

        cAudioConverter c;
        QCOMPARE(c.OpenSource(path), qint32(cAudioConverter::OpenNoFile));
        QVERIFY(!c.ReadTags(path));
        workerhost::SourceFile checked = workerhost::OpenSourceFile(path);
        QCOMPARE(checked.state,
                 kind == "folder" ? workerhost::SourceState::Folder : workerhost::SourceState::NotRegular);
        std::vector<workerhost::SourceFile> ahead;
        ahead.push_back(std::move(checked));
        media::ExamineAhead(std::move(ahead));
        QCOMPARE(media::Examine(path).result, wire::Examination::NoFile);
        AudioDecoder d;
        QVERIFY(!d.Open(path));
        QCOMPARE(d.ErrorText(), QStringLiteral("It is not a file but a folder, a device or a pipe."));
    }

    // A message takes one descriptor at most: any more that a peer sends with
    // it are closed, as is the one taken once the message is gone, and a
    // peer that goes halfway leaves none behind.
    void extraDescriptorsAreClosed() {
        // The descriptors passed are of a file of the test's own, and only
        // those are counted: the workers that earlier cases left starting or
        // ending open and close descriptors of their own meanwhile.
        testsupport::TestEnv env;
        QVERIFY(testsupport::writeFileBytes(env.path("passed"), "x"));
        const QByteArray passedFile = QFile::encodeName(QFileInfo(env.path("passed")).canonicalFilePath());
        auto openCount = [&] {
            qsizetype n = 0;
            for (const QFileInfo& fd :
                 QDir("/proc/self/fd").entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
                n += QFile::encodeName(fd.symLinkTarget()) == passedFile;
            return n;
        };
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        const files::Descriptor ours(fds[0]), peer(fds[1]);
        const qsizetype before = openCount();
        // A whole message with three descriptors, then a header promising
        // more than comes, with one.
        const quint32 header[2] = {wire::kExamine, 4};
        QByteArray whole(reinterpret_cast<const char*>(header), sizeof header);
        whole += "body";
        const int passed[3] = {::open(passedFile.constData(), O_RDONLY | O_CLOEXEC),
                               ::open(passedFile.constData(), O_RDONLY | O_CLOEXEC),
                               ::open(passedFile.constData(), O_RDONLY | O_CLOEXEC)};
        auto sendWith = [&](const QByteArray& bytes, int count) {
            iovec iov{const_cast<char*>(bytes.constData()), size_t(bytes.size())};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof passed)] = {};
            msghdr m{};
            m.msg_iov = &iov;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = CMSG_SPACE(sizeof(int) * size_t(count));
            cmsghdr* c = CMSG_FIRSTHDR(&m);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int) * size_t(count));
            std::memcpy(CMSG_DATA(c), passed, sizeof(int) * size_t(count));
            return ::sendmsg(peer.get(), &m, 0) == bytes.size();
        };
        QVERIFY(sendWith(whole, 3));
        QVERIFY(sendWith(QByteArray(reinterpret_cast<const char*>(header), sizeof header), 1));
        for (const int fd : passed)
            ::close(fd);
        QCOMPARE(openCount(), before);
        {
            wire::Message msg;
            QCOMPARE(wire::Receive(ours.get(), msg, 5000), wire::Received::Message);
            QCOMPARE(msg.body, QByteArray("body"));
            QVERIFY(msg.fd);
            QVERIFY(::fcntl(msg.fd.get(), F_GETFD) & FD_CLOEXEC);
            QCOMPARE(openCount(), before + 1);
        }
        QCOMPARE(openCount(), before);
        ::shutdown(peer.get(), SHUT_WR);
        wire::Message cut;
        QCOMPARE(wire::Receive(ours.get(), cut, 5000), wire::Received::Closed);
        QVERIFY(!cut.fd);
        QCOMPARE(openCount(), before);
    }

private:
    // A step's CPU for the program and its workers: the limits of the worker
    // requests it made, and the workers started on the way.
    void CheckSpend(const testsupport::ProgramSpend& spend, int limitsMs) const {
        const double bound = testsupport::WorkersCpuBound(limitsMs / 1000.0, m_startCpu);
        const double cpu = spend.cpu();
        QVERIFY2(cpu < bound, qPrintable(QStringLiteral("%1 s of CPU, bound %2 s").arg(cpu).arg(bound)));
    }

    std::unique_ptr<testsupport::TestEnv> m_env;
    double m_startCpu = 0; // testsupport::WorkerStartCpu, measured at the start
};

QTEST_GUILESS_MAIN(tst_media_workers)
#include "tst_media_workers.moc"
