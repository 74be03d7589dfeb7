// The program keeps its workers to their deadlines and believes nothing they
// say unchecked. A scripted worker (fake_worker) misbehaves in every way a
// worker can: it closes its channel and stays, stops itself, blocks in a
// call, sends a header longer than any message, the wrong answer, a rate of
// 0 or 10^9, a word as long as the text could never be, chatter while idle,
// or belongs to another build. Each ends that file or text with a reason
// within its deadline, the caller never hangs, and the next file works with
// the real worker. The real workers are copies of their role's loaded
// parent: each is this process's child, holds nothing of another's, ends as
// a worker started on its own does (its end read from the system, not
// from the parent), and outlives its parent, which is replaced when it is
// killed or stopped. And when the program is killed (SIGKILL) in the middle
// of examining, converting or speaking, no worker, parent or synthesis
// outlives it by more than a second.
#include "audio/AudioDecoder.h"
#include "components/cOrlath.h"
#include "wire/WorkerMessages.h"
#include "wire/WorkerProtocol.h"
#include "workerhost/MediaWorkers.h"
#include "workerhost/SpeechWorkers.h"
#include "workerhost/WorkerProcess.h"

#include "MediaTools.h"
#include "ProcessStatus.h"
#include "TestEnv.h"
#include "WavFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using audio::AudioDecoder;
using wire::Examination;
using workerhost::WorkerProcess;
namespace media = workerhost::media;
namespace speech = workerhost::speech;

