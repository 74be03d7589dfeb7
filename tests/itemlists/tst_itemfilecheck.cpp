// The files Add Files takes: the extensions it offers, the characters it
// drops from a name, the check before a file is examined, and the reason it
// gives for a file it refuses.
#include "EngineResults.h"
#include "MediaTools.h"
#include "TestEnv.h"
#include "components/cAudioConverter.h"
#include "itemlists/ItemFileCheck.h"
#include "itemlists/ListEngine.h"
#include "wire/Examination.h"
#include "workerhost/MediaWorkers.h"
#include "workerhost/WorkerProcess.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace itemlists;

namespace {

const auto writeAll = testsupport::writeFileBytes;
const auto ffmpeg = testsupport::runFfmpeg;
QStringList sine(double seconds) {
    return testsupport::sineInput(seconds);
}

// What adding one path gives, through the list engine as Add Files adds it;
// a path passed over gives no result (nothing shown, no refusal).
ListEngine::Result added(const QString& path) {
    ListEngine engine(QStringList{path}, AddTagDefaults{}, QLocale::c());
    engine.start();
    ListEngine::Result out;
    if (!testsupport::takeEachResult(
            engine, [&](const ListEngine::Result& r) { out = r; }, 120000))
        out.refusal = QStringLiteral("(no answer)");
    return out;
}

} // namespace

class tst_itemfilecheck : public QObject {
    Q_OBJECT

    QTemporaryDir m_fixtures;
    QString m_textMp3;

private slots:
    void initTestCase() {
        QVERIFY(m_fixtures.isValid());
        m_textMp3 = m_fixtures.path() + "/notes.mp3";
        QVERIFY(writeAll(m_textMp3, "these are notes, not audio\n"));
    }

