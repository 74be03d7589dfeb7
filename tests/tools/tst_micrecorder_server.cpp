// The full edition's Audio Recorder as a user reaches it: the main window's
// "Audio Recorder" command opens it; through what assistive technology sees
// of it, a path is typed into the path box, "Record" pressed once the test
// server's sink plays a 440 Hz tone (paplay), "Stop Record" pressed once the
// recorder has heard two seconds of it: the WAV at that path holds the tone.
#include "MainWindowWorld.h"
#include "MediaTools.h"
#include "PlayerTools.h"
#include "WaveTools.h"
#include "controls/AccessibleNames.h"
#include "controls/cProgressBar.h"
#include "tools/frmMicRecorder.h"

#include <QAccessible>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The first object under `face` with the role and name, depth first.
QAccessibleInterface* Find(QAccessibleInterface* face, QAccessible::Role role, const QString& name) {
    if (!face) return nullptr;
    if (face->role() == role && face->text(QAccessible::Name) == name) return face;
    for (int i = 0; i < face->childCount(); ++i)
        if (QAccessibleInterface* found = Find(face->child(i), role, name)) return found;
    return nullptr;
}

void Press(QAccessibleInterface* button) {
    QVERIFY(button && button->actionInterface());
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace

class tst_micrecorder_server : public QObject {
    Q_OBJECT
private slots:
    void recordThroughTheWindow() {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QFAIL("No audio server: this test runs against the test server that scripts/test.sh starts.");
        testsupport::MainWindowWorld world(core::Edition::Full);
        controls::InstallAccessibleNames(); // as the program does at start
        // The tone outlasts every wait for it: on a busy machine it is still
        // playing when the recorder has heard two seconds of it.
        const QString tone = world.env.path("tone.wav");
        QVERIFY(testsupport::runFfmpeg(testsupport::sineInput(65.0) << tone));
        const QString path = world.env.path("typed/take.wav");
        world.load();

        const bool seen = world.run<frmMicRecorder>("Audio Recorder", [&](frmMicRecorder* window) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window);
            QAccessibleInterface* pathBox = Find(face, QAccessible::EditableText, "Destination Wave File:");
            QVERIFY(pathBox);
            auto* box = qobject_cast<QWidget*>(pathBox->object());
            box->setFocus();
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, path);

            // The tone is under way once the sink's monitor hears it.
            playertest::MonitorCapture monitor;
            QVERIFY(monitor.start());
            QProcess player;
            player.start("paplay", {"--latency-msec=100", tone});
            QVERIFY(player.waitForStarted(5000));
            QTRY_VERIFY_WITH_TIMEOUT(
                monitor.collect() > playertest::kCaptureRate / 10 && !monitor.endsQuiet(0.05), 60000);
            monitor.stop();
            QSignalSpy done(window->cWave1, &components::cWave::DoneRecord);
            QSignalSpy levels(window->cWave1, &components::cWave::MeterLevel);
            Press(Find(face, QAccessible::Button, "Record"));
            QTRY_VERIFY_WITH_TIMEOUT(window->prgMeter->Value() > 60, 60000);
            // Two seconds of the tone heard (the meter reports 20 times a second).
            QTRY_VERIFY_WITH_TIMEOUT(wavetest::LoudLevels(levels) >= 40, 60000);
            Press(Find(face, QAccessible::Button, "Stop Record"));
            QVERIFY(done.wait(5000));
            player.kill();
            player.waitForFinished(5000);
            Press(Find(face, QAccessible::Button, "Exit")); // a press is an animated click: it lands later
            QTRY_VERIFY(!window->isVisible());
        });
        QVERIFY(seen);

        const wavetest::Header h = wavetest::ReadHeader(path);
        QVERIFY2(wavetest::HeaderFaults(h).isEmpty(), qPrintable(wavetest::HeaderFaults(h)));
        QCOMPARE(h.rate, 44100u);
        QCOMPARE(h.channels, quint16(2));
        const double seconds = double(h.dataSize) / h.byteRate;
        QVERIFY2(seconds > 1.8 && seconds < 3.0, qPrintable(QString::number(seconds)));
        const double hz = wavetest::SoxFrequency(path);
        QVERIFY2(qAbs(hz - 440) <= 5, qPrintable(QString("%1 Hz").arg(hz)));
    }
};

QTEST_MAIN(tst_micrecorder_server)
#include "tst_micrecorder_server.moc"
