// The join as a job: the joined file's name from its template, and one run
// of the real joiner on tiny files for each way a join can end (done, an
// existing output kept or replaced, a missing input, the output being an
// input, abort), with what each logs, shows and runs at its end.
#include "core/mdlModes.h"
#include "jobs/JoinJob.h"

#include "MediaTools.h"
#include "RecordingEndActions.h"
#include "TestEnv.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Fields not set here keep their defaults, so a row is unranged and untitled unless a test sets
// them.
jobs::BatchItem Row(const QString& file, const QString& title = QString()) {
    jobs::BatchItem row;
    row.file = file;
    row.tags.title = title;
    return row;
}

// A join with its job, its end actions and what the job showed.
struct Join {
    components::cAudioJoin joiner;
    testsupport::RecordingEndActions end;
    // Declared after joiner and end, so both already exist when the job is built from them;
    // reordering these members would hand the job unbuilt objects.
    jobs::JoinJob job{joiner, end};
    QStringList log, tasks, files;
    QList<bool> finished;
    Join() {
        // Ticks three end-of-job boxes, so each test can check which of them actually ran. The
        // balloon is not one of them but still shows up in the calls.
        end.wanted = {jobs::BOX_PLAY_SOUND, jobs::BOX_OPEN_DEST_FOLDER, jobs::BOX_TURN_OFF};
        // The job is the context object, so these connections go away with it. The lambdas capture
        // this, so a Join must stay where it was built.
        QObject::connect(&job, &jobs::Job::LogLine, &job, [this](const QString& l) { log << l; });
        QObject::connect(&job, &jobs::Job::CurrentTask, &job, [this](const QString& t) { tasks << t; });
        QObject::connect(&job, &jobs::Job::FilesLabel, &job, [this](const QString& t) { files << t; });
        QObject::connect(&job, &jobs::Job::Finished, &job, [this](bool ok) { finished << ok; });
    }
    bool waitFinished() {
        // Spins the event loop until the first Finished arrives, for at most 60 s. On a timeout it
        // returns false, and the caller's QVERIFY reports it.
        return QTest::qWaitFor([this] { return !finished.isEmpty(); }, 60000);
    }
};

} // namespace

class tst_joinjob : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void joinedFileName_data();
    void joinedFileName();
    void doneRunsTheEndOfJob();
    void existingOutputAsksFirst_data();
    void existingOutputAsksFirst();
    void failuresEndWithoutEndOfJob();
    void abortLeavesNoOutput();

private:
    jobs::JoinRequest Request(const QList<jobs::BatchItem>& rows, const QString& folder) const;
    // Made once in initTestCase and kept for every test, so the three input files are generated
    // only once.
    std::unique_ptr<testsupport::TestEnv> m_env;
    QString m_one, m_two, m_long;
};

void tst_joinjob::initTestCase() {
    m_env = std::make_unique<testsupport::TestEnv>();
    core::InitModes();
    QDir().mkpath(m_env->path("in"));
    m_one = m_env->path("in/one.wav");
    m_two = m_env->path("in/two.wav");
    m_long = m_env->path("in/long.wav");
    // Sine inputs of 2, 1.5 and 20 seconds. The long one gives the abort test time to interrupt a
    // running join.
    QVERIFY(testsupport::runFfmpeg(testsupport::sineInput(2.0) + QStringList{"-ar", "44100", m_one}));
    QVERIFY(testsupport::runFfmpeg(testsupport::sineInput(1.5) + QStringList{"-ar", "44100", m_two}));
    QVERIFY(testsupport::runFfmpeg(testsupport::sineInput(20.0) + QStringList{"-ar", "44100", m_long}));
    // A fixed clock and locale make [date] and [time] predictable, so tests can spell out the
    // output path.
    m_env->services().fixedNow = QDateTime(QDate(2026, 12, 8), QTime(14, 5, 9));
    m_env->services().fixedLocale = QLocale(QLocale::English, QLocale::UnitedStates);
}

// Builds a WAV join of the given rows into folder, named by the default template.
jobs::JoinRequest tst_joinjob::Request(const QList<jobs::BatchItem>& rows, const QString& folder) const {
    jobs::JoinRequest r;
    r.rows = rows;
    r.destination = folder; // no closing "/": the job adds it
    r.nameTemplate = QStringLiteral("Joined_File-[date]-[time].[dest_extension]");
    r.targetFormatText = QStringLiteral("WAV - Waveform Audio Format (*.wav)");
    // Format 1 goes with the WAV target text; the abort test switches to 3 for MP3.
    r.output.settings.outputFormat = 1;
    r.output.settings.wav = audio::tWAVSettings{44100, 2, 16};
    r.output.logLine = QStringLiteral("Destination format: WAV");
    return r;
}

