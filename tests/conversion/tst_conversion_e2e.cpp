// End to end with the real converter: from the Convert handler and from the
// launch the dispatcher calls, to files on disk checked with ffprobe.
#include "ConverterTools.h"
#include "MediaTools.h"
#include "RunSettings.h"
#include "TestEnv.h"
#include "controls/cGrid.h"
#include "conversion/ConversionLaunch.h"
#include "conversion/frmACMConverter.h"
#include "conversion/frmConverter.h"
#include "core/mdlSupportedDestination.h"
#include "jobs/ConverterItemJob.h"
#include "listviews/ItemsGrid.h"
#include "settings/EncoderSettings.h"
#include "settings/SettingsVariables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace conversion;
using toolframe::ToolLaunch;
using namespace core;
using namespace jobs;
using convtest::Probe;
using convtest::probe;

// Each test gets a fresh TestEnv and main grid from init(), with one.wav (2 s) and two.wav (1 s)
// generated by ffmpeg, so no test depends on files or grid rows left by another.
class tst_ConversionE2E : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TestEnv> env;
    // The source list that every window under test is handed; rows are written from 1 upward, as
    // addRow's Rows() + 1 shows.
    std::unique_ptr<cGrid> mainGrid;
    // Folder of the generated sources; tests add their own bad or cut files here next to one.wav
    // and two.wav.
    QString music;

    // Appends one marked row after the last one; rangeAll "1" converts the whole file, while "0"
    // with start and length converts a part (convertHandlerToWav passes "0", "1", "1" to get 1 s
    // out of the 2 s source).
    void addRow(const QString& file, const QString& time, const QString& rangeAll = "1",
                const QString& start = QString(), const QString& length = QString()) {
        itemlists::ItemRow r;
        r.incIcon = itemlists::ICON_MARKED;
        // Keeps only the part after the last '/', e.g. ".../music/one.wav" gives "one.wav"; with
        // no '/' at all, lastIndexOf gives -1 and the whole text is kept.
        r.itemName = file.mid(file.lastIndexOf('/') + 1);
        r.file = file;
        r.time = time;
        r.bytesSize = "1000";
        // [TRACK_NUM] is filled in at conversion, so launchToMp3 reads "Title 2" back from the
        // second row's MP3.
        r.tags.title = "Title [TRACK_NUM]";
        r.tags.artist = "Tester";
        r.setRange(rangeAll, start, length);
        listviews::WriteItemRow(*mainGrid, mainGrid->Rows() + 1, r);
    }

    // Loads the window over the main grid's rows, to write `format` files into `out`.
    void loadForConversion(frmConverter& w, const QString& out, core::DestinationFormat format) {
        // Form_Load has to come before HandOver and before the combos are set, so that the choices
        // below are not overwritten by the window's own set-up.
        w.Form_Load();
        // The last argument is the suffix of the count label: two marked rows give "2 items to
        // convert." (see tst_converterwindows).
        w.HandOver(*mainGrid, "List", " items to convert.");
        w.txtToPath->setEditText(out);
        // Template 0 names each output after its source with the destination extension, e.g.
        // one.wav to WAV gives out/one.wav, which is what the probes open.
        w.cboFileName->setCurrentIndex(0);
        // findText returns -1 for a text the list lacks, and setCurrentIndex(-1) clears the choice
        // rather than failing.
        w.cboTargetFormat->setCurrentIndex(w.cboTargetFormat->findText(core::DestinationFormatText(format)));
    }