namespace {

// The deadline the workers are held to here: short, so that the test does
// not wait the real ones.
constexpr int kDeadlineMs = 1500;
// What a caller may take beyond the deadline on a loaded machine: starting
// the worker, and being scheduled at all.
constexpr int kSlackMs = 8000;
// The size of the file the answers below are said of.
constexpr qint64 kFileBytes = 3360000;

QString Program(const QString& name) {
    return QCoreApplication::applicationDirPath() + "/" + name;
}

using testsupport::ProcessState;

bool Gone(pid_t pid) {
    const char state = ProcessState(pid);
    return state == '?' || state == 'Z';
}

// The namespace of a kind ("user", "mnt") a process is in.
QByteArray Namespace(pid_t pid, const char* kind) {
    char target[128] = {};
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/ns/" + kind;
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    return n > 0 ? QByteArray(target, n) : QByteArray();
}

// What a process holds open, one "<descriptor> <what>" each: "null" for
// /dev/null, "socket" for a socket, else the path it was opened by.
QStringList Descriptors(pid_t pid) {
    QStringList out;
    const QDir dir(QStringLiteral("/proc/%1/fd").arg(pid));
    QStringList fds = dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    std::sort(fds.begin(), fds.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    for (const QString& fd : fds) {
        struct stat st {};
        const QByteArray path = QFile::encodeName(dir.filePath(fd));
        if (::stat(path.constData(), &st) != 0) continue;
        if (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3))
            out << fd + " null";
        else if (S_ISSOCK(st.st_mode))
            out << fd + " socket";
        else
            out << fd + " " + QFile::symLinkTarget(dir.filePath(fd));
    }
    return out;
}

// A copy of the parent given: this process's child, which started no
// program of its own (it has the parent's command line), but another process.
bool CopyOf(pid_t pid, pid_t parent) {
    const QByteArray line = testsupport::fileBytes(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return pid > 0 && parent > 0 && pid != parent && WorkerProcess::StateOf(pid).parent == ::getpid() &&
           !line.isEmpty() && line == testsupport::fileBytes(QStringLiteral("/proc/%1/cmdline").arg(parent));
}

// Starts every worker from now on as the real one (an empty behaviour) or as
// the fake with the behaviour given; no worker of the other kind is kept.
void UseWorker(const QString& behaviour) {
    if (behaviour.isEmpty())
        WorkerProcess::SetProgramForTesting(QString());
    else
        WorkerProcess::SetProgramForTesting(Program("fake_worker"), {behaviour});
    media::StopIdleWorkers();
    speech::StopWorker();
}

} // namespace

class tst_workerprocess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        m_env = std::make_unique<testsupport::TestEnv>();
        QVERIFY(QDir().mkpath(m_env->path("files")));
        m_tone = m_env->path("files") + "/tone.wav";
        testsupport::WavSpec s;
        QVERIFY(testsupport::writeWav(m_tone, s, testsupport::tonePcm(s, 44100)));
        // The real worker first: the engine's voices are listed once.
        QCOMPARE(media::Examine(m_tone).result, Examination::Ok);
        components::cOrlath speech;
        QVERIFY(speech.VoiceCount() > 0);
        // Orphans of the probes come to this process, which sees them end.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        WorkerProcess::SetDeadlineForTesting(kDeadlineMs);
    }
    void cleanupTestCase() {
        UseWorker(QString());
        WorkerProcess::SetDeadlineForTesting(0);
    }

    void misbehaving_data() {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("reason"); // a part of the sentence, or the examination's result
        const QString failed = QString::number(qint32(Examination::ExaminerFailed));
        const QString overTime = QString::number(qint32(Examination::OverTime));
        const QString decoderFailed = "The decoder failed on the file.";
        const QString decoderTime = "The file cannot be decoded within the time limit.";
        const QString speechStuck = "The speech engine stopped answering.";
        const QString decoderStopped = "The decoder of the file was stopped.";
        const QString speechStopped =
            "The speech engine was stopped from outside before the speech was complete.";
        const QString speechBroken = "The speech worker broke off the speech.";
        const QString speechTooLong =
            "The speech engine spoke far longer than the text can last and was stopped.";
        const QString speechMiscounted =
            "The speech worker ended the speech with a count of samples other than it sent.";
        struct Row {
            const char* behaviour;
            QString examine, decode, speech;
        };
        const Row rows[] = {
            {"close", failed, decoderFailed, speechStuck}, // killed after a moment's grace
            // Killed for it, as the deadline would; examined as one that
            // stalled, but said to be stopped, not out of time.
            {"stop", overTime, decoderStopped, speechStopped},
            {"block", overTime, decoderTime, speechStuck},   // likewise
            {"oversized", failed, decoderFailed, QString()}, // no message of ours
            {"wrong", failed, decoderFailed, QString()},     // an answer of another kind
            {"rate0", failed, decoderFailed, QString()},     // below 1 kHz
            {"rate1e9", failed, decoderFailed, QString()},   // above 768 kHz
            {"wordlength", QString(), QString(), speechBroken},
            // Said beyond what any file or speech holds: a reason of 4 MiB, a
            // length the file's bytes cannot hold, pieces that only mark words.
            {"longerror", QString(), decoderFailed, QString()},
            {"longlength", failed, decoderFailed, QString()},
            {"silentpieces", QString(), QString(), speechBroken},
            // Speech without end, and an end that miscounts the speech.
            {"speakon", QString(), QString(), speechTooLong},
            {"miscount", QString(), QString(), speechMiscounted},
            // A text longer than the socket holds, to a worker that reads nothing.
            {"deaf", QString(), QString(), "The speech worker could not be started."},
        };
        for (const Row& r : rows) {
            if (!r.examine.isEmpty())
                QTest::addRow("examine, %s", r.behaviour) << r.behaviour << "examine" << r.examine;
            if (!r.decode.isEmpty())
                QTest::addRow("decode, %s", r.behaviour) << r.behaviour << "decode" << r.decode;
            if (!r.speech.isEmpty())
                QTest::addRow("speech, %s", r.behaviour) << r.behaviour << "speech" << r.speech;
        }
    }

    // The file or text the worker misbehaves on fails with the reason,
    // within the deadline; its worker is gone, reaped; the next one works.
    void misbehaving() {
        QFETCH(QString, behaviour);
        QFETCH(QString, task);
        QFETCH(QString, reason);
        UseWorker(behaviour);
        // Workers that answer at once, wrongly, are judged by what they say:
        // held to the real deadlines, so that a busy machine reading a long
        // answer runs into none. Those that go silent are held to the short one.
        const bool silent = QStringList{"close", "stop", "block", "deaf"}.contains(behaviour);
        WorkerProcess::SetDeadlineForTesting(silent ? kDeadlineMs : 0);
        const auto shortDeadlineAgain =
            qScopeGuard([] { WorkerProcess::SetDeadlineForTesting(kDeadlineMs); });
        const int deadlineMs = silent ? kDeadlineMs : wire::kSpeechPieceDeadlineMs;
        QElapsedTimer took;
        took.start();
        QString got;
        if (task == "examine") {
            got = QString::number(qint32(media::Examine(m_tone).result));
        } else if (task == "decode") {
            AudioDecoder d;
            std::vector<char> buffer(size_t(4096) * 4);
            if (!d.Open(m_tone) || d.Read(buffer.data(), 4096) < 0) got = d.ErrorText();
        } else {
            components::cOrlath speech;
            const QString text = behaviour == "deaf" ? QString(1 << 20, 'a') : QStringLiteral("Hello there.");
            if (speech.SpeakToWave(text, m_env->path("files") + "/speech.wav") != 0) got = speech.ErrorText();
        }
        QVERIFY2(took.elapsed() < deadlineMs + kSlackMs, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(got, reason);
        QVERIFY(!QFile::exists(m_env->path("files") + "/speech.wav"));

        UseWorker(QString());
        if (task == "examine") {
            const wire::MediaFacts facts = media::Examine(m_tone);
            QCOMPARE(facts.result, Examination::Ok);
            QCOMPARE(facts.durationMs, 1000);
        } else if (task == "decode") {
            AudioDecoder d;
            QVERIFY2(d.Open(m_tone), qPrintable(d.ErrorText()));
            std::vector<char> buffer(size_t(4096) * size_t(d.BytesPerFrame()));
            QCOMPARE(d.Read(buffer.data(), 4096), qint64(4096));
        } else {
            components::cOrlath speech;
            const QString out = m_env->path("files") + "/speech.wav";
            QCOMPARE(speech.SpeakToWave("Hello there.", out), 0);
            QVERIFY(QFile::remove(out));
        }
    }

    // A worker that computes all along, given little of a busy machine's
    // processors, is not taken for one that stalled: past its deadline it
    // is waited for again while it keeps computing, and its answer is had.
    // Here it answers after the deadline and a half, computing a fifth of
    // the time; one that computes nothing is ended at the deadline (above).
    void computingWorkerOutlastsItsDeadline_data() {
        QTest::addColumn<QString>("task");
        QTest::newRow("examine") << "examine";
        QTest::newRow("decode") << "decode";
    }
    void computingWorkerOutlastsItsDeadline() {
        QFETCH(QString, task);
        WorkerProcess::SetProgramForTesting(Program("fake_worker"),
                                            {"crawl", QString::number(kDeadlineMs * 3 / 2)});
        media::StopIdleWorkers();
        const auto realWorker = qScopeGuard([] { UseWorker(QString()); });
        if (task == "examine") {
            const wire::MediaFacts facts = media::Examine(m_tone);
            QCOMPARE(facts.result, Examination::Ok);
            QCOMPARE(facts.durationMs, 1000);
        } else {
            AudioDecoder d;
            QVERIFY2(d.Open(m_tone), qPrintable(d.ErrorText()));
        }
    }

    void answersAreChecked_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("believed");
        // Last, the audio format not read that the file's first bytes name.
        auto examined = [](quint32 result, qint64 ms, quint32 rate, quint32 channels, quint32 bits,
                           quint32 unread = 0) {
            wire::Writer w;
            w.u32(result).i64(ms).u32(rate).u32(channels).u32(bits).u32(1411).u32(0).u32(1);
            for (int i = 0; i < 7; ++i)
                w.text(QString());
            return w.u32(unread).data();
        };
        QTest::newRow("examined") << "examined" << examined(0, 1000, 44100, 2, 16) << true;
        QTest::newRow("examined, 1 kHz, 8 channels, 64 bits")
            << "examined" << examined(0, 1000, 1000, 8, 64) << true;
        QTest::newRow("examined, 768 kHz") << "examined" << examined(0, 1000, 768000, 1, 0) << true;
        QTest::newRow("examined, 999 Hz") << "examined" << examined(0, 1000, 999, 2, 16) << false;
        QTest::newRow("examined, 768,001 Hz") << "examined" << examined(0, 1000, 768001, 2, 16) << false;
        QTest::newRow("examined, no channel") << "examined" << examined(0, 1000, 44100, 0, 16) << false;
        QTest::newRow("examined, 9 channels") << "examined" << examined(0, 1000, 44100, 9, 16) << false;
        QTest::newRow("examined, 65 bits") << "examined" << examined(0, 1000, 44100, 2, 65) << false;
        QTest::newRow("examined, negative length") << "examined" << examined(0, -1, 44100, 2, 16) << false;
        QTest::newRow("examined, no such result") << "examined" << examined(42, 1000, 44100, 2, 16) << false;
        QTest::newRow("examined, refused: its numbers unused")
            << "examined" << examined(quint32(Examination::NoAudio), -5, 0, 0, 999) << true;
        QTest::newRow("examined, no format read, AIFF-C")
            << "examined" << examined(quint32(Examination::NotMedia), 0, 0, 0, 0, 2) << true;
        QTest::newRow("examined, no such unread format")
            << "examined" << examined(quint32(Examination::NotMedia), 0, 0, 0, 0, 3) << false;
        const qint64 longest = wire::LongestMsFor(kFileBytes);
        QTest::newRow("examined, as long as the file's bytes hold")
            << "examined" << examined(0, longest, 44100, 2, 16) << true;
        QTest::newRow("examined, longer than the file's bytes hold")
            << "examined" << examined(0, longest + 1, 44100, 2, 16) << false;
        QTest::newRow("examined, 2^63 - 1 ms")
            << "examined" << examined(0, INT64_MAX, 768000, 8, 16) << false;
        QTest::newRow("examined, cut short")
            << "examined" << examined(0, 1000, 44100, 2, 16).left(20) << false;

        auto opened = [](quint32 ok, quint32 rate, quint32 channels, qint64 ms) {
            return wire::Writer().u32(ok).text(QString()).u32(rate).u32(channels).i64(ms).u32(0).data();
        };
        QTest::newRow("opened") << "opened" << opened(1, 48000, 2, -1) << true;
        QTest::newRow("opened, 0 Hz") << "opened" << opened(1, 0, 2, 1000) << false;
        QTest::newRow("opened, 10^9 Hz") << "opened" << opened(1, 1000000000, 2, 1000) << false;
        QTest::newRow("opened, 2^32 - 1 channels")
            << "opened" << opened(1, 44100, 0xffffffffu, 1000) << false;
        QTest::newRow("opened, length -2") << "opened" << opened(1, 44100, 2, -2) << false;
        QTest::newRow("opened, refused: its numbers unused") << "opened" << opened(0, 0, 0, -7) << true;
        QTest::newRow("opened, as long as the file's bytes hold")
            << "opened" << opened(1, 44100, 2, longest) << true;
        QTest::newRow("opened, longer than the file's bytes hold")
            << "opened" << opened(1, 44100, 2, longest + 1) << false;
        auto openFailed = [](qsizetype errorBytes) {
            return wire::Writer().u32(0).text(QString(errorBytes, 'e')).u32(0).u32(0).i64(-1).u32(0).data();
        };
        QTest::newRow("opened, a reason of 1 KiB") << "opened" << openFailed(wire::kMaxReasonBytes) << true;
        QTest::newRow("opened, a reason past 1 KiB")
            << "opened" << openFailed(wire::kMaxReasonBytes + 1) << false;

        // A read of 16 frames of 4 bytes.
        auto data = [](qint64 frames, int bytes) {
            const QByteArray samples(bytes, '\0');
            return wire::Writer()
                .i64(frames)
                .text(QString())
                .bytes(samples.constData(), samples.size())
                .data();
        };
        QTest::newRow("data") << "data" << data(16, 64) << true;
        QTest::newRow("data, the end") << "data" << data(0, 0) << true;
        QTest::newRow("data, an error") << "data" << data(-1, 0) << true;
        QTest::newRow("data, more frames than asked") << "data" << data(17, 68) << false;
        QTest::newRow("data, bytes not of the frames") << "data" << data(16, 60) << false;
        QTest::newRow("data, -2 frames") << "data" << data(-2, 0) << false;

        // Words of a text of 10 code points.
        auto piece = [](int sampleBytes, qint64 sample, quint32 start, quint32 length) {
            const QByteArray samples(sampleBytes, '\0');
            return wire::Writer()
                .bytes(samples.constData(), samples.size())
                .u32(1)
                .i64(sample)
                .u32(start)
                .u32(length)
                .data();
        };
        QTest::newRow("piece") << "piece" << piece(200, 50, 3, 4) << true;
        QTest::newRow("piece, a word at the text's end") << "piece" << piece(200, 50, 10, 0) << true;
        QTest::newRow("piece, a word past the text") << "piece" << piece(200, 50, 11, 1) << false;
        QTest::newRow("piece, a word length near 2^31") << "piece" << piece(200, 50, 3, 0x7ffffff0u) << false;
        QTest::newRow("piece, a word before the speech") << "piece" << piece(200, -1, 3, 4) << false;
        QTest::newRow("piece, a word 2^41 samples in")
            << "piece" << piece(200, qint64(1) << 41, 3, 4) << false;
        QTest::newRow("piece, half a sample") << "piece" << piece(201, 50, 3, 4) << false;

        auto end = [](qint64 samples, quint32 peak) {
            return wire::Writer().u32(1).text(QString()).i64(samples).u32(peak).data();
        };
        QTest::newRow("end") << "end" << end(22050, 32768) << true;
        QTest::newRow("end, a louder sample than 16 bits hold") << "end" << end(22050, 40000) << false;
        QTest::newRow("end, -1 samples") << "end" << end(-1, 100) << false;
        QTest::newRow("end, a reason past 1 KiB")
            << "end"
            << wire::Writer().u32(0).text(QString(wire::kMaxReasonBytes + 1, 'e')).i64(0).u32(0).data()
            << false;

        auto voices = [](quint32 rate) { return wire::Writer().u32(rate).u32(1).text("A").text("a").data(); };
        QTest::newRow("voices") << "voices" << voices(22050) << true;
        QTest::newRow("voices, 0 Hz") << "voices" << voices(0) << false;
    }

    // Every number a worker answers is checked before it is used; each
    // bound is tried on both sides.
    void answersAreChecked() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, body);
        QFETCH(bool, believed);
        bool read = false;
        if (kind == "examined") {
            wire::MediaFacts facts;
            read = wire::Decode(body, facts, kFileBytes);
        } else if (kind == "opened") {
            wire::DecodeOpened opened;
            read = wire::Decode(body, opened, kFileBytes);
        } else if (kind == "data") {
            wire::DecodeData data;
            read = wire::Decode(body, data, 16, 4);
        } else if (kind == "piece") {
            wire::SpeechMarks marks;
            marks.textPoints = 10;
            wire::SpeechPiece piece;
            read = wire::Decode(body, marks, piece);
        } else if (kind == "end") {
            wire::SpeechEnd end;
            read = wire::Decode(body, end);
        } else {
            speech::EngineInfo info;
            read = wire::Decode(body, info);
        }
        QCOMPARE(read, believed);
    }

    // A synthesis's word marks are kept once each, in the order of the
    // text, whatever number the worker sends; a run of pieces without
    // samples is a synthesis that no longer speaks.
    void speechMarksAreBoundByTheText() {
        auto piece = [](int sampleBytes, const std::vector<quint32>& starts) {
            const QByteArray samples(sampleBytes, '\0');
            wire::Writer w;
            w.bytes(samples.constData(), samples.size()).u32(quint32(starts.size()));
            for (quint32 start : starts)
                w.i64(10).u32(start).u32(1);
            return w.data();
        };
        wire::SpeechMarks marks;
        marks.textPoints = 10;
        wire::SpeechPiece got;
        QVERIFY(wire::Decode(piece(200, std::vector<quint32>(100000, 0)), marks, got));
        QCOMPARE(got.words.size(), size_t(1));
        QVERIFY(wire::Decode(piece(200, {5, 3, 5, 7, 7}), marks, got));
        QCOMPARE(got.words.size(), size_t(2));
        QCOMPARE(got.words[0].start, 5);
        QCOMPARE(got.words[1].start, 7);
        QVERIFY(wire::Decode(piece(200, {2}), marks, got));
        QVERIFY(got.words.empty());

        for (int i = 0; i < wire::kMaxSilentPieces; ++i)
            QVERIFY(wire::Decode(piece(0, {}), marks, got));
        QVERIFY(wire::Decode(piece(2, {}), marks, got)); // speech again: the run starts anew
        for (int i = 0; i < wire::kMaxSilentPieces; ++i)
            QVERIFY(wire::Decode(piece(0, {}), marks, got));
        QVERIFY(!wire::Decode(piece(0, {}), marks, got));
    }

    // A header is judged before its body is read: a type of no message of
    // ours, or a body longer than its type may be, is no message.
    void framesBeyondTheirTypeAreRefused_data() {
        QTest::addColumn<quint32>("type");
        QTest::addColumn<quint32>("length");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("readAhead");
        for (const int ahead : {0, 4096}) {
            const QByteArray how = ahead ? ", read ahead" : "";
            QTest::newRow("examined, at its most" + how)
                << quint32(wire::kExamined) << quint32(wire::MaxBody(wire::kExamined)) << true << ahead;
            QTest::newRow("examined, a byte more" + how)
                << quint32(wire::kExamined) << quint32(wire::MaxBody(wire::kExamined) + 1) << false << ahead;
            QTest::newRow("opened, 4 MiB" + how)
                << quint32(wire::kDecodeOpened) << quint32(wire::kMaxBody) << false << ahead;
            QTest::newRow("sought, 64 KiB" + how)
                << quint32(wire::kDecodeSought) << quint32(65536) << false << ahead;
            QTest::newRow("speech data, 4 MiB" + how)
                << quint32(wire::kSpeechData) << quint32(wire::kMaxBody) << false << ahead;
            QTest::newRow("no such type" + how) << quint32(9999) << quint32(0) << false << ahead;
        }
    }
    void framesBeyondTheirTypeAreRefused() {
        QFETCH(quint32, type);
        QFETCH(quint32, length);
        QFETCH(bool, read);
        QFETCH(int, readAhead);
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        const quint32 header[2] = {type, length};
        QCOMPARE(::send(fds[0], header, sizeof header, MSG_NOSIGNAL), ssize_t(sizeof header));
        // Only a header: a body that may come is waited for, one that may not is refused at once.
        wire::FrameReader reader{size_t(readAhead)};
        wire::Message msg;
        const wire::FrameReader::Result r = reader.Read(fds[1], msg);
        ::close(fds[0]);
        ::close(fds[1]);
        QCOMPARE(r,
                 read ? (length > 0 ? wire::FrameReader::Result::Nothing : wire::FrameReader::Result::Message)
                      : wire::FrameReader::Result::Broken);
    }

    // A reader that reads ahead gives the messages that came together one
    // by one, whole and in order, whatever their sizes beside its own and
    // however the writes cut them; one begun when a wait ran out is
    // finished by the next. Each is checked against what was sent.
    void framesReadAheadComeOneByOne_data() {
        QTest::addColumn<QList<int>>("bodies"); // body sizes, sent in one write
        QTest::addColumn<int>("cut");           // bytes of the write held back for a second one (0: none)
        QTest::newRow("several small together") << QList<int>{0, 12, 300, 7, 0, 64} << 0;
        QTest::newRow("larger than the read-ahead") << QList<int>{10, 5000, 3, 70000, 1} << 0;
        QTest::newRow("a header cut") << QList<int>{20, 30} << 8 + 20 + 5;
        QTest::newRow("a body cut") << QList<int>{20, 3000} << 8 + 20 + 8 + 1000;
        QTest::newRow("cut at a message's end") << QList<int>{20, 30} << 8 + 20;
    }
    void framesReadAheadComeOneByOne() {
        QFETCH(QList<int>, bodies);
        QFETCH(int, cut);
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        const auto closeBoth = qScopeGuard([&] {
            ::close(fds[0]);
            ::close(fds[1]);
        });
        QByteArray stream;
        QList<QByteArray> sent;
        for (int i = 0; i < bodies.size(); ++i) {
            QByteArray body(bodies[i], Qt::Uninitialized);
            for (int b = 0; b < body.size(); ++b)
                body[b] = char(i * 31 + b * 7);
            const quint32 header[2] = {quint32(wire::kDecodeData), quint32(body.size())};
            stream.append(reinterpret_cast<const char*>(header), sizeof header).append(body);
            sent << body;
        }
        const qsizetype first = cut > 0 ? cut : stream.size();
        // Written by a thread of its own: the socket takes less than the largest row at once.
        std::thread writer([&] {
            for (qsizetype at = 0; at < first;)
                at += std::max<ssize_t>(
                    0, ::send(fds[0], stream.constData() + at, size_t(first - at), MSG_NOSIGNAL));
        });
        wire::FrameReader reader(1024);
        int got = 0;
        for (; got < sent.size(); ++got) {
            wire::Message msg;
            // The part held back comes once the reader found a message cut short.
            const wire::Received r = wire::Receive(fds[1], msg, cut > 0 ? 200 : 20000, reader);
            if (r == wire::Received::TimedOut && cut > 0) {
                writer.join();
                QVERIFY2(::send(fds[0], stream.constData() + first, size_t(stream.size() - first),
                                MSG_NOSIGNAL) == stream.size() - first,
                         "the rest was not taken");
                cut = 0;
                --got;
                continue;
            }
            QCOMPARE(r, wire::Received::Message);
            QCOMPARE(msg.type, quint32(wire::kDecodeData));
            QCOMPARE(msg.body, sent[got]);
        }
        if (writer.joinable()) writer.join();
        QVERIFY(reader.HoldsNothing());
        wire::Message none;
        QCOMPARE(wire::Receive(fds[1], none, 0, reader), wire::Received::TimedOut);
    }

    // A descriptor that comes where messages are read ahead could belong
    // to any of them: the reading is broken, and nothing is handed on.
    void descriptorsWhereReadAheadAreRefused() {
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        const auto closeBoth = qScopeGuard([&] {
            ::close(fds[0]);
            ::close(fds[1]);
        });
        QVERIFY(wire::Send(fds[0], wire::kExamined, QByteArray("a")));
        QVERIFY(wire::Send(fds[0], wire::kExamined, QByteArray("b"), fds[0]));
        wire::FrameReader reader(1024);
        wire::Message msg;
        QCOMPARE(wire::Receive(fds[1], msg, 20000, reader), wire::Received::Broken);
        QVERIFY(!msg.fd);
    }

    // A worker stopped by a signal while idle (an examiner, a decoder kept
    // for the next file, the speech worker) is found and killed on its own,
    // before any request is handed to it; the next file and text are served
    // by new workers.
    void stoppedIdleWorkersAreReplaced() {
        UseWorker(QString());
        QCOMPARE(media::Examine(m_tone).result, Examination::Ok);
        {
            AudioDecoder d;
            QVERIFY2(d.Open(m_tone), qPrintable(d.ErrorText()));
        }
        const QString out = m_env->path("files") + "/speech.wav";
        {
            components::cOrlath speech;
            QCOMPARE(speech.SpeakToWave("Hello there.", out), 0);
            QVERIFY(QFile::remove(out));
        }
        std::vector<pid_t> stopped = media::LiveWorkerPids();
        stopped.push_back(speech::WorkerPid());
        QVERIFY(stopped.size() >= 3);
        for (const pid_t pid : stopped) {
            QVERIFY(pid > 0);
            QCOMPARE(::kill(pid, SIGSTOP), 0);
        }
        for (const pid_t pid : stopped)
            QTRY_VERIFY_WITH_TIMEOUT(ProcessState(pid) == '?', 10000);

        // The real deadlines: a request handed to a stopped worker would wait one out.
        WorkerProcess::SetDeadlineForTesting(0);
        QCOMPARE(media::Examine(m_tone).result, Examination::Ok);
        {
            AudioDecoder d;
            QVERIFY2(d.Open(m_tone), qPrintable(d.ErrorText()));
        }
        components::cOrlath speech;
        QCOMPARE(speech.SpeakToWave("Hello there.", out), 0);
        QVERIFY(QFile::remove(out));
        WorkerProcess::SetDeadlineForTesting(kDeadlineMs);
    }

    // Nothing is started ahead for a decoder: the workers made ready are the
    // examiner (and the parent with it, which has no FFmpeg). The first
    // decoder is made when it is asked for, as a copy of the parent with
    // FFmpeg, and once closed it waits idle and is the next decoder's.
    void decoderIsMadeWhenFirstAsked() {
        UseWorker(QString());
        WorkerProcess::StopParents();
        media::PrepareInBackground();
        // The examiner joins the pool in the step that ends its start: by
        // then no other start is under way.
        QTRY_COMPARE_WITH_TIMEOUT(media::ExaminerPids().size(), size_t(1), 20000);
        QCOMPARE(media::LiveWorkerPids(), media::ExaminerPids());
        QVERIFY(
            CopyOf(media::ExaminerPids().front(), WorkerProcess::ParentPid(WorkerProcess::Role::Headers)));
        QCOMPARE(WorkerProcess::ParentPid(WorkerProcess::Role::Media), pid_t(-1));
        pid_t first = -1;
        {
            AudioDecoder d;
            QVERIFY2(d.Open(m_tone), qPrintable(d.ErrorText()));
            QCOMPARE(media::DecoderPids().size(), size_t(1));
            first = media::DecoderPids().front();
            QVERIFY(CopyOf(first, WorkerProcess::ParentPid(WorkerProcess::Role::Media)));
        }
        QCOMPARE(media::LiveWorkerPids().size(), size_t(2));
        AudioDecoder d;
        QVERIFY2(d.Open(m_tone), qPrintable(d.ErrorText()));
        QCOMPARE(media::DecoderPids(), std::vector<pid_t>{first});
    }

    // The examiners read the files' own headers and never load FFmpeg: a
    // file its headers leave open (an MP3 not named as one) is examined, and
    // its tags read, by a worker with FFmpeg, whose parent starts only then.
    void filesTheHeadersLeaveGoToFFmpeg() {
        UseWorker(QString());
        WorkerProcess::StopParents();
        QCOMPARE(media::Examine(m_tone).result, Examination::Ok);
        QCOMPARE(media::ExaminerPids().size(), size_t(1));
        const pid_t examiner = media::ExaminerPids().front();
        QVERIFY(CopyOf(examiner, WorkerProcess::ParentPid(WorkerProcess::Role::Headers)));
        QCOMPARE(WorkerProcess::ParentPid(WorkerProcess::Role::Media), pid_t(-1));
        const auto maps = [](pid_t pid) {
            return testsupport::fileBytes(QStringLiteral("/proc/%1/maps").arg(pid));
        };
        QVERIFY(maps(examiner).contains("corvane-worker"));
        QVERIFY(!maps(examiner).contains("libavcodec"));

        const QString unnamed = m_env->path("files") + "/tone-mp3.dat";
        QVERIFY(testsupport::runFfmpeg(testsupport::sineInput(1.0) << "-c:a"
                                                                   << "libmp3lame"
                                                                   << "-b:a"
                                                                   << "128k"
                                                                   << "-metadata"
                                                                   << "title=Behind the name"
                                                                   << "-f"
                                                                   << "mp3" << unnamed));
        const wire::MediaFacts facts = media::Examine(unnamed);
        QCOMPARE(facts.result, Examination::Ok);
        QVERIFY(facts.mp3);
        QVERIFY2(qAbs(facts.durationMs - 1000) <= 60, qPrintable(QString::number(facts.durationMs)));
        wire::TagTexts tags;
        QVERIFY(media::ReadTags(unnamed, tags));
        QCOMPARE(tags.title, QString("Behind the name"));
        const pid_t loaded = WorkerProcess::ParentPid(WorkerProcess::Role::Media);
        QVERIFY(loaded > 0);
        QVERIFY(maps(loaded).contains("libavcodec"));
        // The worker with FFmpeg is given back for the next decoder; the
        // examiner is the one it was, still without FFmpeg.
        QVERIFY(media::DecoderPids().empty());
        QCOMPARE(media::ExaminerPids(), std::vector<pid_t>{examiner});
        QVERIFY(!maps(examiner).contains("libavcodec"));
        QCOMPARE(media::LiveWorkerPids().size(), size_t(2));
    }

    // A synthesis stopped by a signal in the middle of its speech fails with
    // the reason and is killed, though its worker may not signal it.
    void stoppedSynthesisIsKilled() {
        UseWorker(QString());
        std::atomic<pid_t> stopped{-1};
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            while (!done) {
                const std::vector<pid_t> pids = speech::SynthesisPids();
                if (!pids.empty() && ::kill(pids.front(), SIGSTOP) == 0) {
                    stopped = pids.front();
                    return;
                }
                std::this_thread::yield();
            }
        });
        components::cOrlath speech;
        const QString out = m_env->path("files") + "/speech.wav";
        const int code = speech.SpeakToWave(QString("Hello there. ").repeated(2000), out);
        done = true;
        stopper.join();
        QVERIFY(stopped > 0);
        QCOMPARE(code, 5);
        QCOMPARE(speech.ErrorText(),
                 QString("The speech engine was stopped from outside before the speech was complete."));
        QVERIFY(!QFile::exists(out));
        QTRY_VERIFY_WITH_TIMEOUT(ProcessState(stopped) == '?', 10000);
    }

    // A worker that says something while nobody asked it anything is not
    // used again: what it said is never taken for the next file's answer.
    void chatterWhileIdle() {
        UseWorker("chatter");
        const wire::MediaFacts first = media::Examine(m_tone);
        QCOMPARE(first.result, Examination::Ok);
        QCOMPARE(first.durationMs, 1000);
        const std::vector<pid_t> chatterers = media::ExaminerPids();
        QCOMPARE(chatterers.size(), size_t(1));
        const wire::MediaFacts second = media::Examine(m_tone);
        QCOMPARE(second.result, Examination::Ok);
        QCOMPARE(second.durationMs, 1000); // not the 777 it said unasked
        for (const pid_t pid : media::ExaminerPids())
            QVERIFY(pid != chatterers.front());
        // Killed and reaped by then, without anyone waiting for it.
        QTRY_VERIFY(ProcessState(chatterers.front()) == '?');
        UseWorker(QString());
        QCOMPARE(media::Examine(m_tone).result, Examination::Ok);
    }

    // A worker that cannot start says why, for every file it would examine.
    void startFailuresSayWhy_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QString>("why");
        QTest::newRow("missing") << "no-such-worker" << QString() << "is missing.";
        QTest::newRow("another build") << "fake_worker"
                                       << "build"
                                       << "belongs to another build of Corvane.";
    }
    void startFailuresSayWhy() {
        QFETCH(QString, program);
        QFETCH(QString, behaviour);
        QFETCH(QString, why);
        WorkerProcess::SetProgramForTesting(Program(program), {behaviour});
        media::StopIdleWorkers();
        QCOMPARE(media::Examine(m_tone).result, Examination::NoExaminer);
        QVERIFY2(media::ExaminerStartError().endsWith(why), qPrintable(media::ExaminerStartError()));
        AudioDecoder d;
        QVERIFY(!d.Open(m_tone));
        QVERIFY2(d.ErrorText().endsWith(why), qPrintable(d.ErrorText()));
        UseWorker(QString());
        QCOMPARE(media::Examine(m_tone).result, Examination::Ok);
    }

    // A copy holds nothing of what another copy was handed, nor does the
    // parent both came from: a copy made while another has a file open
    // holds the standard three, its channel and its own figures; the parent
    // its own channel. Each copy is this process's child, in the parent's
    // user namespace, in a mount namespace of its own, within a memory limit.
    void copiesHoldNothingOfAnother() {
        UseWorker(QString());
        AudioDecoder holder;
        QVERIFY2(holder.Open(m_tone), qPrintable(holder.ErrorText()));
        const std::vector<pid_t> decoders = media::DecoderPids();
        QCOMPARE(decoders.size(), size_t(1));
        const pid_t holding = decoders.front();
        QVERIFY2(Descriptors(holding).join('\n').contains(m_tone),
                 qPrintable(Descriptors(holding).join(", ")));

        std::unique_ptr<WorkerProcess> fresh = WorkerProcess::Start(WorkerProcess::Role::Media);
        QVERIFY(fresh);
        const pid_t copy = fresh->Pid();
        const pid_t parent = WorkerProcess::ParentPid(WorkerProcess::Role::Media);
        QVERIFY(parent > 0);
        QCOMPARE(WorkerProcess::StateOf(parent).parent, ::getpid());
        for (const pid_t pid : {holding, copy}) {
            QVERIFY(CopyOf(pid, parent));
            if (Namespace(parent, "user") != Namespace(::getpid(), "user"))
                QVERIFY(Namespace(pid, "mnt") != Namespace(parent, "mnt"));
            const QByteArray limits = testsupport::fileBytes(QStringLiteral("/proc/%1/limits").arg(pid));
            const qsizetype at = limits.indexOf("Max address space");
            QVERIFY(at >= 0);
            const QByteArray memory = limits.mid(at, limits.indexOf('\n', at) - at);
            if (testsupport::kCheckingBuild) continue;
            // Its own budget on what it held when it entered its sandbox.
            const qint64 limitKb = memory.simplified().split(' ').value(3).toLongLong() / 1024;
            const qint64 budgetKb = limitKb - testsupport::StatusKb(pid, "VmSize");
            QVERIFY2(budgetKb > 160 * 1024 && budgetKb <= 192 * 1024, memory.constData());
        }
        QCOMPARE(Descriptors(copy), QStringList({"0 null", "1 null", "2 null", "3 socket",
                                                 QStringLiteral("4 /proc/%1/status").arg(copy)}));
        QCOMPARE(Descriptors(parent), QStringList({"0 null", "1 null", "2 null", "3 socket"}));
    }

    // Without the parents (switched off, or none to be had) each worker is
    // started as a program of its own, and works as a copy does.
    void workersStartedOnTheirOwn() {
        WorkerProcess::SetForking(false);
        UseWorker(QString());
        QCOMPARE(media::Examine(m_tone).result, Examination::Ok);
        const pid_t examiner = media::ExaminerPids().front();
        const QString out = m_env->path("files") + "/speech.wav";
        {
            components::cOrlath speech;
            QCOMPARE(speech.SpeakToWave("Hello there.", out), 0);
            QVERIFY(QFile::remove(out));
        }
        const pid_t speaker = speech::WorkerPid();
        WorkerProcess::SetForking(true);
        QCOMPARE(WorkerProcess::StateOf(examiner).parent, ::getpid());
        QVERIFY(!CopyOf(examiner, WorkerProcess::ParentPid(WorkerProcess::Role::Headers)));
        QVERIFY(!CopyOf(speaker, WorkerProcess::ParentPid(WorkerProcess::Role::Speech)));
        UseWorker(QString());
    }

    void copyEndsAreTheSystems_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("reason");
        const QString time = "The file cannot be decoded within the time limit.";
        QTest::newRow("killed") << int(SIGKILL) << "The decoder of the file was stopped.";
        QTest::newRow("past its CPU time (SIGPROF)") << int(SIGPROF) << time;
        QTest::newRow("past its CPU limit (SIGXCPU)") << int(SIGXCPU) << time;
        QTest::newRow("crashed") << int(SIGSEGV) << "The decoder failed on the file.";
        QTest::newRow("aborted") << int(SIGABRT) << "The decoder failed on the file.";
    }

    // A copy's end reaches the program as the system says it, the signal
    // that ended it named by the fault table as a worker's would be.
    void copyEndsAreTheSystems() {
        QFETCH(int, signal);
        QFETCH(QString, reason);
        UseWorker(QString());
        AudioDecoder d;
        QVERIFY2(d.Open(m_tone), qPrintable(d.ErrorText()));
        const pid_t copy = media::DecoderPids().front();
        QVERIFY(CopyOf(copy, WorkerProcess::ParentPid(WorkerProcess::Role::Media)));
        QCOMPARE(::kill(copy, signal), 0);
        QTRY_VERIFY(ProcessState(copy) == '?'); // reaped by this process
        std::vector<char> buffer(size_t(4096) * size_t(d.BytesPerFrame()));
        QCOMPARE(d.Read(buffer.data(), 4096), qint64(-1));
        QCOMPARE(d.ErrorText(), reason);
    }

    void parentEndIsSurvived_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("signal");
        using Role = WorkerProcess::Role;
        QTest::newRow("decoders', killed") << int(Role::Media) << int(SIGKILL);
        QTest::newRow("decoders', stopped") << int(Role::Media) << int(SIGSTOP);
        QTest::newRow("examiners', killed") << int(Role::Headers) << int(SIGKILL);
        QTest::newRow("examiners', stopped") << int(Role::Headers) << int(SIGSTOP);
        QTest::newRow("speech, killed") << int(Role::Speech) << int(SIGKILL);
        QTest::newRow("speech, stopped") << int(Role::Speech) << int(SIGSTOP);
    }

    // The parent killed or stopped: the copies it made work on, the next
    // worker is made at once (by a new parent), and the old one is reaped.
    void parentEndIsSurvived() {
        QFETCH(int, role);
        QFETCH(int, signal);
        UseWorker(QString());
        const auto which = WorkerProcess::Role(role);
        const QString out = m_env->path("files") + "/speech.wav";
        auto work = [&] {
            if (which == WorkerProcess::Role::Speech) {
                components::cOrlath speech;
                QCOMPARE(speech.SpeakToWave("Hello there.", out), 0);
                QVERIFY(QFile::remove(out));
                QVERIFY(CopyOf(speech::WorkerPid(), WorkerProcess::ParentPid(which)));
            } else if (which == WorkerProcess::Role::Headers) {
                const wire::MediaFacts facts = media::Examine(m_tone);
                QCOMPARE(facts.result, Examination::Ok);
                QVERIFY(CopyOf(media::ExaminerPids().front(), WorkerProcess::ParentPid(which)));
            } else {
                AudioDecoder decoding;
                QVERIFY2(decoding.Open(m_tone), qPrintable(decoding.ErrorText()));
                QVERIFY(CopyOf(media::DecoderPids().back(), WorkerProcess::ParentPid(which)));
            }
        };
        work();
        const pid_t parent = WorkerProcess::ParentPid(which);
        QVERIFY(parent > 0);
        AudioDecoder d; // a copy at work
        QVERIFY2(d.Open(m_tone), qPrintable(d.ErrorText()));
        QCOMPARE(::kill(parent, signal), 0);
        if (which == WorkerProcess::Role::Headers) {
            // The examiner it made goes on examining.
            const std::vector<pid_t> examiners = media::ExaminerPids();
            QCOMPARE(media::Examine(m_tone).result, Examination::Ok);
            QCOMPARE(media::ExaminerPids(), examiners);
        }

        UseWorker(QString());
        work();
        QVERIFY(WorkerProcess::ParentPid(which) != parent);
        QTRY_VERIFY(ProcessState(parent) == '?');
        std::vector<char> buffer(size_t(4096) * size_t(d.BytesPerFrame()));
        QCOMPARE(d.Read(buffer.data(), 4096), qint64(4096));
    }

    void killedProgramLeavesNoWorker_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("examining FIFOs") << "examine";
        QTest::newRow("converting") << "convert";
        QTest::newRow("speaking") << "speech";
    }

    // The program is killed in the middle of its work: every worker and
    // synthesis it had ends within a second, blocked, stopped or busy.
    void killedProgramLeavesNoWorker() {
        QFETCH(QString, mode);
        const QString folder = m_env->path("killed-" + mode);
        QVERIFY(QDir().mkpath(folder));
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(Program("worker_kill_probe"), {mode, folder});
        QVERIFY(probe.waitForFinished(180000));
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        std::vector<pid_t> pids;
        for (const QByteArray& line : probe.readAllStandardOutput().split('\n'))
            if (line.startsWith("pid ")) pids.push_back(pid_t(line.mid(4).toInt()));
        QVERIFY(!pids.empty());
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(pids.begin(), pids.end(), Gone), 1000);
        for (const pid_t pid : pids)
            ::waitpid(pid, nullptr, WNOHANG); // those that came to this process
    }

private:
    std::unique_ptr<testsupport::TestEnv> m_env;
    QString m_tone;
};

QTEST_GUILESS_MAIN(tst_workerprocess)
#include "tst_workerprocess.moc"
