// The Audio Analyser window: its labels, a mouse drag saved exact to the
// frame, Add Selection and its failures, and the play buttons.
#include "TestEnv.h"
#include "WavFixtures.h"
#include "audio/WavFile.h"
#include "components/cAudioEditor.h"
#include "controls/WaveView.h"
#include "controls/cToolbar.h"
#include "core/Installer.h"
#include "core/mdlModes.h"
#include "settings/OptionsSettings.h"
#include "settings/SettingsVariables.h"
#include "tools/frmAudioEditor.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using testsupport::WavSpec;
// Registers WavSpec with Qt's meta-type system, which QTest needs before WavSpec can be a data
// column and be read back with QFETCH.
Q_DECLARE_METATYPE(testsupport::WavSpec)

namespace {

// Sends one synthetic mouse event to the vertical middle of the widget at column x. The button
// that changed is always the left one, while `buttons` is the held state. sendEvent delivers it at
// once, so the widget has handled it before this returns.
void mouse(QWidget* w, QEvent::Type type, int x, Qt::MouseButtons buttons) {
    const QPointF pos(x, w->height() / 2);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Drags over the view from one frame to another, as a user does.
void drag(controls::WaveView* view, qint64 from, qint64 to) {
    // Press at the first frame, then a move halfway and a move to the end so the view sees real
    // motion, then release with no button held. XOf maps a frame to a pixel column, so the
    // selection can only land within a pixel of the frames asked for.
    mouse(view, QEvent::MouseButtonPress, view->XOf(from), Qt::LeftButton);
    mouse(view, QEvent::MouseMove, (view->XOf(from) + view->XOf(to)) / 2, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, view->XOf(to), Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, view->XOf(to), Qt::NoButton);
}

// Members are built in declaration order, so env exists before the window is made and outlives it.
// `added` collects whatever the window hands to its add-files callback.
struct Window {
    testsupport::TestEnv env;
    QStringList added;
    frmAudioEditor window{nullptr, [this](QStringList& files) { added += files; }};
    Window() {
        // The modes are set up before Form_Load, which reads them.
        core::InitModes();
        window.Form_Load();
        window.resize(900, 600);
        window.show();
    }
    QList<testsupport::ShownMessage>& messages() { return env.services().messages; }
    // Looks up the button's index by its key and calls the click handler directly, as a toolbar
    // click would.
    void clickToolbar(const QString& key) { window.tlbrList_ButtonClick(window.tlbrList->ButtonIndex(key)); }
};

} // namespace

class TestAnalyser : public QObject {
    Q_OBJECT
private slots:
    void timeLabels_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("label");
        // TimeLabel rounds half seconds to even: 1500 ms gives 2 s and 2500 ms also gives 2 s,
        // 3500 ms gives 4 s, and 61500 ms gives 62 s, shown as 0:01:02.
        QTest::newRow("0") << qint64(0) << "0 ms [0:00:00]";
        QTest::newRow("half up to even") << qint64(1500) << "1500 ms [0:00:02]";
        QTest::newRow("half down to even") << qint64(2500) << "2500 ms [0:00:02]";
        QTest::newRow("3.5 s") << qint64(3500) << "3500 ms [0:00:04]";
        QTest::newRow("61.5 s") << qint64(61500) << "61500 ms [0:01:02]";
        QTest::newRow("205 s") << qint64(205000) << "205000 ms [0:03:25]";
    }
    void timeLabels() {
        QFETCH(qint64, ms);
        QFETCH(QString, label);
        QCOMPARE(frmAudioEditor::TimeLabel(ms), label);
    }