    void supportedExtensions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("supported");
        QTest::newRow("mp3 upper case") << "/a/song.MP3" << true;
        QTest::newRow("ogg") << "/a/x.ogg" << true;
        QTest::newRow("wav") << "/a/x.Wav" << true;
        QTest::newRow("wma") << "/a/x.wma" << true;
        QTest::newRow("no extension") << "/a/song" << true;
        QTest::newRow("dot in folder only") << "/a.ape/song" << true;
        QTest::newRow("part of the filter text") << "/a/x.wave" << true;
        QTest::newRow("ape") << "/a/track.ape" << false;
        QTest::newRow("flac") << "/a/x.flac" << false;
        QTest::newRow("mid") << "/a/x.mid" << false;
        QTest::newRow("txt") << "/a/x.txt" << false;
    }
    void supportedExtensions() {
        QFETCH(QString, name);
        QFETCH(bool, supported);
        QCOMPARE(SupportAudioFile(name), supported);
    }

    void legalNameDropsFirstOccurrences_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << "My Song.mp3"
                               << "My Song.mp3";
        QTest::newRow("one of each") << "a:b?c<d>e\\f/g*h|i.mp3"
                                     << "abcdefghi.mp3";
        QTest::newRow("only the first") << "a::b**c.mp3"
                                        << "a:b*c.mp3";
    }
    void legalNameDropsFirstOccurrences() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(getLegaName(in), out);
    }

    // A refusal says why: not audio, unreadable (a link that leads round
    // in a circle cannot be read by anyone, root included), no file but a
    // pipe or a device (never opened, nor said to be empty for its size of
    // 0), audio in a format the program does not read (named as its first
    // bytes name it, whatever the file's name says), or more channels than
    // it can use.
    void refusalsNameTheReason() {
        const QString fifo = m_fixtures.path() + "/pipe.wav";
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString loop = m_fixtures.path() + "/loop.mp3";
        QVERIFY(QFile::link(loop, loop));
        const QString aiff = m_fixtures.path() + "/aiff.wav";
        QVERIFY(ffmpeg(sine(1) + QStringList{"-f", "aiff", aiff}));
        const QString aifc = m_fixtures.path() + "/aifc.mp3";
        QVERIFY(ffmpeg(sine(1) + QStringList{"-c:a", "pcm_f32be", "-f", "aiff", aifc}));
        // Its first four bytes only: no format is named.
        const QString form = m_fixtures.path() + "/form.wav";
        QVERIFY(writeAll(form, QByteArray("FORM\0\0\0\x04TEXT", 12)));
        // Nine channels of 16 bits, ten silent frames.
        const QString nine = m_fixtures.path() + "/nine.wav";
        QVERIFY(writeAll(nine, QByteArray("RIFF\xd8\x00\x00\x00"
                                          "WAVEfmt \x10\x00\x00\x00\x01\x00\x09\x00"
                                          "D\xac\x00\x00\xc8\x1c\x0c\x00\x12\x00\x10\x00"
                                          "data\xb4\x00\x00\x00",
                                          44) +
                                   QByteArray(180, '\0')));
        const struct {
            QString path;
            QString reason;
        } cases[] = {{m_textMp3, "It is not an audio file."},
                     {loop, "It cannot be read: Too many levels of symbolic links."},
                     {m_fixtures.path() + "/gone.mp3", "It cannot be read: No such file or directory."},
                     {fifo, "It is not a file but a folder, a device or a pipe."},
                     {"/dev/null", "It is not a file but a folder, a device or a pipe."},
                     {aiff, "It is not in a format this program reads (AIFF)."},
                     {aifc, "It is not in a format this program reads (AIFF-C)."},
                     {form, "It is not an audio file."},
                     {nine, "It has more channels than can be used (at most 8)."}};
        for (const auto& c : cases) {
            const ListEngine::Result r = added(c.path);
            QVERIFY(!r.shown);
            QCOMPARE(r.path, c.path);
            QCOMPARE(r.refusal, c.reason);
        }
    }

    // The file examined is the one its check opened: a path that is taken
    // away after its check, and a pipe put in its place, is examined as it
    // was checked, with nothing looking the path up again (which would
    // refuse it, or wait on the pipe).
    void examinedAsChecked() {
        const QString path = m_fixtures.path() + "/checked.wav";
        QVERIFY(ffmpeg(sine(2) + QStringList{path}));
        ItemFileCheck checked = CheckItemFile(path, kAddingRules);
        QCOMPARE(checked.outcome, ItemFileCheck::Examine);
        QCOMPARE(checked.file.state, workerhost::SourceState::Ok);
        QVERIFY(QFile::remove(path));
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        std::vector<workerhost::SourceFile> files;
        files.push_back(std::move(checked.file));
        workerhost::media::ExamineAhead(std::move(files));
        components::cAudioConverter conv;
        ItemRow row;
        QVERIFY(BuildItemRow(RecordToAdd(path, AddTagDefaults{}), conv, false, &row));
        QCOMPARE(row.time, QString("00:00:02"));
        QFile::remove(path);
    }

    // What a worker's fault or limit gave is worded as the workers' one table
    // words it, every such result with a sentence of its own: none is taken
    // for a file that is no audio.
    void workerFaultsAreWordedByTheirTable() {
        using wire::Examination;
        using workerhost::WorkerProcess;
        const struct {
            Examination result;
            QString reason;
        } cases[] = {
            {Examination::OverMemory, "It cannot be examined within the memory limit."},
            {Examination::OverTime, "It cannot be examined within the time limit."},
            {Examination::ExaminerFailed, "It cannot be examined: the process examining it failed."},
            {Examination::OverBudget, "It takes longer to examine than this list has left."},
        };
        for (const auto& c : cases) {
            QCOMPARE(RefusalReason(m_textMp3, c.result), c.reason);
            QCOMPARE(WorkerProcess::ExamineText(c.result, QString()), c.reason);
        }
        for (const WorkerProcess::Fault fault :
             {WorkerProcess::Fault::Memory, WorkerProcess::Fault::Time, WorkerProcess::Fault::Stall,
              WorkerProcess::Fault::Stopped, WorkerProcess::Fault::Killed, WorkerProcess::Fault::Crash})
            QCOMPARE(RefusalReason(m_textMp3, WorkerProcess::ExamineResult(fault)),
                     WorkerProcess::FaultText(fault, WorkerProcess::Task::Examine));
        QVERIFY(RefusalReason(m_textMp3, Examination::NoExaminer).startsWith("It cannot be examined: "));
    }
};

QTEST_GUILESS_MAIN(tst_itemfilecheck)
#include "tst_itemfilecheck.moc"