private slots:
    void init() {
        env = std::make_unique<testsupport::TestEnv>();
        music = env->path("music");
        QDir().mkpath(music);
        // sineInput's argument is the length in seconds; the duration checks below compare against
        // these 2.0 and 1.0.
        QVERIFY(testsupport::runFfmpeg(testsupport::sineInput(2.0) << music + "/one.wav"));
        QVERIFY(testsupport::runFfmpeg(testsupport::sineInput(1.0) << music + "/two.wav"));
        mainGrid = std::make_unique<cGrid>();
        listviews::InitGridColumns(*mainGrid, nullptr, itemlists::GridVariant::Main);
        // Keeps outputs small; the WAV probe below expects 22050 Hz mono pcm_s16le as a result.
        testsupport::useSmallOutputSettings();
        // Both end actions off, so a successful run neither plays a sound nor asks for the
        // turn-off countdown.
        settings::g_bTurnOffComputer = false;
        settings::g_bPlaySound = false;
    }
    void cleanup() {
        // The grid goes before the environment, in reverse order of creation in init().
        mainGrid.reset();
        env.reset();
    }

    // The Convert handler with the converter: a ranged item, then a whole one, to WAV.
    void convertHandlerToWav() {
        // Ranged row: start 1, length 1 of a 2-second file, so out/one.wav must last about 1 s,
        // not 2.
        addRow(music + "/one.wav", "00:00:02", "0", "1", "1");
        addRow(music + "/two.wav", "00:00:01");
        frmConverter w(std::make_unique<ConverterItemJob>(), nullptr);
        // The countdown hook is replaced with a no-op so that an end action never reaches the real
        // turn-off.
        w.EndActionsHooks().turnOffCountdown = [](qint32) {};
        const QString out = env->path("out");
        loadForConversion(w, out, core::fmtWAV);
        // The spy is attached before the click so that an Ended emitted quickly is still counted.
        QSignalSpy finished(&w.Run(), &jobs::BatchRun::Ended);
        w.cmdConvert->click();
        // wait() runs the event loop for up to 60 s, which the real converter needs to finish both
        // items.
        QVERIFY(finished.wait(60000));
        QCOMPARE(w.lblCurrentTrack->text(), QString("Done."));
        const Probe a = probe(out + "/one.wav");
        QCOMPARE(a.codec, QString("pcm_s16le"));
        QCOMPARE(a.rate, 22050);
        QCOMPARE(a.channels, 1);
        // 0.1 s tolerance for encoder padding; the failure message prints the measured length.
        QVERIFY2(qAbs(a.seconds - 1.0) <= 0.1, qPrintable(QString::number(a.seconds)));
        const Probe b = probe(out + "/two.wav");
        QVERIFY2(qAbs(b.seconds - 1.0) <= 0.1, qPrintable(QString::number(b.seconds)));
        // close() succeeds only because the run has ended; while it runs the window refuses to
        // close (see handOverAndRun).
        QVERIFY(w.close());
    }

    // Bad sources in one batch: each gets its error line, the good one converts.
    void badSourcesInOneBatch() {
        // Three broken sources: an empty WAV, text named .mp3, and a WAV's first 64 bytes followed
        // by 4096 bytes of 0x7f, named .mp3.
        QVERIFY(testsupport::writeFileBytes(music + "/empty.wav", QByteArray()));
        QVERIFY(testsupport::writeFileBytes(music + "/text.mp3", "this is no audio at all\n"));
        QFile good(music + "/one.wav");
        QVERIFY(good.open(QIODevice::ReadOnly));
        QByteArray corrupt = good.read(64);
        corrupt += QByteArray(4096, '\x7f');
        QVERIFY(testsupport::writeFileBytes(music + "/corrupt.mp3", corrupt));
        for (const char* name : {"empty.wav", "text.mp3", "corrupt.mp3", "two.wav"})
            addRow(music + "/" + name, "00:00:01");
        frmConverter w(std::make_unique<ConverterItemJob>(), nullptr);
        // With Turn off checked below, any call of this hook fails the test: one failed item must
        // keep the countdown from starting.
        w.EndActionsHooks().turnOffCountdown = [](qint32) { QFAIL("no turn-off after a failure"); };
        const QString out = env->path("bad");
        loadForConversion(w, out, core::fmtMP3);
        w.chkTurnOffComputer->setChecked(true);
        QSignalSpy finished(&w.Run(), &jobs::BatchRun::Ended);
        // Calls the handler directly instead of clicking; both routes must start the same run.
        w.cmdConvert_Click();
        QVERIFY(finished.wait(60000));
        const QString log = w.txtLog->toPlainText();
        // One ":Error: " line for each of the three bad sources, none for two.wav.
        QCOMPARE(log.count(":Error: "), 3);
        // The good item still converts although it comes after three failures.
        QCOMPARE(probe(out + "/two.mp3").codec, QString("mp3"));
        QVERIFY(!QFileInfo(out + "/empty.mp3").exists());
        QVERIFY(!QFileInfo(out + "/text.mp3").exists());
        // The label counts failures over all items: 3 bad of 4.
        QCOMPARE(w.lblCurrentTrack->text(), QString("Done with errors (3 of 4 failed)."));
        QVERIFY(!QFileInfo(out + "/corrupt.mp3").exists());
    }

    // What the run does not say with its "Done.": a source cut short (an
    // MP3 whose header counts six seconds, of which the copy holds less than
    // three) converts as far as it goes and the log says how far; a name cut
    // to fit the file system is logged with the name it got.
    void partReadSourceAndShortenedNameAreLogged() {
        const QString cut = music + "/cut.mp3";
        QVERIFY(testsupport::runFfmpeg(testsupport::sineInput(6.0) << "-c:a"
                                                                   << "libmp3lame"
                                                                   << "-b:a"
                                                                   << "128k" << cut));
        // Keeps 2/5 of the 6-second MP3, about 2.4 s of frames, while its header still claims 6 s;
        // the regex below allows 0:01 to 0:03 for what gets read.
        QVERIFY(QFile::resize(cut, QFileInfo(cut).size() * 2 / 5));
        // 244 characters plus ".wav" makes a 248-character file name; the expected output below
        // keeps 236 of the characters and the extension.
        const QString longName = QString(244, u'n') + ".wav";
        QVERIFY(QFile::copy(music + "/two.wav", music + "/" + longName));
        addRow(cut, "00:00:06");
        addRow(music + "/" + longName, "00:00:01");
        frmConverter w(std::make_unique<ConverterItemJob>(), nullptr);
        w.EndActionsHooks().turnOffCountdown = [](qint32) {};
        const QString out = env->path("partly");
        loadForConversion(w, out, core::fmtWAV);
        QSignalSpy finished(&w.Run(), &jobs::BatchRun::Ended);
        w.cmdConvert->click();
        QVERIFY(finished.wait(60000));
        const QString log = w.txtLog->toPlainText();
        const QRegularExpression partly(
            "Only the first 0:0[1-3] of the source's 0:06 could be read; the rest of the file is missing "
            "or damaged\\.");
        QVERIFY2(log.contains(partly), qPrintable(log));
        QVERIFY(probe(out + "/cut.wav").seconds < 3.0);
        // The shortened name must appear both in the log line and on disk.
        const QString shortened = out + "/" + QString(236, u'n') + ".wav";
        QVERIFY2(log.contains("The name is too long for the file system and was shortened: " + shortened),
                 qPrintable(log));
        QVERIFY(QFileInfo::exists(shortened));
        // The plain items say nothing more than before.
        QCOMPARE(log.count("Only the first"), 1);
        QCOMPARE(log.count("was shortened"), 1);
        // Neither a part-read source nor a shortened name counts as a failure, so the label stays
        // "Done.".
        QCOMPARE(w.lblCurrentTrack->text(), QString("Done."));
    }

    // From the launch the dispatcher calls, to MP3 files with their tags.
    void launchToMp3() {
        addRow(music + "/one.wav", "00:00:02");
        addRow(music + "/two.wav", "00:00:01");
        // Every balloon text of the launch is collected; a successful run must show exactly one,
        // "Done.".
        QStringList balloons;
        ToolLaunch launch;
        launch.mainGrid = mainGrid.get();
        launch.listName = "My List";
        launch.balloon = [&](const QString& t) { balloons << t; };
        const QString out = env->path("launched");
        // Runs with the created window before it is shown; the cast holds because OpenConverter
        // creates an frmConverter.
        launch.beforeShow = [&](QDialog* d) {
            auto* w = static_cast<frmConverter*>(d);
            w->EndActionsHooks().turnOffCountdown = [](qint32) {};
            w->txtToPath->setEditText(out);
            w->cboFileName->setCurrentIndex(0);
            w->cboTargetFormat->setCurrentIndex(
                w->cboTargetFormat->findText(core::DestinationFormatText(core::fmtMP3)));
            // The close is posted with a zero timer, so it runs from the event loop after Ended
            // has been handled, when the window accepts closing.
            connect(&w->Run(), &jobs::BatchRun::Ended, w,
                    [w] { QTimer::singleShot(0, w, [w] { w->close(); }); });
            // Posted as well, so the click lands once the window is shown and its event loop runs.
            QTimer::singleShot(0, w, [w] { w->cmdConvert->click(); });
        };
        // Returns only after the window has closed, so the balloon and file checks below see the
        // finished run.
        OpenConverter(launch);
        QCOMPARE(balloons, QStringList{"Done."});
        for (const char* name : {"/one.mp3", "/two.mp3"}) {
            const Probe p = probe(out + name);
            QCOMPARE(p.codec, QString("mp3"));
            // MP3 output is expected at 44100 Hz, unlike the 22050 Hz WAV of convertHandlerToWav.
            QCOMPARE(p.rate, 44100);
        }
        QVERIFY(qAbs(probe(out + "/one.mp3").seconds - 2.0) <= 0.1);
        QProcess tags;
        // The system's python, which has the distribution's mutagen.
        tags.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
                   {"-c",
                    "import sys, mutagen; f = mutagen.File(sys.argv[1], easy=True); "
                    "print(f['title'][0] + '|' + f['artist'][0])",
                    out + "/two.mp3"});
        QVERIFY(tags.waitForFinished(30000));
        // On a non-zero exit, Python's stderr (e.g. a missing mutagen) becomes the failure
        // message.
        QVERIFY2(tags.exitCode() == 0, tags.readAllStandardError().constData());
        QCOMPARE(QString::fromUtf8(tags.readAllStandardOutput()).trimmed(), QString("Title 2|Tester"));
    }

    // The ACM Converter from its launch: the codec lists come from the
    // converter that converts, and the chosen codec is what lands on disk.
    void launchAcm() {
        addRow(music + "/one.wav", "00:00:02");
        // Row 1 selected, so the window's source combo starts on one.wav, as the first check in
        // beforeShow expects.
        mainGrid->setSelectedRow(1);
        ToolLaunch launch;
        launch.mainGrid = mainGrid.get();
        launch.listName = "L";
        const QString out = env->path("acm");
        QString tag;
        launch.beforeShow = [&](QDialog* d) {
            auto* w = static_cast<frmACMConverter*>(d);
            QCOMPARE(w->cboBestAccordItem->currentText(), music + "/one.wav");
            // The lists follow the source's examination, which comes from another thread.
            QTRY_VERIFY_WITH_TIMEOUT(w->cboTags->findText("IMA ADPCM", Qt::MatchContains) >= 0, 20000);
            // Looked up again because QTRY_VERIFY_WITH_TIMEOUT does not hand back the index it
            // found.
            const int adpcm = w->cboTags->findText("IMA ADPCM", Qt::MatchContains);
            QVERIFY(adpcm >= 0);
            w->cboTags->setCurrentIndex(adpcm);
            tag = w->cboTags->currentText();
            QVERIFY(w->cboFormats->count() > 0);
            w->EndActionsHooks().turnOffCountdown = [](qint32) {};
            w->txtToPath->setEditText(out);
            w->cboFileName->setCurrentIndex(0);
            connect(&w->Run(), &jobs::BatchRun::Ended, w,
                    [w] { QTimer::singleShot(0, w, [w] { w->close(); }); });
            QTimer::singleShot(0, w, [w] { w->cmdConvert->click(); });
        };
        OpenACMConverter(launch);
        QVERIFY(!tag.isEmpty());
        const Probe p = probe(out + "/one.wav");
        QCOMPARE(tag, QString("IMA ADPCM"));
        // The chosen tag must reach the file: IMA ADPCM shows up in ffprobe as adpcm_ima_wav.
        QCOMPARE(p.codec, QString("adpcm_ima_wav"));
        QVERIFY2(qAbs(p.seconds - 2.0) <= 0.1, qPrintable(QString::number(p.seconds)));
    }
};

QTEST_MAIN(tst_ConversionE2E)
#include "tst_conversion_e2e.moc"