    void dragAndSave_data() {
        QTest::addColumn<WavSpec>("spec");
        // The rows differ only in sample format, matching their names, so the byte-for-byte check
        // covers each sample width.
        QTest::newRow("8-bit") << WavSpec{1, 8, 2, 44100, false};
        QTest::newRow("16-bit") << WavSpec{1, 16, 2, 44100, false};
        QTest::newRow("24-bit") << WavSpec{1, 24, 2, 44100, false};
        QTest::newRow("float") << WavSpec{3, 32, 2, 44100, false};
    }
    // The wave stands out from the view's background whatever colours the
    // store holds, from the first picture on, without a drag; the label stops
    // saying "Preparing..." once the wave is read.
    void waveIsVisible_data() {
        // The colours are held as qint64 so that both the -1 marker and values above the qint32
        // range fit. The qint32 cast further down keeps their low 32 bits.
        QTest::addColumn<qint64>("text"); // -1: the colours of a newly installed store
        QTest::addColumn<qint64>("app");
        QTest::newRow("a new store") << qint64(-1) << qint64(-1);
        QTest::newRow("white, white") << qint64(0xFFFFFF) << qint64(0xFFFFFF);
        QTest::newRow("black, black") << qint64(0) << qint64(0);
        QTest::newRow("near white, pale grey") << qint64(0xF8F8F8) << qint64(0xE0E0E0);
        QTest::newRow("white, dark blue") << qint64(0xFFFFFF) << qint64(0x804020);
        QTest::newRow("dark red, white") << qint64(0x000080) << qint64(0xFFFFFF);
        QTest::newRow("window colours") << qint64(0x80000008) << qint64(0x8000000F);
    }
    void waveIsVisible() {
        QFETCH(qint64, text);
        QFETCH(qint64, app);
        testsupport::TestEnv env(false);
        // The store is installed fresh and its options are loaded into the globals first. Only
        // then are the colours overridden, so a row's colours are not replaced by the loaded ones.
        QVERIFY(core::InstallFromSeed(true));
        settings::SetOptionsVariables(settings::LoadOptionsSettings());
        if (text == -1) {
            QCOMPARE(settings::g_lTextColor, 0xFFFFFF); // as installed: white text
        } else {
            settings::g_lTextColor = qint32(text);
            settings::g_lAppColor = qint32(app);
        }
        core::InitModes();
        frmAudioEditor window(nullptr, {});
        window.Form_Load();
        window.resize(900, 600);
        window.show();
        QCOMPARE(window.lblCurrentTrack->text(), QString("Preparing..."));

        WavSpec spec;
        const QString source = env.path("tone.wav");
        QVERIFY(testsupport::writeWav(source, spec, testsupport::tonePcm(spec, 2 * 44100)));
        window.txtWavFile->setText(source);
        QVERIFY(window.LoadFile(source));
        // LoadFile returns before the wave is read; QTRY polls until the label turns to "Ready.".
        QTRY_COMPARE(window.lblCurrentTrack->text(), QString("Ready."));

        controls::WaveView* view = window.waveView;
        // Lets pending layout and update events run, so grab renders the wave as it is now shown.
        QCoreApplication::processEvents();
        const QImage picture = view->grab().toImage();
        const QRgb back = view->palette().color(view->backgroundRole()).rgb();
        const QRgb wave = view->WaveColor().rgb();
        QVERIFY(wave != back);
        // The tone fills most of each lane: most columns carry wave pixels.
        qint64 wavePixels = 0;
        int columns = 0;
        // Counts the pixels in each column that are exactly the wave colour. A column counts as
        // showing the wave when more than a quarter of its height is wave.
        for (int x = 0; x < picture.width(); ++x) {
            int inColumn = 0;
            for (int y = 0; y < picture.height(); ++y)
                if (picture.pixel(x, y) == wave) ++inColumn;
            wavePixels += inColumn;
            if (inColumn > picture.height() / 4) ++columns;
        }
        // More than nine tenths of the columns must carry the wave: with a width of 880, that
        // means more than 792 columns.
        QVERIFY2(columns > picture.width() * 9 / 10,
                 qPrintable(QString("%1 of %2 columns show the wave").arg(columns).arg(picture.width())));
        // Told apart from the background by the eye, not just by the numbers.
        const auto grey = [](QRgb c) { return qGray(c); };
        // The colours must differ either by 60 or more in grey level or by 200 or more summed over
        // the channels. Two colours that are unequal but nearly alike fail both tests.
        QVERIFY2(qAbs(grey(wave) - grey(back)) >= 60 || qAbs(qRed(wave) - qRed(back)) +
                                                                qAbs(qGreen(wave) - qGreen(back)) +
                                                                qAbs(qBlue(wave) - qBlue(back)) >=
                                                            200,
                 qPrintable(QString("wave %1 on %2").arg(wave, 0, 16).arg(back, 0, 16)));
        QVERIFY(wavePixels > 0);
    }