void tst_joinjob::joinedFileName_data() {
    QTest::addColumn<QString>("nameTemplate");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("name");
    const QString mp3 = "MP3 - MPEG-1 Audio Layer 3 (*.mp3)";
    QTest::newRow("the default") << "Joined_File-[date]-[time].[dest_extension]" << mp3
                                 << "Joined_File-12-8-26-14-05-09.mp3";
    // A template with no tokens comes back unchanged, and its extension is kept even though the
    // target is MP3.
    QTest::newRow("no tokens") << "My join.wav" << mp3 << "My join.wav";
    QTest::newRow("each occurrence") << "[time]_[time].[dest_extension]"
                                     << "OGG - Ogg Media Format (*.ogg)"
                                     << "14-05-09_14-05-09.ogg";
    // [source_extension] takes the template's own extension in lower case, so "WAV" gives "wav".
    QTest::newRow("source extension from the template")
        << "song-[source_extension].WAV" << mp3 << "song-wav.WAV";
    // Only exact-case tokens are replaced; these stay as typed.
    QTest::newRow("tokens compare case-sensitively")
        << "[DATE].[Dest_Extension]" << mp3 << "[DATE].[Dest_Extension]";
}

void tst_joinjob::joinedFileName() {
    QFETCH(QString, nameTemplate);
    QFETCH(QString, target);
    QFETCH(QString, name);
    QCOMPARE(jobs::CreateJoinedFileName(nameTemplate, target, QDateTime(QDate(2026, 12, 8), QTime(14, 5, 9)),
                                        QLocale(QLocale::English, QLocale::UnitedStates)),
             name);
}

// Both rows joined, the second with a range that is no number (the whole
// item); the end of job runs once, the folder with its closing "/".
void tst_joinjob::doneRunsTheEndOfJob() {
    // This folder is never created here; the output read later shows that the job makes it.
    const QString folder = m_env->path("done");
    Join j;
    // [TRACK_NUM] becomes 1 as the first row, and [PROG_NAME] becomes the program name, as checked
    // on the joiner's title tag.
    jobs::BatchItem ranged = Row(m_one, "First [TRACK_NUM] [PROG_NAME]");
    ranged.ranged = true;
    ranged.rangeStart = 1;
    ranged.rangeLength = 1;
    jobs::BatchItem notNumbers = Row(m_two, "Second");
    notNumbers.ranged = true; // its range cells held no numbers
    QVERIFY(j.job.Start(Request({ranged, notNumbers}, folder)));
    QVERIFY(j.job.IsRunning());
    QVERIFY(j.waitFinished());
    QCOMPARE(j.finished, QList<bool>{true});
    const QString out = folder + "/Joined_File-12-8-26-14-05-09.wav";
    QCOMPARE(j.job.OutputPath(), out);
    // There is one "Add" line per row and a single "Done." at the end, not one per row.
    QCOMPARE(j.log, (QStringList{"Preparing to join: 2 tracks.", "Destination format: WAV", "Add one.wav...",
                                 "Add two.wav...", "Done."}));
    QCOMPARE(j.tasks.first(), QString("Processing..."));
    QCOMPARE(j.tasks.last(), QString("Done."));
    QCOMPARE(j.files.last(), QString("Files: 2/2"));
    // The end actions run in this order. The folder gets its closing "/", and turn-off carries 30.
    QCOMPARE(j.end.calls, (QStringList{"balloon Done.", "sound", "folder " + folder + "/", "turn off 30"}));
    // The total bar ends full at 200 for two rows, just as the rip counts 300 for three tracks.
    QCOMPARE(j.job.TotalBar(), 200);
    QCOMPARE(j.job.TotalBarMax(), 200);
    QCOMPARE(j.joiner.TagTitle(), QString("First 1 Corvane"));
    // Second 1 of the first item, then the whole second.
    const QByteArray one = testsupport::wavPcm(m_one), two = testsupport::wavPcm(m_two);
    // At 4 bytes per frame, 44100 * 4 bytes is one second, so this takes one second starting at
    // second 1, matching rangeStart 1 and rangeLength 1.
    QCOMPARE(testsupport::wavPcm(out), one.mid(44100 * 4, 44100 * 4) + two);
    QVERIFY(!j.job.IsRunning());
}

void tst_joinjob::existingOutputAsksFirst_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("yes") << int(core::vbYes) << true;
    QTest::newRow("no") << int(core::vbNo) << false;
    QTest::newRow("cancel") << int(core::vbCancel) << false;
}

