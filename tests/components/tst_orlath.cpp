// The speech component on the real engine in its worker: WAV files beside the
// engine's own command line (checked with ffprobe), the same samples for the
// same text in every voice whatever came before, speech into the test
// server's null sink with the words announced in order, one SpeakDone and a
// prompt Stop, memory that stays flat however long the text, the slowest
// speech well within what its text may last, and a synthesis that crashes
// or is stopped from outside ending alone, with the reason, before the next
// one speaks.
#include "components/cOrlath.h"
#include "workerhost/SpeechWorkers.h"

#include "MediaTools.h"
#include "PlayerTools.h"
#include "TestEnv.h"
#include "WorkerSpend.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <functional>
#include <sys/resource.h>

using components::cOrlath;

namespace {

const QString kSentence =
    QStringLiteral("The quick brown fox jumps over the lazy dog, and then it runs away.");

// What ffprobe says of the first audio stream: codec, rate, channels.
QStringList ProbeStream(const QString& file) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                        "stream=codec_name,sample_rate,channels", "-of", "csv=p=0", file});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(',');
}

// The loudest sample of a WAV's PCM (16-bit or unsigned 8-bit).
int Peak(const QString& file, int bits) {
    const QByteArray pcm = testsupport::wavPcm(file);
    int peak = 0;
    if (bits == 8) {
        for (char c : pcm)
            peak = std::max(peak, std::abs(int(quint8(c)) - 128) * 256);
    } else {
        const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
        for (qsizetype i = 0; i < pcm.size() / 2; ++i)
            peak = std::max(peak, std::abs(int(s[i])));
    }
    return peak;
}

qint32 VoiceIndex(cOrlath& speech, const QString& name) {
    for (qint32 i = 1; i <= speech.VoiceCount(); ++i)
        if (speech.VoiceName(i) == name) return i - 1;
    return -1;
}

qint32 FormatId(const QString& name) {
    for (const components::SpeechFormat& f : cOrlath::Formats())
        if (f.name == name) return f.id;
    return -1;
}

// Runs `action` once a synthesis has begun (from the event loop, so also
// while SpeakToWave waits), with its process.
class WhenSynthesisRuns : public QObject {
public:
    explicit WhenSynthesisRuns(std::function<void(pid_t)> action) : m_action(std::move(action)) {
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll] {
            const std::vector<pid_t> pids = workerhost::speech::SynthesisPids();
            if (pids.empty()) return;
            poll->stop();
            m_action(pids.front());
            m_done = true;
        });
        poll->start(5);
    }
    bool done() const { return m_done; }

private:
    std::function<void(pid_t)> m_action;
    bool m_done = false;
};

// About 50 KB of plain prose.
QString FiftyKilobytes() {
    const QString sentence = QStringLiteral(
        "A long letter is read aloud slowly, one careful word after another, to the very end. ");
    QString text;
    while (text.size() < 50 * 1024)
        text += sentence;
    return text;
}

