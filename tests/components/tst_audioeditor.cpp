// The analyser's engine: reading WAV files in every sample format, the peak
// cache, cutting a selection exact to the frame, refusals, abort, playback.
#include "MediaTools.h"
#include "PlayerTools.h"
#include "TestEnv.h"
#include "Tone.h"
#include "WavFixtures.h"
#include "audio/WavFile.h"
#include "components/cAudioEditor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

using components::cAudioEditor;
using testsupport::WavSpec;

Q_DECLARE_METATYPE(testsupport::WavSpec)

namespace {

// Waits for the one terminal event of a save and names it.
QString saveOutcome(cAudioEditor& editor) {
    QSignalSpy done(&editor, &cAudioEditor::Done), aborted(&editor, &cAudioEditor::Aborted),
        error(&editor, &cAudioEditor::Error);
    // What came, if anything, is counted below.
    (void)QTest::qWaitFor([&] { return !done.isEmpty() || !aborted.isEmpty() || !error.isEmpty(); }, 20000);
    QTest::qWait(20); // nothing else may follow
    const int events = int(done.size() + aborted.size() + error.size());
    if (events != 1) return QStringLiteral("%1 events").arg(events);
    if (!error.isEmpty()) return QStringLiteral("Error: ") + error.first().at(1).toString();
    return done.isEmpty() ? QStringLiteral("Aborted") : QStringLiteral("Done");
}

// `frames` frames of a pure tone of `hz` at half of full scale, 16-bit stereo.
QByteArray sinePcm(double hz, qint64 frames) {
    return testsupport::sinePcm16(hz, 0.5, 44100, 2, frames);
}

} // namespace

