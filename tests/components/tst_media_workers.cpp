// Files are examined and decoded in worker processes, inside limits that
// hold for any file: files whose cost no header check can see (a decoder's
// tables built from valid fields, a rate that sizes a resampler, a tag that
// inflates, a length nobody can hold) are read or refused at once, the
// program's own memory does not move, and a worker that is lost mid-file
// fails that file alone.
#include "components/AudioDecoder.h"
#include "components/MediaWorkers.h"
#include "components/WorkerProcess.h"
#include "components/WorkerProtocol.h"
#include "components/WorkerWire.h"
#include "components/cAudioConverter.h"

#include "HostileFiles.h"
#include "TestEnv.h"
#include "WavFixtures.h"
#include "WorkerSpend.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

using components::AudioDecoder;
using components::cAudioConverter;
namespace media = components::media;

namespace {

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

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

// The state letter of a process ('Z' once it has ended but is not reaped,
// '?' once it is gone).
char ProcessState(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return '?';
    const QByteArray text = f.readAll();
    const qsizetype at = text.lastIndexOf(')');
    return at >= 0 && at + 2 < text.size() ? text.at(at + 2) : '?';
}

} // namespace

class tst_media_workers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_env = std::make_unique<testsupport::TestEnv>(); }

    // The worker may read what it is given and nothing more: no file written,
    // no socket, no program started, no memory past its budget.
    void sandboxRefusesWhatItShould() {
        QTemporaryDir dir;
        QProcess p;
        p.start(components::WorkerProcess::ProgramPath(), {"--check-sandbox", dir.path()});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QStringList expected = {
            "create file: refused", "open for writing: refused", "read file: allowed",
            "socket: refused",      "unix socket: refused",      "fork: refused",
            "exec: refused",        "rename: refused",           "unlink: refused"};
        for (const QString& line : expected)
            QVERIFY2(out.contains(line), qPrintable(out));
#if !defined(__SANITIZE_ADDRESS__)
        QVERIFY2(out.contains("big allocation: refused"), qPrintable(out));
#endif
        QVERIFY(!QFile::exists(dir.path() + "/written-by-worker"));
        QVERIFY(QFileInfo(dir.path()).isDir());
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
    // refused within 2 s of CPU for the program and its workers together,
    // the program's memory barely moves and no worker goes past its budget.
    void boundedFiles() {
        QFETCH(QByteArray, content);
        QFETCH(QString, suffix);
        QFETCH(bool, hasAudio);
        QFETCH(qint64, maxMs);
        const QString path = m_env->path("bounded") + "/file." + suffix;
        QVERIFY(QDir().mkpath(m_env->path("bounded")));
        WriteAll(path, content);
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
                QVERIFY(c.TagTitle().size() <= components::wire::kMaxTagChars);
            }
            QVERIFY2(spend.cpu() < 2.0, qPrintable(QString::number(spend.cpu())));
        }
        {
            testsupport::ProgramSpend spend;
            AudioDecoder d;
            if (d.Open(path)) {
                QVERIFY(d.DurationMs() <= maxMs);
                d.SetOutput(44100, 2, components::SampleKind::Float);
                std::vector<char> buffer(size_t(8192) * size_t(d.BytesPerFrame()));
                qint64 n = 0;
                for (int i = 0; i < 64 && (n = d.Read(buffer.data(), 8192)) > 0; ++i) {
                }
                if (n < 0) CheckReason(d.ErrorText());
            } else {
                CheckReason(d.ErrorText());
            }
            QVERIFY2(spend.cpu() < 2.0, qPrintable(QString::number(spend.cpu())));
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
        QVERIFY2(grownKb < 48 * 1024, qPrintable(QString::number(grownKb)));
        // A worker's peak: what its libraries take, and its budget on top.
        QVERIFY2(testsupport::ProgramSpend::WorkerPeakKb() < 400 * 1024,
                 qPrintable(QString::number(testsupport::ProgramSpend::WorkerPeakKb())));
    }

    // A file whose examination the worker cannot finish within its limits is
    // refused with that reason, and the next file is examined as usual.
    void limitsNameTheReason() {
        const QString bomb = m_env->path("bounded") + "/bomb.wav";
        QVERIFY(QDir().mkpath(m_env->path("bounded")));
        WriteAll(bomb, testsupport::hostile::wavVorbis(testsupport::hostile::vorbisCodebookSetup()));
        cAudioConverter c;
        QCOMPARE(c.OpenSource(bomb), qint32(cAudioConverter::OpenOverMemory));
        const QString tone = m_env->path("bounded") + "/tone.wav";
        testsupport::WavSpec s;
        QVERIFY(testsupport::writeWav(tone, s, testsupport::tonePcm(s, 44100)));
        QCOMPARE(c.OpenSource(tone), qint32(cAudioConverter::OpenOk));
        QCOMPARE(c.Duration(), 1000);
    }

    void workerLostMidConversion_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("reason");
        QTest::newRow("killed") << int(SIGKILL) << "The decoder of the file was stopped.";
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
            const quint32 header[2] = {components::wire::kExamined, 4096};
            QByteArray cut(reinterpret_cast<const char*>(header), sizeof header);
            cut += QByteArray(100, 'x');
            QCOMPARE(::send(fds[1], cut.constData(), size_t(cut.size()), 0), ssize_t(cut.size()));
        } else if (how == "unread") {
            QVERIFY(components::wire::Send(fds[0], components::wire::kExamine, "request"));
        }
        ::close(fds[1]);
        components::wire::Message msg;
        QCOMPARE(components::wire::Receive(fds[0], msg, 1000), components::wire::Received::Closed);
        ::close(fds[0]);
    }

private:
    std::unique_ptr<testsupport::TestEnv> m_env;
};

QTEST_GUILESS_MAIN(tst_media_workers)
#include "tst_media_workers.moc"
