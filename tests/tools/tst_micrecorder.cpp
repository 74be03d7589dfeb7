// The Audio Recorder window on a scripted input device: its state after
// loading, the log of each step word for word, the format chosen at each
// record start, the 30-second stop on the window's own clock (ticked by the
// test), the questions before a file is replaced or a folder cannot take it,
// no device, Add during a recording, a lost device, and File Details.
#include "TestEnv.h"
#include "WaveTools.h"
#include "controls/cProgressBar.h"
#include "core/mdlModes.h"
#include "tools/frmMicRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

using components::tWaveFormatEx;
// Registers tWaveFormatEx with Qt's meta-type system so that values of it can be held in a
// QVariant.
Q_DECLARE_METATYPE(tWaveFormatEx)

namespace {

// Members are built in declaration order, and that order matters: `added` must exist before
// `window`, whose callback appends to it, and `window` must exist before `done`, which spies on
// `window.cWave1`.
struct Window {
    testsupport::TestEnv env;
    // Shared between the test and every FakeInput the factory makes, so the test can script the
    // device and read back what the window asked of it (index, rate, starts, running).
    std::shared_ptr<wavetest::FakeDevice> device = std::make_shared<wavetest::FakeDevice>();
    QStringList added;
    // The window hands the files it adds to this callback; the test keeps them in `added` so it
    // can check what Add passed on.
    frmMicRecorder window{[this](QStringList& files) { added += files; }};
    // Made with the window, so the spy counts every DoneRecord in the test; `wait()` runs the
    // event loop until the next one arrives or the time runs out.
    QSignalSpy done{window.cWave1, &components::cWave::DoneRecord};

    // An empty list gives the no-device case.
    explicit Window(const QStringList& devices = {"Mic one", "Mic two"}) {
        core::InitModes();
        device->names = devices;
        // The factory is installed before Form_Load, which fills the device box from the fake's
        // names ("0 - Mic one - 2" and so on).
        window.cWave1->SetInputFactory(
            [d = device](QString*) { return std::make_unique<wavetest::FakeInput>(d); });
        window.Form_Load();
        // Shown so that checks of isVisible after Add mean something.
        window.show();
    }
    // The log's lines without their time of day (each begins with ":").
    QStringList log() const {
        // SkipEmptyParts drops blank lines, so the list holds only written lines.
        QStringList lines = window.txtResults->toPlainText().split('\n', Qt::SkipEmptyParts);
        for (QString& l : lines) {
            l = l.trimmed();
            // The pattern is anchored, so a match can only be at 0, and only when the line begins
            // with h:mm:ss or hh:mm:ss.
            const int at = l.indexOf(QRegularExpression("^\\d{1,2}:\\d\\d:\\d\\d"));
            // This skips two colons and cuts at the third. Example: "12:03:45: MeterIn=True." has
            // colons at 2, 5 and 8, and mid(8) keeps ": MeterIn=True.". A bare timestamp reduces
            // to ":".
            if (at == 0) l = l.mid(l.indexOf(':', l.indexOf(':', l.indexOf(':') + 1) + 1));
        }
        // Lines without a leading time, such as "FileName: details.wav", are kept whole apart from
        // trimming.
        return lines;
    }
    // Returns a reference, so messages shown after the call are visible through it.
    QList<testsupport::ShownMessage>& messages() { return env.services().messages; }
};

} // namespace