    // A 3 s stereo tone; a drag over 1 s saved through the toolbar holds
    // exactly the frames selected, byte for byte.
    void dragAndSave() {
        QFETCH(WavSpec, spec);
        Window w;
        const QByteArray pcm = testsupport::tonePcm(spec, 3 * 44100);
        const QString source = w.env.path("tone.wav");
        QVERIFY(testsupport::writeWav(source, spec, pcm));
        w.window.txtWavFile->setText(source);
        QVERIFY(w.window.LoadFile(source));
        // 3 s at 44100 Hz gives 132300 frames.
        QTRY_COMPARE(w.window.lblNumOfSamples->text(), QString("132300"));
        QCOMPARE(w.window.lblInfoSamples->text(), QString("44100"));
        QCOMPARE(w.window.lblInfoBits->text(), QString::number(spec.bits));
        QCOMPARE(w.window.lblInfoChannels->text(), QString("2"));
        QCOMPARE(w.window.lblLength->text(), QString("0:00:03"));
        QCOMPARE(w.window.lblTimeEnd->text(), QString("3000 ms [0:00:03]"));
        // With no selection made yet, the selected time equals the whole length.
        QCOMPARE(w.window.lblSelectedTime->text(), w.window.lblTimeEnd->text());

        // Drags from 1 s to 2 s into the tone.
        drag(w.window.waveView, 44100, 88200);
        components::cAudioEditor* editor = w.window.cAudioEditor1;
        const qint64 start = editor->SelectionStart(), end = editor->SelectionEnd();
        // Within a pixel of the second dragged over.
        const qint64 pixel = 132300 / w.window.waveView->width() + 1;
        QVERIFY2(qAbs(start - 44100) <= pixel && qAbs(end - 88200) <= pixel,
                 qPrintable(QString("%1..%2").arg(start).arg(end)));
        QCOMPARE(w.window.lblSamplesStart->text(), QString::number(start));
        QCOMPARE(w.window.lblSamplesEnd->text(), QString::number(end));
        QCOMPARE(w.window.lblTimeStart->text(), frmAudioEditor::TimeLabel(editor->MillisecondsOf(start)));

        const QString out = w.env.path("selection.wav");
        // The queued answer stands in for the user's choice in the save dialog.
        w.env.services().saveAnswers.enqueue(out);
        QSignalSpy done(editor, &components::cAudioEditor::Done);
        w.clickToolbar("Save Selection");
        // While a save runs, Add Selection is disabled; it is enabled again only once Done
        // arrives.
        QVERIFY(!w.window.cmdAddSelection->isEnabled());
        QVERIFY(done.wait(5000));
        QVERIFY(w.window.cmdAddSelection->isEnabled());
        QVERIFY(w.window.tlbrList->ButtonEnabled(QString("Save Selection")));
        // Bytes per frame are 2 channels times bits / 8: 6 for 24-bit, 4 for 16-bit. The slice
        // from start has end minus start frames, so the end frame is not included.
        const qint64 align = 2 * spec.bits / 8;
        QCOMPARE(testsupport::wavFrames(out), pcm.mid(int(start * align), int((end - start) * align)));
        // Save Selection only writes the file; nothing goes to the items list.
        QVERIFY(w.added.isEmpty()); // saving only
        QVERIFY(w.window.isVisible());
    }