QStringList Words(const QString& text) {
    QStringList words;
    static const QRegularExpression word(QStringLiteral("\\w+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = word.globalMatch(text); it.hasNext();)
        words << it.next().captured();
    return words;
}

} // namespace

class tst_orlath : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY2(!QStandardPaths::findExecutable("espeak-ng").isEmpty(), "the espeak-ng command is needed");
        cOrlath speech;
        QVERIFY2(speech.VoiceCount() > 0, qPrintable(speech.ErrorText()));
        m_voice = VoiceIndex(speech, "English (America)");
        QVERIFY(m_voice >= 0);
    }

    void formatsAreListedBeforeTheCallReturns() {
        cOrlath speech;
        QSignalSpy items(&speech, &cOrlath::AudioFormatItem);
        speech.EnumAudioFormats();
        QCOMPARE(items.count(), int(cOrlath::Formats().size()));
        QSet<qint32> ids;
        QStringList names;
        for (const QList<QVariant>& item : items) {
            names << item.at(0).toString();
            ids << item.at(1).toInt();
        }
        QCOMPARE(ids.size(), items.count());
        QVERIFY(names.contains("SAFT22kHz16BitMono"));
        QVERIFY(names.contains("SAFT8kHz8BitMono"));
        QVERIFY(names.contains("SAFT48kHz16BitStereo"));
        QCOMPARE(speech.AudioFormat(), FormatId("SAFT22kHz16BitMono"));
        speech.setAudioFormat(9999); // not a format: the last one stays
        QCOMPARE(speech.AudioFormat(), FormatId("SAFT22kHz16BitMono"));
    }

    void ratesMapToWordsPerMinute() {
        QCOMPARE(cOrlath::WordsPerMinute(0), 175);
        QCOMPARE(cOrlath::WordsPerMinute(-10), 80);
        QCOMPARE(cOrlath::WordsPerMinute(10), 450);
        QCOMPARE(cOrlath::WordsPerMinute(-99), 80);
        QCOMPARE(cOrlath::WordsPerMinute(99), 450);
        QVERIFY(cOrlath::WordsPerMinute(-1) < 175 && cOrlath::WordsPerMinute(1) > 175);
    }

    void waveMatchesTheEnginesOwnCommand_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bits");
        QTest::newRow("engine's own") << "SAFT22kHz16BitMono"
                                      << "pcm_s16le" << 22050 << 1 << 16;
        QTest::newRow("resampled stereo") << "SAFT44kHz16BitStereo"
                                          << "pcm_s16le" << 44100 << 2 << 16;
        QTest::newRow("8-bit") << "SAFT8kHz8BitMono"
                               << "pcm_u8" << 8000 << 1 << 8;
    }
    void waveMatchesTheEnginesOwnCommand() {
        QFETCH(QString, format);
        QFETCH(QString, codec);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, bits);
        const QString reference = m_dir.filePath("reference.wav");
        if (!QFile::exists(reference)) {
            QProcess cli;
            cli.start("espeak-ng", {"-v", "en-us", "-s", "175", "-w", reference, kSentence});
            QVERIFY(cli.waitForFinished(60000) && cli.exitCode() == 0);
        }
        const double expected = testsupport::ffprobeSeconds(reference);
        QVERIFY(expected > 1.0);

        cOrlath speech;
        speech.setVoice(m_voice);
        speech.setRate(0);
        speech.setVolume(100);
        speech.setAudioFormat(FormatId(format));
        const QString out = m_dir.filePath(format + ".wav");
        QCOMPARE(speech.SpeakToWave(kSentence, out), 0);
        QCOMPARE(ProbeStream(out), (QStringList{codec, QString::number(rate), QString::number(channels)}));
        const double seconds = testsupport::ffprobeSeconds(out);
        QVERIFY2(std::abs(seconds - expected) <= 0.1 * expected,
                 qPrintable(QString("%1 s against %2 s").arg(seconds).arg(expected)));
        QVERIFY2(Peak(out, bits) > 3000, "the speech is not silent");
        // Nothing is left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({format + "*"}, QDir::Files), QStringList{format + ".wav"});
    }

    // The engine must not carry anything from one text to the next: the same
    // text comes out sample for sample the same every time, whatever was
    // spoken before, and in the engine's own format just as its command line
    // writes it.
    void sameTextGivesTheSameSamplesEveryTime_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("between");      // spoken into a WAV between the two
        QTest::addColumn<QString>("betweenVoice"); // its voice ("": the same)
        QTest::addColumn<int>("betweenRate");
        QTest::addColumn<int>("betweenVolume");
        QTest::newRow("twice in a row") << "SAFT22kHz16BitMono" << QString() << QString() << 0 << 100;
        QTest::newRow("another text between") << "SAFT22kHz16BitMono"
                                              << "Numbers are hard to read aloud." << QString() << 0 << 100;
        QTest::newRow("resampled, another text between") << "SAFT44kHz16BitStereo"
                                                         << "Rain, then wind." << QString() << 0 << 100;
        QTest::newRow("another voice, slowest, quiet") << "SAFT22kHz16BitMono"
                                                       << "Numbers are hard: 42, 1999 and 3.14 read aloud."
                                                       << "German" << -10 << 20;
        // The fastest speech goes through the engine's speed-up stream.
        QTest::newRow("another voice, fastest") << "SAFT22kHz16BitMono"
                                                << "Numbers are hard: 42, 1999 and 3.14 read aloud."
                                                << "French (France)" << 10 << 100;
    }
    void sameTextGivesTheSameSamplesEveryTime() {
        QFETCH(QString, format);
        QFETCH(QString, between);
        QFETCH(QString, betweenVoice);
        QFETCH(int, betweenRate);
        QFETCH(int, betweenVolume);
        cOrlath speech;
        speech.setVoice(m_voice);
        speech.setRate(0);
        speech.setVolume(100);
        speech.setAudioFormat(FormatId(format));
        const QString first = m_dir.filePath("same-1.wav"), second = m_dir.filePath("same-2.wav");
        QCOMPARE(speech.SpeakToWave(kSentence, first), 0);
        if (!between.isEmpty()) {
            const qint32 other = betweenVoice.isEmpty() ? m_voice : VoiceIndex(speech, betweenVoice);
            QVERIFY2(other >= 0, qPrintable(betweenVoice));
            speech.setVoice(other);
            speech.setRate(betweenRate);
            speech.setVolume(betweenVolume);
            QCOMPARE(speech.SpeakToWave(between, m_dir.filePath("between.wav")), 0);
            speech.setVoice(m_voice);
            speech.setRate(0);
            speech.setVolume(100);
        }
        QCOMPARE(speech.SpeakToWave(kSentence, second), 0);
        const QByteArray a = testsupport::wavPcm(first), b = testsupport::wavPcm(second);
        QVERIFY(a.size() > 22050);
        QCOMPARE(b.size(), a.size());
        QVERIFY2(a == b, "the second WAV sounds different");
        if (format != "SAFT22kHz16BitMono") return;
        const QString reference = m_dir.filePath("reference-words.wav");
        if (!QFile::exists(reference)) {
            QProcess cli;
            cli.start("espeak-ng", {"-v", "en-us", "-s", "175", "-w", reference, kSentence});
            QVERIFY(cli.waitForFinished(60000) && cli.exitCode() == 0);
        }
        QCOMPARE(testsupport::wavPcm(reference).size(), b.size());
        QVERIFY2(testsupport::wavPcm(reference) == b, "not what the engine's command line writes");
    }

    // Every voice, those that breathe with random noise (Latvian, Latgalian)
    // included: the same text twice gives the same samples.
    void sameTextTwiceInEveryVoice_data() {
        QTest::addColumn<qint32>("voice");
        cOrlath speech;
        QStringList names;
        for (qint32 i = 1; i <= speech.VoiceCount(); ++i) {
            names << speech.VoiceName(i);
            QTest::newRow(qPrintable(speech.VoiceName(i))) << (i - 1);
        }
        QVERIFY2(names.contains("Latvian") && names.contains("Latgalian"), qPrintable(names.join(", ")));
    }
    void sameTextTwiceInEveryVoice() {
        QFETCH(qint32, voice);
        cOrlath speech;
        speech.setVoice(voice);
        const QString text = QStringLiteral("Hello, seven apples. Labdien, septiņi āboli!");
        const QString first = m_dir.filePath("voice-1.wav"), second = m_dir.filePath("voice-2.wav");
        QVERIFY2(speech.SpeakToWave(text, first) == 0, qPrintable(speech.ErrorText()));
        QVERIFY2(speech.SpeakToWave(text, second) == 0, qPrintable(speech.ErrorText()));
        const QByteArray a = testsupport::wavPcm(first), b = testsupport::wavPcm(second);
        QVERIFY(a.size() > 2205);
        QCOMPARE(b.size(), a.size());
        QVERIFY2(a == b, "the second WAV sounds different");
    }

    void refusedWaveLeavesTheFileAlone() {
        cOrlath speech;
        const QString out = m_dir.filePath("kept.wav");
        QVERIFY(testsupport::writeFileBytes(out, "old"));
        QVERIFY(speech.SpeakToWave("   \n", out) != 0);
        QCOMPARE(speech.ErrorText(), QString("There is no text to speak."));
        QCOMPARE(testsupport::fileBytes(out), QByteArray("old"));

        const QString nowhere = m_dir.filePath("no-such-folder/out.wav");
        QVERIFY(speech.SpeakToWave(kSentence, nowhere) != 0);
        QVERIFY2(speech.ErrorText().contains(nowhere), qPrintable(speech.ErrorText()));
        QVERIFY(!QFile::exists(nowhere));

        // The disk takes only part of the speech (a size limit plays the full
        // disk): the message gives the system's reason, and the file stays.
        speech.setVoice(m_voice);
        struct rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 20 * 1024 + 333;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const int result = speech.SpeakToWave(kSentence, out);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(result != 0);
        QVERIFY2(speech.ErrorText().contains("File too large"), qPrintable(speech.ErrorText()));
        QVERIFY2(speech.ErrorText().contains(out), qPrintable(speech.ErrorText()));
        QCOMPARE(testsupport::fileBytes(out), QByteArray("old"));
    }

    void speaksIntoTheSinkWordByWord_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << QStringLiteral("Say it: the words come one by one.");
        QTest::newRow("non-ASCII") << QStringLiteral("Hello wörld, naïve café, señor Müller.");
    }
    void speaksIntoTheSinkWordByWord() {
        QFETCH(QString, text);
        if (!playertest::HaveAudioServer()) QSKIP("needs the test sound server (scripts/test.sh)");
        playertest::MonitorCapture capture;
        QVERIFY(capture.start());

        cOrlath speech;
        speech.setVoice(m_voice);
        QStringList heard;
        qint32 last = -1;
        bool ordered = true;
        connect(&speech, &cOrlath::WordPosition, this, [&](qint32 start, qint32 length) {
            ordered = ordered && start > last;
            last = start;
            heard << text.mid(start, length);
        });
        QSignalSpy done(&speech, &cOrlath::SpeakDone);
        QVERIFY2(speech.Speak(text), qPrintable(speech.ErrorText()));
        QVERIFY(speech.IsSpeaking());
        QVERIFY(heard.isEmpty()); // nothing from inside the call
        QVERIFY(done.wait(20000));
        QVERIFY(!speech.IsSpeaking());
        QVERIFY(ordered);
        QCOMPARE(heard, Words(text));
        QCoreApplication::processEvents();
        QCOMPARE(done.count(), 1);

        const QVector<qint16> samples = capture.stop();
        QVERIFY2(playertest::SoundingSamples(samples, 0.02) > playertest::kCaptureRate / 5,
                 "the sink received no speech");
    }

    void stopEndsTheSpeechAtOnce() {
        if (!playertest::HaveAudioServer()) QSKIP("needs the test sound server (scripts/test.sh)");
        cOrlath speech;
        speech.setVoice(m_voice);
        QSignalSpy words(&speech, &cOrlath::WordPosition);
        QSignalSpy done(&speech, &cOrlath::SpeakDone);
        QVERIFY(speech.Speak(kSentence + ' ' + kSentence + ' ' + kSentence));
        QVERIFY(words.wait(10000));
        QVERIFY(words.count() < int(Words(kSentence).size()));
        const int wordsAtStop = words.count();
        const std::vector<pid_t> running = workerhost::speech::SynthesisPids();
        QCOMPARE(running.size(), size_t(1));
        speech.Stop();
        QVERIFY(!speech.IsSpeaking());
        QVERIFY(workerhost::speech::SynthesisPids().empty());
        QCOMPARE(done.count(), 0); // queued, not from inside Stop
        // At once: the events already waiting bring SpeakDone, with no word after it
        // (nothing waits for the rest of the speech to be heard).
        QCoreApplication::processEvents();
        QCOMPARE(done.count(), 1);
        QCOMPARE(words.count(), wordsAtStop);
        // Stopping again when idle says nothing.
        speech.Stop();
        QCoreApplication::processEvents();
        QCOMPARE(done.count(), 1);
        // The synthesis itself is gone, not left to run on.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(running.front(), 0) != 0 && errno == ESRCH, 2000);
    }

    void aNewTextEitherReplacesOrFollows() {
        if (!playertest::HaveAudioServer()) QSKIP("needs the test sound server (scripts/test.sh)");
        const QString first = QStringLiteral("One two three four five six seven eight nine ten.");
        const QString second = QStringLiteral("Last words.");
        for (qint32 flags : {0, cOrlath::kPurgeBeforeSpeak}) {
            cOrlath speech;
            speech.setVoice(m_voice);
            speech.setSpeakFlags(flags);
            QStringList heard;
            QString spoken = first;
            connect(&speech, &cOrlath::WordPosition, this,
                    [&](qint32 start, qint32 length) { heard << spoken.mid(start, length); });
            QSignalSpy done(&speech, &cOrlath::SpeakDone);
            QVERIFY(speech.Speak(first));
            QTRY_VERIFY(!heard.isEmpty());
            QVERIFY(speech.Speak(second));
            if (flags) spoken = second;
            // The queued text is spoken when the first has been heard.
            QObject::connect(&speech, &cOrlath::WordPosition, this, [&](qint32, qint32) {
                if (heard.size() == Words(first).size()) spoken = second;
            });
            QVERIFY(done.wait(20000));
            QCoreApplication::processEvents();
            QCOMPARE(done.count(), 1);
            QCOMPARE(heard.mid(heard.size() - 2), (QStringList{"Last", "words"}));
            if (flags)
                QVERIFY(heard.size() < Words(first).size() + 2);
            else
                QCOMPARE(heard.size(), Words(first).size() + 2);
        }
    }

    // The engine never runs in the program: its library is not loaded here,
    // and the locale it switches to is the worker's own.
    void theEngineStaysOutOfTheProgram() {
        const QByteArray locale = ::setlocale(LC_CTYPE, nullptr);
        cOrlath speech;
        speech.setVoice(m_voice);
        QCOMPARE(speech.SpeakToWave(kSentence, m_dir.filePath("outside.wav")), 0);
        QCOMPARE(QByteArray(::setlocale(LC_CTYPE, nullptr)), locale);
        QFile maps("/proc/self/maps");
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(!maps.readAll().contains("libespeak"));
        QVERIFY(workerhost::speech::WorkerPid() > 0);
    }

    // A synthesis that ends before its speech is complete (a crash, its CPU
    // time gone, stopped from outside, its worker lost) fails that file
    // alone, with the reason and nothing written; the next one speaks as
    // before, on a new worker when the old one was lost.
    void aFaultEndsThatFileAlone_data() {
        QTest::addColumn<bool>("worker"); // the signal goes to the worker rather than the synthesis
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("reason");
        QTest::newRow("crash") << false << int(SIGSEGV) << "crashed on this text (Segmentation fault)";
        QTest::newRow("CPU time gone") << false << int(SIGPROF) << "took longer than it may";
        QTest::newRow("stopped from outside") << false << int(SIGKILL) << "stopped from outside";
        QTest::newRow("worker lost") << true << int(SIGKILL) << "speech worker ended";
    }
    void aFaultEndsThatFileAlone() {
        QFETCH(bool, worker);
        QFETCH(int, signal);
        QFETCH(QString, reason);
        cOrlath speech;
        speech.setVoice(m_voice);
        const QString reference = m_dir.filePath("before-fault.wav");
        QCOMPARE(speech.SpeakToWave(kSentence, reference), 0);
        const pid_t workerPid = workerhost::speech::WorkerPid();
        QVERIFY(workerPid > 0);

        const QString out = m_dir.filePath("faulted.wav");
        WhenSynthesisRuns fault([&](pid_t child) { ::kill(worker ? workerPid : child, signal); });
        QVERIFY(speech.SpeakToWave(FiftyKilobytes(), out) != 0);
        QVERIFY(fault.done());
        QVERIFY2(speech.ErrorText().contains(reason), qPrintable(speech.ErrorText()));
        QVERIFY(!QFile::exists(out));
        QCOMPARE(QDir(m_dir.path()).entryList({"*faulted*"}, QDir::Files | QDir::Hidden), QStringList());

        const QString after = m_dir.filePath("after-fault.wav");
        QCOMPARE(speech.SpeakToWave(kSentence, after), 0);
        QVERIFY(testsupport::wavPcm(after) == testsupport::wavPcm(reference));
        QCOMPARE(workerhost::speech::WorkerPid() != workerPid, worker);
    }

    // What a voice reads out longest at the slowest rate (a braille pattern
    // or an emoji by its name, a long number, pause after pause) is spoken
    // whole, and lasts less than half of what its text may: the bound on a
    // synthesis leaves real speech room to spare.
    void theSlowestSpeechIsWellWithinItsBound_data() {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("text");
        QTest::newRow("braille patterns") << "Nahuatl (Classical)" << QString(10, QChar(0x28FF));
        QTest::newRow("an emoji") << "Swahili" << QString::fromUcs4(U"\U0001F604");
        QTest::newRow("a long number") << "English (America)"
                                       << "1234567890123456789";
        QTest::newRow("pauses") << "English (America)"
                                << "a,\n\nb;\n\nc...\n\n(d)?!\n\n";
    }
    void theSlowestSpeechIsWellWithinItsBound() {
        QFETCH(QString, voice);
        QFETCH(QString, text);
        cOrlath speech;
        const qint32 index = VoiceIndex(speech, voice);
        QVERIFY2(index >= 0, qPrintable(voice));
        speech.setVoice(index);
        speech.setRate(-10);
        const QString out = m_dir.filePath("slowest.wav");
        QVERIFY2(speech.SpeakToWave(text, out) == 0, qPrintable(speech.ErrorText()));
        const qint64 ms = qint64(testsupport::ffprobeSeconds(out) * 1000);
        const qint64 longest = workerhost::speech::LongestSpeechMs(text);
        QVERIFY2(ms > 0 && ms * 2 < longest, qPrintable(QString("%1 ms of at most %2").arg(ms).arg(longest)));
    }

    // A text that makes the engine write through a bad pointer in one voice
    // is contained: it is spoken or refused with a reason, and the next
    // synthesis speaks.
    void hostileTextIsContained() {
        cOrlath speech;
        const qint32 kyrgyz = VoiceIndex(speech, "Kyrgyz");
        QVERIFY(kyrgyz >= 0);
        speech.setVoice(kyrgyz);
        const qint32 result = speech.SpeakToWave(
            QStringLiteral("!!! ??? ... ,,, ;;; --- ((( ))) *** ### @@@"), m_dir.filePath("hostile.wav"));
        QVERIFY2(result == 0 || speech.ErrorText().startsWith("The "), qPrintable(speech.ErrorText()));
        speech.setVoice(m_voice);
        QCOMPARE(speech.SpeakToWave(kSentence, m_dir.filePath("after-hostile.wav")), 0);
    }

    // 50 KB of text spoken slowly in the largest format: the synthesis waits
    // for the output, so the program holds no more than the output's share,
    // and neither does the synthesis.
    void longTextKeepsMemoryFlat() {
        if (!playertest::HaveAudioServer()) QSKIP("needs the test sound server (scripts/test.sh)");
        cOrlath speech;
        speech.setVoice(m_voice);
        speech.setRate(-10);
        speech.setAudioFormat(FormatId("SAFT48kHz16BitStereo"));
        QSignalSpy words(&speech, &cOrlath::WordPosition);
        const qint64 startKb = testsupport::StatusKb(::getpid(), "VmRSS");
        QVERIFY(speech.Speak(FiftyKilobytes()));
        qint64 peakKb = startKb, childPeakKb = 0;
        // Measured at each word heard, the first six of thousands.
        while (words.count() < 6) {
            QVERIFY(words.wait(10000));
            peakKb = std::max(peakKb, testsupport::StatusKb(::getpid(), "VmRSS"));
            for (const pid_t child : workerhost::speech::SynthesisPids())
                childPeakKb = std::max(childPeakKb, testsupport::StatusKb(child, "VmRSS"));
        }
        QVERIFY(speech.IsSpeaking());
        speech.Stop();
        QVERIFY2(peakKb - startKb < 50 * 1024,
                 qPrintable(QString("from %1 KB to %2 KB while speaking").arg(startKb).arg(peakKb)));
        QVERIFY(childPeakKb > 0);
        QVERIFY2(childPeakKb < 50 * 1024, qPrintable(QString("the synthesis holds %1 KB").arg(childPeakKb)));
    }

private:
    QTemporaryDir m_dir;
    qint32 m_voice = -1;
};

QTEST_GUILESS_MAIN(tst_orlath)
#include "tst_orlath.moc"