// Each slot builds its own Window, and with it its own TestEnv, so no recording or message carries
// over from one test to the next.
class tst_micrecorder : public QObject {
    Q_OBJECT
private slots:
    void afterLoading() {
        Window w;
        const tWaveFormatEx& f = w.window.g_tRecordFormat;
        // After loading the format is PCM stereo at 44100 Hz and 16 bits: block align is 2
        // channels × 2 bytes = 4, and the byte rate is 44100 × 4 = 176400.
        QCOMPARE(f.wFormatTag, qint16(1));
        QCOMPARE(f.nChannels, qint16(2));
        QCOMPARE(f.nSamplesPerSec, 44100);
        QCOMPARE(f.nAvgBytesPerSec, 176400);
        QCOMPARE(f.nBlockAlign, qint16(4));
        QCOMPARE(f.wBitsPerSample, qint16(16));
        QCOMPARE(f.cbSize, qint16(0));
        QCOMPARE(w.log(), QStringList{": MeterIn=True."});
        QCOMPARE(w.window.cboDevices->count(), 2);
        QCOMPARE(w.window.cboDevices->itemText(0), QString("0 - Mic one - 2"));
        QCOMPARE(w.window.cboDevices->itemText(1), QString("1 - Mic two - 2"));
        QCOMPARE(w.window.cboDevices->currentIndex(), 0);
        QVERIFY(w.window.cmdRecord->isEnabled());
        QVERIFY(!w.window.cmdFileDetails->isEnabled());
        QVERIFY(w.window.chkMeterIn->isChecked() && !w.window.chkMeterIn->isEnabled());
        QVERIFY(!w.window.chkPreScreen->isChecked() && !w.window.chkPreScreen->isEnabled());
        QVERIFY(!w.window.chkCutSilence->isEnabled());
        QVERIFY(w.window.txtResults->isVisible());
        QCOMPARE(w.window.lblRecTime->text(), QString("0:00:00"));
        QCOMPARE(w.window.prgMeter->Max(), 120);
    }

    // The notice link opens its page; a page the desktop cannot open is told.
    void noticeLinkSaysWhatCannotBeOpened() {
        Window w;
        // Set before the click, so the open attempt fails with this text.
        w.env.services().openUrlFailure = "No browser is set up.";
        w.window.lblNoticParameters_Click();
        const QString page = w.window.lblNoticParameters->text();
        QCOMPARE(w.env.services().openedUrls, QList<QUrl>{QUrl(page)});
        // Polled with QTRY because the message may be shown after the click has returned.
        QTRY_COMPARE(w.messages().size(), 1);
        QCOMPARE(w.messages().at(0).prompt, "Cannot open " + page + "\r\n\r\nNo browser is set up.");
    }

    void recordFormat_data() {
        // Each row's `align` is channels × bits / 8. For example, 16-bit stereo gives 2 × 2 = 4
        // and 8-bit mono gives 1.
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("channels");
        QTest::addColumn<int>("align");
        QTest::newRow("8 mono") << "8"
                                << "8000"
                                << "Mono" << 1;
        QTest::newRow("8 stereo") << "8"
                                  << "11025"
                                  << "Stereo" << 2;
        QTest::newRow("16 mono") << "16"
                                 << "22050"
                                 << "Mono" << 2;
        QTest::newRow("16 stereo") << "16"
                                   << "44100"
                                   << "Stereo" << 4;
    }
    void recordFormat() {
        QFETCH(QString, bits);
        QFETCH(QString, rate);
        QFETCH(QString, channels);
        QFETCH(int, align);
        // RecordFormat is static and takes the same strings the three combo boxes show.
        const tWaveFormatEx f = frmMicRecorder::RecordFormat(bits, rate, channels);
        QCOMPARE(int(f.nBlockAlign), align);
        // The byte rate follows from the align. For example, 22050 × 2 = 44100 for 16-bit mono.
        QCOMPARE(f.nAvgBytesPerSec, rate.toInt() * align);
        QCOMPARE(int(f.nChannels), channels == "Stereo" ? 2 : 1);
    }