    // Add Selection: cancelled, failed, over the analysed file, then done.
    void addSelection() {
        Window w;
        WavSpec spec;
        const QString source = w.env.path("tone.wav");
        QVERIFY(testsupport::writeWav(source, spec, testsupport::tonePcm(spec, 2 * 44100)));
        w.window.txtWavFile->setText(source);
        QVERIFY(w.window.LoadFile(source));
        components::cAudioEditor* editor = w.window.cAudioEditor1;
        // Selects the first second, frames 0 to 44100.
        editor->SetSelection(0, 44100);

        // Cancelled: back to the window, nothing saved or added.
        w.env.services().saveAnswers.enqueue(QString());
        w.window.cmdAddSelection_Click();
        // Gives queued work time to run, so a late add or close would show up here.
        QTest::qWait(30);
        QVERIFY(w.added.isEmpty());
        QVERIFY(w.window.isVisible());
        QVERIFY(w.window.cmdAddSelection->isEnabled());

        // Failed and refused saves are said, nothing is added, the window stays.
        for (const QString& dest : {w.env.root() + "/missing/x.wav", source}) {
            w.messages().clear();
            QSignalSpy error(editor, &components::cAudioEditor::Error);
            w.env.services().saveAnswers.enqueue(dest);
            w.window.cmdAddSelection_Click();
            QVERIFY(error.wait(5000));
            QCOMPARE(w.messages().size(), 1);
            QVERIFY(w.added.isEmpty());
            QVERIFY(w.window.isVisible());
            QVERIFY(w.window.cmdAddSelection->isEnabled());
        }
        // The source still holds 2 s of 44100 frames at this spec's 4 bytes a frame, so the
        // refused save did not touch it.
        QCOMPARE(testsupport::wavFrames(source).size(), 2 * 44100 * 4);

        // Done: the saved file is added once complete, and the window closes.
        const QString out = w.env.path("added.wav");
        w.env.services().saveAnswers.enqueue(out);
        w.window.cmdAddSelection_Click();
        // The add happens only when the asynchronous save completes, so nothing has been added
        // yet.
        QVERIFY(w.added.isEmpty()); // not before the save is done
        QTRY_COMPARE(w.added, QStringList{out});
        // The first second was selected: 44100 frames at 4 bytes each.
        QCOMPARE(testsupport::wavFrames(out).size(), 44100 * 4);
        QVERIFY(!w.window.isVisible());
    }

    // A file that is no WAV: a message, an empty view, nothing to save.
    void unreadableFile() {
        Window w;
        const QString text = w.env.path("text.wav");
        // Writes a file that begins with RIFF and WAVE tags but holds junk after them.
        QVERIFY(testsupport::writeFileBytes(text, "RIFF....WAVEjunk"));
        QVERIFY(!w.window.LoadFile(text));
        QCOMPARE(w.messages().size(), 1);
        QVERIFY(w.messages().first().prompt.contains(text));
        QVERIFY(!w.window.cmdAddSelection->isEnabled());
        QVERIFY(!w.window.tlbrList->ButtonEnabled(QString("Save Selection")));
        // Paints at once with nothing loaded.
        w.window.waveView->repaint(); // nothing to draw, nothing to crash on
    }

    // Play disables itself until PlayDone; Pause twice pauses then resumes; Stop enables Play.
    void playButtons() {
        Window w;
        WavSpec spec;
        const QString source = w.env.path("tone.wav");
        // A half-second tone, so that playback ends well inside the 5 s waits.
        QVERIFY(testsupport::writeWav(source, spec, testsupport::tonePcm(spec, 44100 / 2)));
        QVERIFY(w.window.LoadFile(source));
        components::cAudioEditor* editor = w.window.cAudioEditor1;
        QSignalSpy playDone(editor, &components::cAudioEditor::PlayDone);
        w.clickToolbar("Play");
        QVERIFY(!w.window.tlbrList->ButtonEnabled(QString("Play")));
        w.clickToolbar("Pause");
        QVERIFY(editor->IsPaused());
        w.clickToolbar("Pause");
        QVERIFY(!editor->IsPaused());
        // After pause and resume, playback runs to its end and emits PlayDone.
        QVERIFY(playDone.wait(5000));
        QVERIFY(w.window.tlbrList->ButtonEnabled(QString("Play")));
        w.clickToolbar("Play");
        // Stop ends playback early; it still emits PlayDone and enables Play again.
        w.clickToolbar("Stop");
        QVERIFY(w.window.tlbrList->ButtonEnabled(QString("Play")));
        QVERIFY(playDone.wait(5000));
    }
};

// QTEST_MAIN creates a full QApplication, which the widgets and grab need.
QTEST_MAIN(TestAnalyser)
#include "tst_analyser.moc"