class TestAudioEditor : public QObject {
    Q_OBJECT
private slots:
    void cutsExactFramesInEveryFormat_data() {
        QTest::addColumn<WavSpec>("spec");
        QTest::newRow("8-bit") << WavSpec{1, 8, 2, 44100, false};
        QTest::newRow("16-bit") << WavSpec{1, 16, 2, 44100, false};
        QTest::newRow("24-bit") << WavSpec{1, 24, 2, 44100, false};
        QTest::newRow("32-bit") << WavSpec{1, 32, 2, 44100, false};
        QTest::newRow("float") << WavSpec{3, 32, 2, 44100, false};
        QTest::newRow("16-bit extensible mono") << WavSpec{1, 16, 1, 22050, true};
        QTest::newRow("float extensible") << WavSpec{3, 32, 2, 48000, true};
    }
    // A 3 s file: its facts, then 1 s from an odd frame cut byte for byte in the source's own format.
    void cutsExactFramesInEveryFormat() {
        QFETCH(WavSpec, spec);
        testsupport::TestEnv env;
        const qint64 frames = 3 * qint64(spec.rate);
        const QByteArray pcm = testsupport::tonePcm(spec, frames);
        const QString source = env.path("tone.wav");
        QVERIFY(testsupport::writeWav(source, spec, pcm));

        cAudioEditor editor;
        QSignalSpy info(&editor, &cAudioEditor::FileInfo);
        QVERIFY(editor.LoadFile(source));
        QVERIFY(info.isEmpty()); // queued, never from inside the call
        QVERIFY(info.wait(5000));
        QCOMPARE(info.first().at(0).toInt(), qint32(spec.rate));
        QCOMPARE(info.first().at(1).toInt(), qint32(spec.bits));
        QCOMPARE(info.first().at(2).toInt(), qint32(spec.channels));
        QCOMPARE(info.first().at(3).toInt(), 3);
        QCOMPARE(info.first().at(4).toLongLong(), frames);

        const qint64 start = spec.rate / 2 + 7;
        QSignalSpy selection(&editor, &cAudioEditor::SelectionChanged);
        editor.SetSelection(start + spec.rate, start); // either order
        QCOMPARE(selection.size(), 1);
        QCOMPARE(selection.first().at(0).toLongLong(), start);
        QCOMPARE(selection.first().at(1).toLongLong(), start + spec.rate);

        const QString out = env.path("cut.wav");
        editor.SetSaveSource(source);
        editor.DestinationFile = out;
        editor.SetRangeFrames(editor.SelectionStart(), editor.SelectionEnd() - editor.SelectionStart());
        editor.SaveSelection();
        QCOMPARE(saveOutcome(editor), QString("Done"));
        const qint64 align = spec.channels * spec.bits / 8;
        QCOMPARE(testsupport::wavFrames(out), pcm.mid(int(start * align), int(spec.rate * align)));
        audio::WavLayout layout;
        QVERIFY(audio::ReadWavLayout(out, &layout, nullptr));
        QCOMPARE(layout.rate, qint32(spec.rate));
        QCOMPARE(layout.channels, qint32(spec.channels));
        QCOMPARE(layout.bits, qint32(spec.bits));
        QCOMPARE(layout.frames, qint64(spec.rate));
        // Another reader agrees on what was written, and nothing else was left beside it.
        QVERIFY(qAbs(testsupport::ffprobeSeconds(out) - 1.0) < 0.001);
        QCOMPARE(QDir(env.path("")).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // Milliseconds round to frames; the range is reset after a save.
    void rangeInMilliseconds() {
        testsupport::TestEnv env;
        WavSpec spec;
        const QByteArray pcm = testsupport::tonePcm(spec, 44100 * 2);
        const QString source = env.path("tone.wav");
        QVERIFY(testsupport::writeWav(source, spec, pcm));
        cAudioEditor editor;
        QVERIFY(editor.LoadFile(source));
        editor.SetSaveSource(source);
        editor.DestinationFile = env.path("ms.wav");
        editor.RangeStart = 1500;
        editor.RangeLength = 250;
        editor.SaveSelection();
        QCOMPARE(saveOutcome(editor), QString("Done"));
        QCOMPARE(testsupport::wavFrames(env.path("ms.wav")), pcm.mid(66150 * 4, 11025 * 4));
    }

    // What cannot be loaded leaves an empty view and says why; saves that
    // cannot be done end with Error and write nothing.
    void refusals() {
        testsupport::TestEnv env;
        cAudioEditor editor;
        const QString text = env.path("notes.wav");
        QVERIFY(testsupport::writeFileBytes(text, "just some text, not audio"));
        QVERIFY(!editor.LoadFile(text));
        QVERIFY(editor.ErrorText().contains("not a WAV"));
        QVERIFY(!editor.IsLoaded());
        QCOMPARE(editor.Peaks(0, 0, 100, 10).size(), size_t(10));

        WavSpec spec;
        const QString empty = env.path("empty.wav");
        QVERIFY(testsupport::writeWav(empty, spec, QByteArray()));
        QVERIFY(!editor.LoadFile(empty));
        QVERIFY(editor.ErrorText().contains("no samples"));
        QVERIFY(!editor.LoadFile(env.path("missing.wav")));

        const QString source = env.path("tone.wav");
        const QByteArray bytes = testsupport::wavBytes(spec, testsupport::tonePcm(spec, 44100));
        QVERIFY(testsupport::writeFileBytes(source, bytes));
        QVERIFY(editor.LoadFile(source));
        editor.SetSaveSource(source);
        struct Case {
            QString dest;
            qint64 from, length;
            QString error;
        };
        const QList<Case> cases{
            {source, 0, 100, "cannot be saved over the file"},
            {env.path("sub/../tone.wav"), 0, 100, "cannot be saved over the file"},
            {env.root() + "/nowhere/out.wav", 0, 100, "does not exist"},
            {env.path("out.wav"), 500, 0, "Nothing is selected"},
            {QString(), 0, 100, "No destination"},
        };
        for (const Case& c : cases) {
            editor.DestinationFile = c.dest;
            editor.SetRangeFrames(c.from, c.length);
            editor.SaveSelection();
            const QString outcome = saveOutcome(editor);
            QVERIFY2(outcome.startsWith("Error: ") && outcome.contains(c.error),
                     qPrintable(c.dest + ": " + outcome));
        }
        QCOMPARE(testsupport::fileBytes(source), bytes);
        QVERIFY(!QFile::exists(env.path("out.wav")));
    }

    // Abort during a save of several megabytes leaves neither the file nor a partial one.
    void abortLeavesNoFile() {
        testsupport::TestEnv env;
        WavSpec spec;
        const QString source = env.path("long.wav");
        QVERIFY(testsupport::writeWav(source, spec, QByteArray(44100 * 4 * 60, '\x11')));
        cAudioEditor editor;
        QVERIFY(editor.LoadFile(source));
        QDir().mkpath(env.path("out"));
        editor.DestinationFile = env.path("out/part.wav");
        editor.SetRangeFrames(0, editor.Samples());
        // The save is held after its first block until Abort has been called:
        // it would otherwise be done before a busy machine gets to the call.
        QSemaphore reached, resume;
        cAudioEditor::SetSaveGateForTesting([&] {
            reached.release();
            resume.acquire();
        });
        editor.SaveSelection();
        reached.acquire();
        editor.Abort();
        resume.release();
        cAudioEditor::SetSaveGateForTesting({});
        QCOMPARE(saveOutcome(editor), QString("Aborted"));
        QVERIFY(QDir(env.path("out")).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
    }

    // The peaks of a loud half and a silent half, from the cache and, zoomed
    // in closer than a block per column, from the file; Zoom and RestoreZoom.
    void peaksAndZoom() {
        testsupport::TestEnv env;
        WavSpec spec{1, 16, 1, 8000, false};
        QByteArray pcm;
        for (int f = 0; f < 16000; ++f) {
            char b[2];
            qToLittleEndian(qint16(f < 8000 ? (f % 2 ? 16384 : -16384) : 0), b);
            pcm.append(b, 2);
        }
        const QString source = env.path("halves.wav");
        QVERIFY(testsupport::writeWav(source, spec, pcm));
        cAudioEditor editor;
        QSignalSpy view(&editor, &cAudioEditor::ViewChanged);
        QVERIFY(editor.LoadFile(source));
        QTRY_VERIFY(editor.PeaksReady());
        const auto whole = editor.Peaks(0, 0, 16000, 4);
        QCOMPARE(whole[0], std::make_pair(-0.5f, 0.5f));
        QCOMPARE(whole[3], std::make_pair(0.0f, 0.0f));
        const auto close = editor.Peaks(0, 7990, 8010, 20); // a frame per column
        QCOMPARE(qAbs(close[0].first), 0.5f);
        QCOMPARE(close[19], std::make_pair(0.0f, 0.0f));

        editor.SetSelection(4000, 6000);
        editor.Zoom();
        QCOMPARE(editor.ViewStart(), qint64(4000));
        QCOMPARE(editor.ViewEnd(), qint64(6000));
        editor.RestoreZoom();
        QCOMPARE(editor.ViewEnd(), qint64(16000));
        QVERIFY(!view.isEmpty());
        // A click without a drag selects the whole file again.
        editor.SetSelection(100, 100);
        QCOMPARE(editor.SelectionStart(), qint64(0));
        QCOMPARE(editor.SelectionEnd(), qint64(16000));
    }

    // The selection plays on the test server's null sink and ends with one PlayDone.
    // The file runs well past the selection, so that a slow machine cannot
    // pass off the rest of the file as the selection's second.
    void playsTheSelection() {
        testsupport::TestEnv env;
        WavSpec spec;
        const QString source = env.path("tone.wav");
        QVERIFY(testsupport::writeWav(source, spec, testsupport::tonePcm(spec, 44100 * 20)));
        cAudioEditor editor;
        QVERIFY(editor.LoadFile(source));
        editor.SetSelection(44100, 88200);
        QSignalSpy done(&editor, &cAudioEditor::PlayDone);
        QElapsedTimer t;
        t.start();
        QCOMPARE(editor.Play(), 0);
        QVERIFY(editor.IsPlaying());
        QVERIFY(done.wait(30000));
        const qint64 ms = t.elapsed();
        QVERIFY2(ms >= 800 && ms < 12000, qPrintable(QString::number(ms)));
        QTest::qWait(50);
        QCOMPARE(done.size(), 1);
    }

    // Each selection is heard whole at the test server's null sink, to its
    // last sample: as much tone reaches the sink's monitor as the selection
    // holds, and it is the selected tone (the file opens with another one and
    // goes on long after the selection). The monitor is recorded as a person
    // records it, asking for no latency of its own.
    void selectionIsHeardWhole_data() {
        QTest::addColumn<int>("ms");
        for (int ms : {107, 214, 410, 2000})
            QTest::newRow(qPrintable(QStringLiteral("%1 ms").arg(ms))) << ms;
    }
    void selectionIsHeardWhole() {
        QFETCH(int, ms);
        if (!playertest::HaveAudioServer())
            QFAIL("No audio server: this test plays into the test server that scripts/test.sh starts.");
        testsupport::TestEnv env;
        const QString source = env.path("tones.wav");
        constexpr qint64 kStart = 44100;
        QVERIFY(testsupport::writeWav(source, WavSpec{}, sinePcm(330, kStart) + sinePcm(550, 44100 * 4)));
        cAudioEditor editor;
        QVERIFY(editor.LoadFile(source));
        editor.SetSelection(kStart, kStart + qint64(ms) * 44100 / 1000);

        playertest::MonitorCapture capture;
        QVERIFY(capture.start(0));
        // The monitor delivers before anything plays, so the selection's start is in it.
        QTRY_VERIFY_WITH_TIMEOUT(capture.collect() > 0, 10000);
        QSignalSpy done(&editor, &cAudioEditor::PlayDone);
        QCOMPARE(editor.Play(), 0);
        QVERIFY(done.wait(30000));
        // The monitor hands over what the sink played in pieces: all of it is
        // in once half a second more has come, ending in silence.
        const qint64 at = capture.collect();
        QTRY_VERIFY_WITH_TIMEOUT(capture.collect() > at + playertest::kCaptureRate && capture.endsQuiet(0.3),
                                 10000);
        const QVector<qint16> heard = capture.stop();
        QCOMPARE(done.size(), 1);

        int pieces = 0;
        const double heardMs = playertest::HeardSeconds(heard, 0.05, &pieces) * 1000.0;
        const QString what =
            QStringLiteral("heard %1 ms of %2 ms in %3 pieces").arg(heardMs).arg(ms).arg(pieces);
        // Never more than the selection. All of it, to its last sample, unless
        // the sink ran dry on the way (a machine too busy to feed the sound
        // server in time drops sound, which no player can help): then the
        // sound is in pieces, and only what was heard of it can be judged.
        QVERIFY2(heardMs <= ms + 20.0, qPrintable(what));
        if (pieces <= 1)
            QVERIFY2(heardMs >= ms - 20.0, qPrintable(what));
        else
            qWarning("%s: the sink ran dry", qPrintable(what));
        const double hz = playertest::ToneFrequency(heard);
        QVERIFY2(qAbs(hz - 550.0) <= 3.0, qPrintable(QStringLiteral("heard %1 Hz").arg(hz)));
    }
};

QTEST_GUILESS_MAIN(TestAudioEditor)
#include "tst_audioeditor.moc"