    // A recording in the format chosen after loading, its log word for word,
    // the buttons on the way; a second one with the cut box ticked.
    void recordAndStop() {
        Window w;
        const QString path = w.env.path("take.wav");
        w.window.txtAudioFile->setText(path);
        w.window.cboBitPerSample->setCurrentText("8");
        w.window.cboSamplesPerSec->setCurrentText("8000");
        w.window.cboChannels->setCurrentText("Mono");
        // Index 1 picks "Mic two"; the device must then be opened with index 1.
        w.window.cboDevices->setCurrentIndex(1);
        w.window.cmdRecord->click();
        QCOMPARE(w.device->index, 1);
        QCOMPARE(w.device->rate, 8000);
        QCOMPARE(w.device->channels, 1);
        QCOMPARE(w.device->bits, 8);
        QCOMPARE(w.window.g_tRecordFormat.nBlockAlign, qint16(1));
        // Record repeats the meter line and closes the pre-screen before the start line, so the
        // load line appears twice in all.
        QCOMPARE(w.log(), (QStringList{": MeterIn=True.", ": MeterIn=True.", ": PreScreenClose.",
                                       ": RecordStart Success."}));
        QVERIFY(!w.window.cmdRecord->isEnabled());
        QVERIFY(w.window.tmrRec->isActive());
        QCOMPARE(w.window.g_lRecSeconds, 0);
        // 8000 frames of 8-bit mono are 8000 bytes, one second in the format the device was opened
        // with.
        const QByteArray pcm = wavetest::Pcm(8000, 1, 8, 8000);
        w.device->feed(pcm);
        w.window.cmdStopRec->click();
        QCOMPARE(w.log().last(), QString(": RecordStop Success."));
        // Record stays disabled after Stop until DoneRecord arrives, which it does asynchronously.
        QVERIFY(!w.window.cmdRecord->isEnabled()); // until DoneRecord
        QVERIFY(w.done.wait(2000));
        QCOMPARE(w.log().last(), QString(": DoneRecord Event."));
        QVERIFY(w.window.cmdRecord->isEnabled());
        QVERIFY(w.window.chkCutSilence->isEnabled());
        QVERIFY(w.window.cmdFileDetails->isEnabled());
        QVERIFY(!w.window.tmrRec->isActive());
        // The data chunk must be exactly the bytes fed, with nothing lost or added by the header
        // writing.
        QCOMPARE(wavetest::ReadHeader(path).data, pcm);

        w.window.chkCutSilence->setChecked(true);
        // take.wav exists now, so the overwrite question comes first; Yes lets the second
        // recording start.
        w.env.services().msgBoxAnswers.enqueue(core::vbYes); // over the take
        const int before = w.log().size();
        w.window.cmdRecord_Click();
        // With the cut box ticked, a CutSilence line with Val=20 comes before the usual start
        // lines.
        QCOMPARE(w.log().mid(before), (QStringList{": CutSilence=True, Val=20.", ": MeterIn=True.",
                                                   ": PreScreenClose.", ": RecordStart Success."}));
        QVERIFY(w.window.cWave1->CutSilence);
        // Stops the second recording; the test does not wait for its DoneRecord.
        w.window.cmdStopRec_Click();
    }

    void refusedStartStaysReady() {
        Window w;
        w.window.txtAudioFile->setText(w.env.path("x.wav"));
        // A non-empty refusal makes the fake refuse to start, with this text.
        w.device->refusal = "The device is busy.";
        w.window.cmdRecord_Click();
        // The refusal is only logged, after "Error RecordStart ."; no message box appears.
        QCOMPARE(w.log().last(), QString(": Error RecordStart .The device is busy."));
        QVERIFY(w.window.cmdRecord->isEnabled());
        QVERIFY(!w.window.tmrRec->isActive());
        QVERIFY(w.messages().isEmpty());
    }