void tst_joinjob::existingOutputAsksFirst() {
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    // Each answer gets its own folder, so one row's existing file never meets another row's run.
    const QString folder = m_env->path(QString("exists-%1").arg(answer));
    QDir().mkpath(folder);
    const QString out = folder + "/Joined_File-12-8-26-14-05-09.wav";
    // Known bytes make it visible whether the file was replaced.
    QVERIFY(testsupport::writeFileBytes(out, "earlier"));
    Join j;
    // Clearing first lets the size check below count only this start's question. The queued answer
    // is consumed by the overwrite prompt.
    m_env->services().messages.clear();
    m_env->services().msgBoxAnswers.enqueue(answer);
    // Start returns true only on Yes; both No and Cancel refuse to start.
    QCOMPARE(j.job.Start(Request({Row(m_one), Row(m_two)}, folder)), replaced);
    QCOMPARE(m_env->services().messages.size(), 1);
    QCOMPARE(m_env->services().messages.first().prompt,
             "The file: '" + out + "' already exists.\r\n\r\nOverwrite it?");
    QCOMPARE(m_env->services().messages.first().title, QString("Corvane 1.2"));
    if (replaced) {
        QVERIFY(j.waitFinished());
        // These lines come right after the "Preparing" and format lines, the same two that open a
        // finished join.
        QCOMPARE(j.log.mid(2, 2), (QStringList{"File already exists.", "Overwrite it..."}));
        QVERIFY(testsupport::wavPcm(out).size() > 0);
    } else {
        // Nothing starts: the window stays idle and the file as it was.
        QTest::qWait(50);
        // A refused start emits no Finished at all, not even a false one.
        QVERIFY(j.finished.isEmpty());
        QVERIFY(!j.job.IsRunning());
        QCOMPARE(j.log.last(), QString("File already exists."));
        QCOMPARE(testsupport::fileBytes(out), QByteArray("earlier"));
    }
}

// A missing input stops the join with its name, in the log and the task
// label; an output that is one of the inputs is refused before anything
// starts. Neither runs the end of job or leaves an output.
void tst_joinjob::failuresEndWithoutEndOfJob() {
    {
        const QString folder = m_env->path("missing");
        Join j;
        QVERIFY(j.job.Start(Request({Row(m_one), Row(folder + "/gone.wav")}, folder)));
        QVERIFY(j.waitFinished());
        QCOMPARE(j.finished, QList<bool>{false});
        // The error line names the missing file and ends with a code in parentheses.
        QVERIFY2(j.log.last().startsWith("Error: ") && j.log.last().contains("gone.wav") &&
                     j.log.last().endsWith("(1)"),
                 qPrintable(j.log.last()));
        // The task label ends on the error, not on "Processing...".
        QCOMPARE(j.tasks.last(), j.log.last());
        QVERIFY(j.job.g_bBatchError);
        QVERIFY(j.end.calls.isEmpty());
        // An empty listing also holds if the folder was never made, since QDir lists nothing for a
        // missing path.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
    {
        const QString folder = m_env->path("in");
        Join j;
        jobs::JoinRequest r = Request({Row(m_one), Row(m_two)}, folder);
        // A template with no tokens in the inputs' own folder names the output exactly like the
        // first input.
        r.nameTemplate = "one.wav";
        const QByteArray before = testsupport::fileBytes(m_one);
        // The refusal comes from Start itself, before any joining, so the input's bytes stay as
        // they were.
        QVERIFY(!j.job.Start(r));
        QTest::qWait(50);
        QVERIFY(j.finished.isEmpty());
        QVERIFY2(j.log.last().startsWith("Error: The joined file would replace one of the files to join"),
                 qPrintable(j.log.last()));
        QCOMPARE(testsupport::fileBytes(m_one), before);
        QVERIFY(j.end.calls.isEmpty());
    }
}

void tst_joinjob::abortLeavesNoOutput() {
    const QString folder = m_env->path("abort");
    Join j;
    // While idle the click asks nothing. The message count is taken afterwards, so the check below
    // sees exactly one new question.
    j.job.cmdAbort_Click(); // idle: nothing is asked
    const qsizetype asked = m_env->services().messages.size();
    jobs::JoinRequest r = Request({Row(m_long), Row(m_long)}, folder);
    r.output.settings.outputFormat = 3; // MP3: slow enough to be caught midway
    r.nameTemplate = "joined.mp3";
    QVERIFY(j.job.Start(r));
    // Waits until the current bar has moved, so the abort lands while the join is working.
    QVERIFY(QTest::qWaitFor([&] { return j.job.CurrentBar() >= 1; }, 60000));
    // The answer must be queued before the click, because the question is asked inside it.
    m_env->services().msgBoxAnswers.enqueue(core::vbYes);
    j.job.cmdAbort_Click();
    QCOMPARE(m_env->services().messages.size(), asked + 1);
    // The prompt is padded with 38 spaces and compared exactly, padding included.
    QCOMPARE(m_env->services().messages.last().prompt, "Abort operation?" + QString(38, ' '));
    QVERIFY(j.waitFinished());
    QCOMPARE(j.finished, QList<bool>{false});
    QCOMPARE(j.log.last(), QString("Aborted."));
    QCOMPARE(j.tasks.last(), QString("Aborted."));
    // After an abort only the balloon runs; the ticked sound, folder and turn-off are all skipped.
    QCOMPARE(j.end.calls, QStringList{"balloon Aborted."});
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Runs without a GUI; queued signals are delivered by qWaitFor and qWait spinning the event loop.
QTEST_GUILESS_MAIN(tst_joinjob)
#include "tst_joinjob.moc"