    // The clock stops the recording at its 30th tick, paused or not.
    void thirtySecondStop() {
        Window w;
        w.window.txtAudioFile->setText(w.env.path("long.wav"));
        w.window.cmdRecord_Click();
        // The ticks are driven by calling the timer slot directly. The label must equal the tick
        // count at every tick, which shows that the count keeps going during the pause (ticks 10
        // to 19).
        for (int second = 1; second <= 29; ++second) {
            w.window.tmrRec_Timer();
            QCOMPARE(w.window.lblRecTime->text(), components::cWave::FormatSeconds(second));
            if (second == 10) w.window.cmdPauseIn_Click();
            if (second == 20) w.window.cmdUnPauseIn_Click();
        }
        QVERIFY(w.window.cWave1->IsRecording());
        QVERIFY(!w.log().contains(": RecordStop Success."));
        // The 30th tick stops the recording, resets the seconds to 0 and stops the clock, while
        // the label keeps "0:00:30".
        w.window.tmrRec_Timer();
        QCOMPARE(w.window.lblRecTime->text(), QString("0:00:30"));
        QCOMPARE(w.log().last(), QString(": RecordStop Success."));
        QVERIFY(!w.window.cWave1->IsRecording());
        QCOMPARE(w.window.g_lRecSeconds, 0);
        QVERIFY(!w.window.tmrRec->isActive());
        QVERIFY(w.window.cmdRecord->isEnabled());
        QVERIFY(w.log().contains(": RecordPause."));
        QVERIFY(w.log().contains(": RecordUnPause."));
    }

    // Unpausing a recording that is not paused does nothing; the player's
    // always calls and logs.
    void unpauseButtons() {
        Window w;
        // Nothing is recording, so the input unpause adds no line, while the output unpause still
        // logs.
        w.window.cmdUnPauseIn_Click();
        w.window.cmdUnPauseOut_Click();
        QCOMPARE(w.log(), (QStringList{": MeterIn=True.", ": PlayUnPause."}));
    }

    // Nothing is recorded over a file without asking, nor into a folder that
    // cannot take it.
    void recordAsksBeforeReplacing() {
        Window w;
        const QString path = w.env.path("old.wav");
        // The content "old" lets the test see that a No leaves the file untouched.
        QVERIFY(testsupport::writeFileBytes(path, "old"));
        w.window.txtAudioFile->setText(path);
        // The answer is queued before the click; the service pops it when the question is asked.
        w.env.services().msgBoxAnswers.enqueue(core::vbNo);
        w.window.cmdRecord_Click();
        QCOMPARE(w.messages().size(), 1);
        QCOMPARE(w.messages().first().prompt, "The file " + path + " is already exists, overwrite it?");
        // `starts` counts device starts; after the No there must be none.
        QCOMPARE(w.device->starts, 0);
        QCOMPARE(w.log(), QStringList{": MeterIn=True."});
        QCOMPARE(testsupport::fileBytes(path), QByteArray("old"));

        w.env.services().msgBoxAnswers.enqueue(core::vbYes);
        w.window.cmdRecord_Click();
        QCOMPARE(w.device->starts, 1);
        w.window.cmdStopRec_Click();
        // After the Yes, the old three bytes are replaced by a readable WAV header.
        QVERIFY(wavetest::ReadHeader(path).ok);
    }

    void missingFolderIsSaidBeforeRecording() {
        Window w;
        // The folder `nowhere` is never created.
        w.window.txtAudioFile->setText(w.env.root() + "/nowhere/take.wav");
        w.window.cmdRecord_Click();
        QCOMPARE(w.messages().size(), 1);
        QVERIFY2(w.messages().first().prompt.contains("does not exist"),
                 qPrintable(w.messages().first().prompt));
        QCOMPARE(w.device->starts, 0);
        QVERIFY(w.window.cmdRecord->isEnabled());
    }

    // A folder on a read-only file system: the message says so in the
    // system's words. The file system is a real one, mounted read-only in a
    // mount namespace of this thread's own (root may write anything a mode
    // forbids, so no mode makes one).
    void readOnlyFolderIsNamedBeforeRecording() {
        Window w;
        const QString folder = w.env.path("read-only");
        QVERIFY(QDir().mkpath(folder));
        // The mounts are made private recursively so that the tmpfs mount does not spread out of
        // the new namespace. Without the rights to do this the test is skipped rather than failed.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            QSKIP("No mount namespace of our own can be made here.");
        const QByteArray at = QFile::encodeName(folder);
        // A read-only tmpfs is mounted over the folder, so any write into it fails with EROFS,
        // whose strerror text the prompt repeats.
        QVERIFY2(::mount("corvane-test", at.constData(), "tmpfs", MS_RDONLY, nullptr) == 0,
                 std::strerror(errno));
        // The guard unmounts on any way out of the slot, including a failed QCOMPARE, which
        // returns early.
        const auto unmount = qScopeGuard([&] { ::umount(at.constData()); });
        w.window.txtAudioFile->setText(folder + "/take.wav");
        w.window.cmdRecord_Click();
        QCOMPARE(w.messages().size(), 1);
        QCOMPARE(w.messages().first().prompt, "The folder " + folder +
                                                  " cannot be written to: Read-only file system." +
                                                  "\r\n\r\nChoose another destination file.");
        QCOMPARE(w.device->starts, 0);
    }

    void noInputDevice() {
        // The empty list gives an empty box (index -1), a disabled Record and an explaining log
        // line.
        Window w(QStringList{});
        QCOMPARE(w.window.cboDevices->count(), 0);
        QCOMPARE(w.window.cboDevices->currentIndex(), -1);
        QVERIFY(!w.window.cmdRecord->isEnabled());
        QCOMPARE(w.log().last(), QString(": No sound input device was found; recording is not possible."));
    }

    // A device that goes away mid-recording: the log says so, the file keeps
    // what was recorded.
    void lostDeviceIsLogged() {
        Window w;
        const QString path = w.env.path("lost.wav");
        w.window.txtAudioFile->setText(path);
        w.window.cmdRecord_Click();
        // The last argument of Pcm counts frames: 4410 stereo 16-bit frames are 17640 bytes, a
        // tenth of a second.
        const QByteArray pcm = wavetest::Pcm(44100, 2, 16, 4410);
        w.device->feed(pcm);
        // The device is lost while recording; DoneRecord must still come, and the file must keep
        // what was fed.
        w.device->lose();
        QVERIFY(w.done.wait(2000));
        const QStringList log = w.log();
        // The error is the line before last, because DoneRecord's line follows it.
        QVERIFY2(log.at(log.size() - 2).startsWith(": Error Record .The input device stopped"),
                 qPrintable(log.at(log.size() - 2)));
        QCOMPARE(log.last(), QString(": DoneRecord Event."));
        QCOMPARE(wavetest::ReadHeader(path).data, pcm);
        QVERIFY(w.window.cmdRecord->isEnabled());
    }

    // Add during a recording stops it first and adds the finished file.
    void addDuringRecording() {
        Window w;
        const QString path = w.env.path("added.wav");
        w.window.txtAudioFile->setText(path);
        w.window.cmdRecord_Click();
        // 22050 frames are half a second at 44100 Hz.
        const QByteArray pcm = wavetest::Pcm(44100, 2, 16, 22050);
        w.device->feed(pcm);
        // Add during a recording stops it, finishes the file, passes the path on and hides the
        // window, all within this click.
        w.window.cmdAdd->click();
        QCOMPARE(w.added, QStringList{path});
        QVERIFY(!w.window.isVisible());
        QVERIFY(!w.device->running);
        QVERIFY(w.log().contains(": RecordStop Success."));
        const wavetest::Header h = wavetest::ReadHeader(path);
        // HeaderFaults returns an empty string when the header is consistent, and otherwise text
        // naming the faults, printed on failure.
        QVERIFY2(wavetest::HeaderFaults(h).isEmpty(), qPrintable(wavetest::HeaderFaults(h)));
        QCOMPARE(h.data, pcm);
    }

    void addChecksTheFile_data() {
        // The rows place the line between an empty file and an accepted one at 64 and 65 bytes.
        QTest::addColumn<int>("size"); // -1: no file
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << -1 << " was not found.";
        QTest::newRow("64 bytes") << 64 << " is empty.";
        QTest::newRow("65 bytes") << 65 << "";
    }
    void addChecksTheFile() {
        QFETCH(int, size);
        QFETCH(QString, message);
        Window w;
        const QString path = w.env.path("f.wav");
        if (size >= 0) QVERIFY(testsupport::writeFileBytes(path, QByteArray(size, 'x')));
        w.window.txtAudioFile->setText(path);
        w.window.cmdAdd_Click();
        if (message.isEmpty()) {
            QVERIFY(w.messages().isEmpty());
            QCOMPARE(w.added, QStringList{path});
            QVERIFY(!w.window.isVisible());
        } else {
            QCOMPARE(w.messages().size(), 1);
            // The prompt is "The file:" directly followed by the path and the row's ending.
            QCOMPARE(w.messages().first().prompt, "The file:" + path + message);
            QVERIFY(w.added.isEmpty());
            QVERIFY(w.window.isVisible());
        }
    }

    // A new window offers a file in the user's own folders, and every path it
    // records to or adds is absolute, wherever the program was started from.
    void pathIsTheUsersAndAbsolute_data() {
        QTest::addColumn<bool>("music");
        QTest::newRow("a Music folder") << true;
        QTest::newRow("no Music folder") << false;
    }
    void pathIsTheUsersAndAbsolute() {
        QFETCH(bool, music);
        QTemporaryDir user;
        const QByteArray home = qgetenv("HOME");
        const QString started = QDir::currentPath();
        // The guard restores HOME and the working folder even when a check fails partway.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", home);
            QDir::setCurrent(started);
        });
        // HOME is changed before the Window is built, because the offered path is worked out while
        // the window loads.
        qputenv("HOME", user.path().toUtf8());
        if (music) QVERIFY(QDir(user.path()).mkpath("Music"));
        Window w;
        const QString folder = music ? user.path() + "/Music" : user.path();
        QCOMPARE(w.window.txtAudioFile->text(), folder + "/wave_file.wav");
        const QString elsewhere = w.env.path("started here");
        // A different working folder shows that relative names are not resolved against it.
        QVERIFY(QDir().mkpath(elsewhere) && QDir::setCurrent(elsewhere));

        // Returns whether a new DoneRecord arrived within 2 s; the spy keeps the earlier ones but
        // wait() looks only for the next.
        const auto record = [&w](const QByteArray& pcm) {
            w.window.cmdRecord_Click();
            w.device->feed(pcm);
            w.window.cmdStopRec_Click();
            return w.done.wait(2000);
        };
        const QByteArray first = wavetest::Pcm(44100, 2, 16, 4410);
        QVERIFY(record(first));
        QCOMPARE(wavetest::ReadHeader(folder + "/wave_file.wav").data, first);

        // A name typed without a folder lies beside the offered file; the box says where.
        w.window.txtAudioFile->setText("take.wav");
        const QByteArray second = wavetest::Pcm(44100, 2, 16, 2205, 0.5);
        QVERIFY(record(second));
        // After recording, the box is rewritten with the absolute path the file went to.
        QCOMPARE(w.window.txtAudioFile->text(), folder + "/take.wav");
        QCOMPARE(wavetest::ReadHeader(folder + "/take.wav").data, second);
        // Nothing was written into the working folder.
        QVERIFY(QDir(elsewhere).isEmpty());

        w.window.txtAudioFile->setText("take.wav");
        // Add resolves a bare name the same way as recording does.
        w.window.cmdAdd_Click();
        QCOMPARE(w.added, QStringList{folder + "/take.wav"});
        QVERIFY(w.messages().isEmpty());
        QVERIFY(!w.log().join('\n').contains("C:"));
    }

    // The save dialog: cancel changes nothing, an existing file is taken only on Yes.
    void pathChoice() {
        Window w;
        // The path offered at load.
        const QString design = w.window.txtAudioFile->text();
        // No save answer is queued, so the dialog counts as cancelled while its title is still
        // recorded.
        w.window.cmdPath_Click(); // no answer: cancelled
        QCOMPARE(w.window.txtAudioFile->text(), design);
        QCOMPARE(w.env.services().saveRequests.last().title, QString("Save as WAV file"));
        const QString existing = w.env.path("there.wav");
        QVERIFY(testsupport::writeFileBytes(existing, "x"));
        w.env.services().saveAnswers.enqueue(existing);
        // The file exists, so choosing it asks first; No leaves the box as it was.
        w.env.services().msgBoxAnswers.enqueue(core::vbNo);
        w.window.cmdPath_Click();
        QCOMPARE(w.window.txtAudioFile->text(), design);
        w.env.services().saveAnswers.enqueue(existing);
        w.env.services().msgBoxAnswers.enqueue(core::vbYes);
        w.window.cmdPath_Click();
        QCOMPARE(w.window.txtAudioFile->text(), existing);
        // Choosing a path only sets the box; the file's content stays the same.
        QCOMPARE(testsupport::fileBytes(existing), QByteArray("x"));
    }

    // File Details: twelve lines after a recording; a missing file is said.
    void fileDetails() {
        Window w;
        const QString path = w.env.path("details.wav");
        w.window.txtAudioFile->setText(path);
        // Before any recording, Details and Play both report the missing file with the same text.
        w.window.cmdFileDetails_Click();
        QCOMPARE(w.messages().size(), 1);
        QCOMPARE(w.messages().first().prompt, "The audio file " + path + " doesn't exists");
        w.window.cmdPlay_Click();
        QCOMPARE(w.messages().size(), 2);
        QCOMPARE(w.messages().last().prompt, "The audio file " + path + " doesn't exists");

        w.window.cmdRecord_Click();
        // 88200 stereo 16-bit frames are 352800 bytes, or two seconds. With the 44-byte header the
        // file length is 352844.
        w.device->feed(wavetest::Pcm(44100, 2, 16, 44100 * 2));
        w.window.cmdStopRec_Click();
        QVERIFY(w.done.wait(2000));
        QVERIFY(w.window.cmdFileDetails->isEnabled());
        const int before = w.log().size();
        w.window.cmdFileDetails->click();
        const QStringList lines = w.log().mid(before);
        // The first line is a timestamp line alone, which log() reduces to ":". The details that
        // follow have no time and are kept whole; FilePath ends with "/".
        QCOMPARE(lines,
                 (QStringList{":", "FileName: details.wav", "FilePath: " + w.env.root() + "/",
                              "FileLen: " + QString::number(44 + 44100 * 2 * 4), "SecondsLength: 2",
                              "cbSize: 0", "wFormatTag: 1", "nAvgBytesPerSec: 176400", "nBlockAlign: 4",
                              "nChannels: 2", "nSamplesPerSec: 44100", "wBitsPerSample: 16"}));
    }

    // The meter shows each level unchanged.
    void meterShowsTheLevel() {
        Window w;
        w.window.txtAudioFile->setText(w.env.path("m.wav"));
        w.window.cmdRecord_Click();
        w.device->feed(wavetest::Pcm(44100, 2, 16, 4410, 0.5));
        // Polled because meter levels reach the bar through the event loop after the feed.
        QTRY_VERIFY(w.window.prgMeter->Value() > 100);
        w.window.cmdStopRec_Click();
    }
};

// QTEST_MAIN creates the application and runs each private slot. The .moc include is needed
// because a Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(tst_micrecorder)
#include "tst_micrecorder.moc"
