// Adding files to an items list: from the open dialog and by dropping, what
// is skipped, refused and added, the rows, the saved list, Cancel, and that
// the window's progress moves while the GUI keeps running.
#include "HostileFiles.h"
#include "LengthClaims.h"
#include "ListFixtures.h"
#include "ListWindowsFixture.h"
#include "MediaTools.h"
#include "TestEnv.h"
#include "WorkerSpend.h"
#include "components/cAudioConverter.h"
#include "controls/cGrid.h"
#include "controls/cProgressBar.h"
#include "controls/cTreeView.h"
#include "core/Services.h"
#include "core/mdlFileSystem.h"
#include "core/mdlFileTime.h"
#include "core/mdlModes.h"
#include "listviews/HandOver.h"
#include "listviews/ItemsGrid.h"
#include "listviews/ItemsTree.h"
#include "listviews/frmStat.h"
#include "settings/SettingsVariables.h"
#include "wire/WorkerProtocol.h"
#include "workerhost/MediaWorkers.h"
#include "workerhost/WorkerProcess.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <cmath>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace itemlists;
using namespace listviews;

namespace {

const auto writeAll = testsupport::writeFileBytes;

QStringList column(cGrid& g, const QString& key) {
    QStringList out;
    for (int r = 1; r <= g.Rows(); ++r)
        out << g.CellText(r, g.ColumnIndex(key));
    return out;
}

} // namespace

// Rows missing from an add are refusals said to the user: the first one
// said is what to look at.
#define VERIFY_NOTHING_REFUSED()                                                                             \
    QVERIFY2(fx->svc().messages.isEmpty(),                                                                   \
             qPrintable(fx->svc().messages.value(0).prompt.replace(QLatin1Char('\n'), QLatin1Char(' '))))

class tst_addfiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_fixtures;
    QString m_wav, m_mp3, m_ogg, m_textMp3, m_textNoExt, m_textTxt, m_empty, m_ape, m_hidden;

    std::unique_ptr<listwindows::ListsFixture> fx;
    QList<bool> m_emptyPanel;
    QString m_list;

    static bool ffmpeg(const QStringList& args) { return testsupport::runFfmpeg(args); }
    static double ffprobeSeconds(const QString& file) { return testsupport::ffprobeSeconds(file); }
    static QStringList sine(double seconds) { return testsupport::sineInput(seconds); }
    static QString hms(double seconds) {
        const qint64 s = RoundHalfEven(seconds);
        return QString("%1:%2:%3")
            .arg(s / 3600, 2, 10, QChar('0'))
            .arg(s / 60 % 60, 2, 10, QChar('0'))
            .arg(s % 60, 2, 10, QChar('0'));
    }

    void selectList() { fx->lists->cTreeView1_NodeClick(fx->tree->Nodes().Item(m_list)); }

    // Every cell of every row, texts and icons.
    static QStringList cells(cGrid& g) {
        QStringList out;
        for (int r = 1; r <= g.Rows(); ++r)
            for (int c = 1; c <= g.Columns(); ++c)
                out << QString("%1/%2:%3#%4")
                           .arg(r)
                           .arg(g.ColumnKey(c), g.CellText(r, c))
                           .arg(g.CellIcon(r, c));
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_fixtures.isValid());
        const QString d = m_fixtures.path();
        m_wav = d + "/tone.wav";
        m_mp3 = d + "/song.MP3";
        m_ogg = d + "/tagged.ogg";
        QVERIFY(ffmpeg(sine(3) + QStringList{"-ar", "44100", "-metadata", "title=Wav Title", m_wav}));
        QVERIFY(ffmpeg(sine(5) + QStringList{"-metadata",
                                             "title=Mp3 Title",
                                             "-metadata",
                                             "artist=Mp3 Artist",
                                             "-metadata",
                                             "album=Mp3 Album",
                                             "-metadata",
                                             "date=2001",
                                             "-metadata",
                                             "track=7",
                                             "-metadata",
                                             "genre=Rock",
                                             "-metadata",
                                             "comment=Tone",
                                             "-c:a",
                                             "libmp3lame",
                                             "-id3v2_version",
                                             "3",
                                             "-f",
                                             "mp3",
                                             m_mp3}));
        QVERIFY(ffmpeg(sine(2) + QStringList{"-metadata", "title=Ogg Title", "-metadata", "artist=Ogg Artist",
                                             "-metadata", "album=Ogg Album", "-metadata", "tracknumber=2",
                                             "-c:a", "libvorbis", m_ogg}));
        m_textMp3 = d + "/notes.mp3";
        QVERIFY(writeAll(m_textMp3, "these are notes, not audio\n"));
        m_textNoExt = d + "/README";
        QVERIFY(writeAll(m_textNoExt, "no extension and no audio either\n"));
        m_textTxt = d + "/notes.txt";
        QVERIFY(writeAll(m_textTxt, "a text file\n"));
        m_empty = d + "/empty.mp3";
        QVERIFY(writeAll(m_empty, ""));
        m_ape = d + "/track.ape";
        QVERIFY(QFile::copy(m_wav, m_ape));
        m_hidden = d + "/.hidden.mp3";
        QVERIFY(QFile::copy(m_mp3, m_hidden));
    }

    void init() {
        fx = std::make_unique<listwindows::ListsFixture>();
        settings::g_bCopyID3FromSource = true;
        fx->env->addVirtualDrive("cd");
        m_emptyPanel.clear();
        fx->build([this] {
            fx->lists->link().EmptyPanel = [this](bool show, const QString&) { m_emptyPanel << show; };
        });
        m_list = fx->listPath("New Items List 1");
        selectList();
        m_emptyPanel.clear();
        fx->panels.clear();
    }
    void cleanup() {
        frmStat::Unload();
        fx.reset();
        workerhost::WorkerProcess::SetProgramForTesting(QString());
        workerhost::media::StopIdleWorkers();
    }

    void addFilesFromTheDialogAppendsMarkedRowsAndSaves() {
        // Two of the three audio files in one call, the third and the text files in a second.
        fx->svc().openAnswers.enqueue({m_wav, m_mp3});
        fx->lists->AddFilesCommand();
        VERIFY_NOTHING_REFUSED();
        QCOMPARE(fx->grid->Rows(), 2);
        fx->svc().openAnswers.enqueue({m_ogg, m_textMp3, m_textNoExt, m_textTxt, m_empty, m_ape, m_hidden});
        fx->lists->AddFilesCommand();

        QCOMPARE(fx->svc().openRequests.size(), 2);
        QCOMPARE(fx->svc().openRequests[0].title, QString("Add audio files"));
        QVERIFY(fx->svc().openRequests[0].multiSelect);
        QVERIFY(fx->svc().openRequests[0].filter.contains("*.mp3"));

        // The texts that pass the extension test and the empty audio file are
        // refused with a message that says why; the rest pass silently.
        QCOMPARE(fx->svc().messages.size(), 3);
        const QString title = core::g_sProductName + " " + core::g_sProductVersion;
        QCOMPARE(fx->svc().messages[0].prompt,
                 "Cannot add " + m_textMp3 + "\r\n\r\nIt is not an audio file.");
        QCOMPARE(fx->svc().messages[1].prompt,
                 "Cannot add " + m_textNoExt + "\r\n\r\nIt is not an audio file.");
        QCOMPARE(fx->svc().messages[2].prompt, "Cannot add " + m_empty + "\r\n\r\nIt is empty (0 bytes).");
        for (const auto& m : fx->svc().messages) {
            QCOMPARE(m.style, int(core::vbInformation));
            QCOMPARE(m.title, title);
        }

        cGrid& g = *fx->grid;
        const QStringList files{m_wav, m_mp3, m_ogg};
        QCOMPARE(g.Rows(), 3);
        QCOMPARE(column(g, COL_FILE), files);
        QCOMPARE(column(g, COL_ITEM_NAME), (QStringList{"tone.wav", "song.MP3", "tagged.ogg"}));
        for (int r = 1; r <= 3; ++r) {
            const QString f = files[r - 1];
            QCOMPARE(g.CellIcon(r, g.ColumnIndex(COL_INC)), ICON_MARKED);
            QCOMPARE(g.CellIcon(r, g.ColumnIndex(COL_TYPE)), ICON_AUDIO);
            QCOMPARE(g.CellText(r, g.ColumnIndex(COL_TIME)), hms(ffprobeSeconds(f)));
            const qint64 size = QFileInfo(f).size();
            QCOMPARE(g.CellText(r, g.ColumnIndex(COL_SIZE)), core::FormatFileSize(size));
            QCOMPARE(g.CellText(r, g.ColumnIndex(COL_BYTES_SIZE)), QString::number(size));
            const QDateTime created = core::GetFileCreatedDate(f);
            QVERIFY(created.isValid() && created != core::ZeroDate());
            QCOMPARE(g.CellText(r, g.ColumnIndex(COL_CREATED)), cGrid::ValueText(created));
            QCOMPARE(g.CellText(r, g.ColumnIndex(COL_RANGE)), QString("All"));
            QCOMPARE(g.CellText(r, g.ColumnIndex(COL_RANGE_ALL)), QString("1"));
            QCOMPARE(g.CellText(r, g.ColumnIndex(COL_RANGE_START_TIME)), QString());
        }
        QCOMPARE(column(g, COL_TAG_TITLE), (QStringList{"Wav Title", "Mp3 Title", "Ogg Title"}));
        QCOMPARE(column(g, COL_TAG_ARTIST), (QStringList{"", "Mp3 Artist", "Ogg Artist"}));
        QCOMPARE(column(g, COL_TAG_ALBUM), (QStringList{"", "Mp3 Album", "Ogg Album"}));
        QCOMPARE(g.CellText(2, g.ColumnIndex(COL_TAG_YEAR)), QString("2001"));
        QCOMPARE(g.CellText(2, g.ColumnIndex(COL_TAG_TRACK)), QString("7"));
        QCOMPARE(g.CellText(2, g.ColumnIndex(COL_TAG_GEN)), QString("Rock"));
        QCOMPARE(g.CellText(2, g.ColumnIndex(COL_TAG_COMMENT)), QString("Tone"));
        QCOMPARE(g.CellText(3, g.ColumnIndex(COL_TAG_TRACK)), QString("2"));

        QCOMPARE(g.SelectedRow(), 1);
        QCOMPARE(g.SelectedCol(), 2);
        QVERIFY(g.Redraw());
        QCOMPARE(m_emptyPanel.last(), false);
        QCOMPARE(fx->panels.value("Main"), QString("Ready."));
        QVERIFY2(fx->panels.value("Items List Properties").startsWith("3 Items, "),
                 qPrintable(fx->panels.value("Items List Properties")));
        QVERIFY(fx->panels.value("Items List Properties").endsWith(", 00:00:10"));
        QVERIFY(g_frmStat == nullptr);

        // The list was saved: reading it back gives the same rows.
        const QByteArray saved = [&] {
            QFile f(m_list);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QCOMPARE(saved.count("<ITEM>"), 3);
        cGrid again;
        InitGridColumns(again, nullptr);
        components::cAudioConverter conv;
        ItemsListHolder holder;
        QCOMPARE(LoadItemsListToGrid(again, m_list, conv, holder, nullptr), 3);
        QCOMPARE(cells(again), cells(g));
        QCOMPARE(holder.KeptCount(), 0);
    }

    // An AIFF file named ".wav" is refused for what it is, not as no audio.
    void aiffNamedWavIsRefusedForItsFormat() {
        const QString aiff = m_fixtures.path() + "/made.aiff";
        QVERIFY(ffmpeg(sine(0.1) + QStringList{aiff}));
        const QString wav = m_fixtures.path() + "/named.wav";
        QVERIFY(QFile::rename(aiff, wav));
        fx->svc().openAnswers.enqueue({wav});
        fx->lists->AddFilesCommand();
        QCOMPARE(fx->grid->Rows(), 0);
        QCOMPARE(fx->svc().messages.size(), 1);
        QCOMPARE(fx->svc().messages[0].prompt,
                 "Cannot add " + wav + "\r\n\r\nIt is not in a format this program reads (AIFF).");
    }

    // A FIFO named as audio is refused aloud for what it is, from the dialog
    // as when dropped, like an empty file; nothing waits on it (no writer
    // ever opens it) and the files beside it are added.
    void pipeNamedAsAudioIsRefusedAloud() {
        const QString fifo = m_fixtures.path() + "/pipe.wav";
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString refusal =
            "Cannot add " + fifo + "\r\n\r\nIt is not a file but a folder, a device or a pipe.";
        fx->svc().openAnswers.enqueue({fifo, m_wav});
        fx->lists->AddFilesCommand();
        QCOMPARE(fx->svc().messages.size(), 1);
        QCOMPARE(fx->svc().messages[0].prompt, refusal);
        fx->lists->cGrid1_OLEDragDrop({m_mp3, fifo});
        QCOMPARE(fx->svc().messages.size(), 2);
        QCOMPARE(fx->svc().messages[1].prompt, refusal);
        QCOMPARE(column(*fx->grid, COL_FILE), (QStringList{m_wav, m_mp3}));
        QFile::remove(fifo);
    }

    void tagsComeFromTheSettingsUnexpandedWhenNotCopied() {
        settings::g_bCopyID3FromSource = false;
        settings::g_bSelectTheLastItem = true;
        // Each of the seven settings goes to its own column.
        settings::g_sTagSong = "[SOURCE_NAME]";
        settings::g_sTagArtist = "Artist [YEAR]";
        settings::g_sTagAlbum = "";
        settings::g_sTagTrack = "[TRACK_NUM]";
        settings::g_sTagYear = "[YEAR]";
        settings::g_sTagGenre = "Genre";
        settings::g_sTagComment = "Comment [ITEM_NAME]";
        fx->svc().openAnswers.enqueue({m_mp3, m_ogg});
        fx->lists->AddFilesCommand();
        QCOMPARE(fx->grid->Rows(), 2);
        QCOMPARE(column(*fx->grid, COL_TAG_TITLE), (QStringList{"[SOURCE_NAME]", "[SOURCE_NAME]"}));
        QCOMPARE(column(*fx->grid, COL_TAG_ARTIST), (QStringList{"Artist [YEAR]", "Artist [YEAR]"}));
        QCOMPARE(column(*fx->grid, COL_TAG_ALBUM), (QStringList{"", ""}));
        QCOMPARE(column(*fx->grid, COL_TAG_TRACK), (QStringList{"[TRACK_NUM]", "[TRACK_NUM]"}));
        QCOMPARE(column(*fx->grid, COL_TAG_YEAR), (QStringList{"[YEAR]", "[YEAR]"}));
        QCOMPARE(column(*fx->grid, COL_TAG_GEN), (QStringList{"Genre", "Genre"}));
        QCOMPARE(column(*fx->grid, COL_TAG_COMMENT),
                 (QStringList{"Comment [ITEM_NAME]", "Comment [ITEM_NAME]"}));
        QCOMPARE(fx->grid->SelectedRow(), 2);
    }

    void tagsOfAFileDoNotCarryOverToTheNext() {
        // The wav has a title only; what the mp3 before it held must not show through.
        fx->svc().openAnswers.enqueue({m_mp3, m_wav});
        fx->lists->AddFilesCommand();
        VERIFY_NOTHING_REFUSED();
        QCOMPARE(fx->grid->Rows(), 2);
        QCOMPARE(column(*fx->grid, COL_TAG_TITLE), (QStringList{"Mp3 Title", "Wav Title"}));
        for (const QString& key :
             {COL_TAG_ARTIST, COL_TAG_ALBUM, COL_TAG_YEAR, COL_TAG_TRACK, COL_TAG_GEN, COL_TAG_COMMENT})
            QCOMPARE(fx->grid->CellText(2, fx->grid->ColumnIndex(key)), QString());
    }

    void rowsAreAppendedAfterExistingOnesDuplicatesIncluded() {
        fx->svc().openAnswers.enqueue({m_mp3});
        fx->lists->AddFilesCommand();
        const QStringList first = cells(*fx->grid);
        fx->grid->setCellText(1, fx->grid->ColumnIndex(COL_TAG_TITLE), "edited");
        fx->svc().openAnswers.enqueue({m_mp3, m_mp3});
        fx->lists->AddFilesCommand();
        QCOMPARE(column(*fx->grid, COL_FILE), (QStringList{m_mp3, m_mp3, m_mp3}));
        QCOMPARE(fx->grid->CellText(1, fx->grid->ColumnIndex(COL_TAG_TITLE)), QString("edited"));
        QCOMPARE(fx->grid->CellText(3, fx->grid->ColumnIndex(COL_TAG_TITLE)), QString("Mp3 Title"));
    }

    void cancelledDialogChangesNothing() {
        fx->lists->AddFilesCommand(); // no answer queued: the dialog is cancelled
        QCOMPARE(fx->svc().openRequests.size(), 1);
        QCOMPARE(fx->grid->Rows(), 0);
        QCOMPARE(QFileInfo(m_list).size(), 0);
        QVERIFY(g_frmStat == nullptr);
        QCOMPARE(fx->panels.value("Items List Properties"), QString());
    }

    void droppedFilesAreAddedTheSameWay() {
        const QString folder = m_fixtures.path() + "/folder.mp3";
        QVERIFY(QDir().mkpath(folder));
        fx->lists->cGrid1_OLEDragDrop(
            {m_ogg, folder, m_hidden, m_empty, m_ape, m_textTxt, m_wav, "/no/such.mp3"});
        // Only the empty audio file is refused aloud; the others are not audio files to add.
        QCOMPARE(fx->svc().messages.size(), 1);
        QCOMPARE(fx->svc().messages[0].prompt, "Cannot add " + m_empty + "\r\n\r\nIt is empty (0 bytes).");
        QCOMPARE(column(*fx->grid, COL_FILE), (QStringList{m_ogg, m_wav}));
        QCOMPARE(fx->grid->CellIcon(1, fx->grid->ColumnIndex(COL_INC)), ICON_MARKED);
        QCOMPARE(fx->grid->CellText(1, fx->grid->ColumnIndex(COL_TAG_TITLE)), QString("Ogg Title"));
        QFile f(m_list);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count("<ITEM>"), 2);
    }

    // Files whose chunks and tags claim gigabytes in a few hundred bytes, and
    // one of 1,024 channels: each is added or refused at once, and the whole
    // add costs the process no more memory than small files do.
    void filesClaimingGigabytesAddAtOnce() {
        QStringList paths;
        int withAudio = 0;
        for (const testsupport::HostileFile& h : testsupport::hostileFiles()) {
            const bool wav = h.bytes.startsWith("RIFF") || h.bytes.startsWith("RF64");
            paths << m_fixtures.path() + QString("/claims %1.%2").arg(paths.size()).arg(wav ? "wav" : "mp3");
            QVERIFY(writeAll(paths.last(), h.bytes));
            withAudio += h.hasAudio;
        }
        testsupport::WavSpec wide;
        wide.channels = 1024;
        wide.rate = 8000;
        paths << m_fixtures.path() + "/channels.wav";
        QVERIFY(testsupport::writeWav(paths.last(), wide, QByteArray(300 * 1024 * 2, '\0')));

        const double startCpu = testsupport::WorkerStartCpu(m_wav);
        QVERIFY(testsupport::ResetPeakMemory());
        const qint64 baseKb = testsupport::PeakMemoryKb();
        const testsupport::ProgramSpend spend; // the program and its workers
        fx->lists->cGrid1_OLEDragDrop(paths);
        const qint64 grownKb = testsupport::PeakMemoryKb() - baseKb;
        QVERIFY2(grownKb < 48 * 1024, qPrintable(QString::number(grownKb)));
        const double cpu = spend.cpu();
        const double bound = testsupport::WorkersCpuBound(1.0 * paths.size(), startCpu);
        QVERIFY2(cpu < bound, qPrintable(QStringLiteral("%1 s of CPU, bound %2 s").arg(cpu).arg(bound)));

        // Each is in the list or was refused aloud, with a reason.
        QCOMPARE(fx->grid->Rows(), withAudio);
        QCOMPARE(fx->svc().messages.size(), paths.size() - withAudio);
        for (const auto& m : fx->svc().messages)
            QVERIFY2(m.prompt.startsWith("Cannot add ") && m.prompt.count("\r\n\r\n") == 1 &&
                         !m.prompt.endsWith("\r\n\r\n"),
                     qPrintable(m.prompt));
    }

    // Files whose cost no header check sees (a decoder's tables, a tiny
    // rate, an inflating tag, a length of years): each is added with a
    // length it can hold, or refused aloud with a reason of ours, within
    // 2 s of CPU a file for the program and its workers together.
    void filesBoundedByTheWorkersAddAtOnce() {
        QStringList paths;
        const QList<testsupport::BoundedFile> files = testsupport::filesBoundedByTheWorkers();
        for (const testsupport::BoundedFile& f : files) {
            paths << m_fixtures.path() + QString("/bounded %1.%2").arg(paths.size()).arg(f.suffix);
            QVERIFY(writeAll(paths.last(), f.bytes));
        }
        const double startCpu = testsupport::WorkerStartCpu(m_wav);
        QVERIFY(testsupport::ResetPeakMemory());
        const qint64 baseKb = testsupport::PeakMemoryKb();
        const testsupport::ProgramSpend spend;
        fx->lists->cGrid1_OLEDragDrop(paths);
        QVERIFY2(testsupport::PeakMemoryKb() - baseKb < 48 * 1024,
                 qPrintable(QString::number(testsupport::PeakMemoryKb() - baseKb)));
        const double cpu = spend.cpu();
        const double bound = testsupport::ExaminationCpuBound(paths.size(), startCpu);
        QVERIFY2(cpu < bound, qPrintable(QStringLiteral("%1 s of CPU, bound %2 s").arg(cpu).arg(bound)));
        QCOMPARE(fx->grid->Rows() + fx->svc().messages.size(), paths.size());
        for (const auto& m : fx->svc().messages) {
            QVERIFY2(m.prompt.startsWith("Cannot add ") && m.prompt.count("\r\n\r\n") == 1,
                     qPrintable(m.prompt));
            for (const char* leak : {"vector", "_M_", "bad_alloc", "std::"})
                QVERIFY2(!m.prompt.contains(QLatin1String(leak)), qPrintable(m.prompt));
        }
        const QStringList added = column(*fx->grid, COL_FILE);
        for (int i = 0; i < files.size(); ++i) {
            const qsizetype row = added.indexOf(paths[i]);
            if (files[i].hasAudio) QVERIFY2(row >= 0, files[i].name);
            if (row < 0 || files[i].maxMs >= 24 * 3600 * 1000) continue;
            const QTime t = QTime::fromString(column(*fx->grid, COL_TIME).value(row), "HH:mm:ss");
            QVERIFY2(t.isValid() && t.msecsSinceStartOfDay() <= files[i].maxMs + 1000, files[i].name);
        }
    }

    // A folder of files that each take most of the examination's whole CPU
    // limit and then answer costs one add what it costs one list: once the
    // add's budget is spent on a few of them, the rest are asked at the
    // short limit alone and refused aloud as taking longer than is left,
    // instead of each costing the whole limit. The scripted worker spends
    // the CPU time and says nothing of it; it notes the limit it was asked
    // to keep on each file, which is what is judged. How each file ends is
    // partly the machine's: on a busy one a file may pass its deadline
    // before it answers, and is then refused as beyond the time limit.
    void filesSlowWithinTheLimitSpendTheBudget() {
        const int kFiles = 10, kSpinMs = 1400;
        QStringList paths;
        for (int i = 0; i < kFiles; ++i) {
            paths << fx->env->path(QString("slow/%1.wav").arg(i));
            QVERIFY(testsupport::writeSilentWav(paths.last(), 0.1));
        }
        const QString notes = fx->env->path("asked");
        QVERIFY(QDir().mkpath(notes));
        workerhost::WorkerProcess::SetProgramForTesting(QCoreApplication::applicationDirPath() +
                                                            "/fake_worker",
                                                        {"spin", QString::number(kSpinMs), notes});
        workerhost::media::StopIdleWorkers();
        fx->lists->cGrid1_OLEDragDrop(paths);
        // Each file is added or refused aloud, in the order given.
        const QStringList added = column(*fx->grid, COL_FILE);
        QCOMPARE(added.size() + fx->svc().messages.size(), kFiles);
        QStringList shown = added;
        for (const auto& m : fx->svc().messages) {
            const qsizetype end = m.prompt.indexOf("\r\n\r\n");
            const QString why = m.prompt.mid(end + 4);
            QVERIFY2(why == "It takes longer to examine than this list has left." ||
                         why == "It cannot be examined within the time limit.",
                     qPrintable(m.prompt));
            shown << m.prompt.mid(11, end - 11);
        }
        shown.sort();
        QStringList sorted = paths;
        sorted.sort();
        QCOMPARE(shown, sorted);
        // What the workers were asked to keep on each file they came to
        // (every file, at one limit or the other).
        QFile asked(notes + "/asked");
        QVERIFY(asked.open(QIODevice::ReadOnly));
        QSet<QString> noted, whole;
        for (const QByteArray& line : asked.readAll().trimmed().split('\n')) {
            const QString name = QString::fromUtf8(line.left(line.lastIndexOf(' ')));
            noted.insert(name);
            if (line.mid(line.lastIndexOf(' ') + 1).toInt() == wire::kExamineCpuMs) whole.insert(name);
        }
        QCOMPARE(noted.size(), kFiles);
        // A file added was answered, which it can be at the whole limit only.
        for (const QString& path : added)
            QVERIFY2(whole.contains(QFileInfo(path).fileName()), qPrintable(path));
        // The files charged before the budget was spent, the one that spent
        // it, and those out at the whole limit then: no other file was
        // worked on at the whole limit.
        const int mostWhole = workerhost::media::ExaminationBudget::kCostlyCpuMs / kSpinMs + 1 +
                              workerhost::media::ExaminerCount();
        QVERIFY2(whole.size() <= mostWhole, qPrintable(QStringList(whole.values()).join(' ')));
    }

    // Files whose stated length is far more than their audio (a download cut
    // short, a header claiming what its frames do not hold, frames of one
    // stream before anything else, chains of Ogg streams) are added no
    // longer than what decodes from them, within the examining limits;
    // ordinary files beside them keep their exact lengths.
    void claimedLengthsAreHeldToTheAudio() {
        const QList<testsupport::LengthClaimFile> files =
            testsupport::makeLengthClaimFiles(m_fixtures.path());
        QVERIFY(!files.isEmpty());
        QStringList paths;
        for (const testsupport::LengthClaimFile& f : files)
            paths << f.path;
        const double startCpu = testsupport::WorkerStartCpu(m_wav);
        const testsupport::ProgramSpend spend;
        fx->lists->cGrid1_OLEDragDrop(paths);
        const double cpu = spend.cpu();
        const double bound = testsupport::ExaminationCpuBound(paths.size(), startCpu);
        QVERIFY2(cpu < bound, qPrintable(QStringLiteral("%1 s of CPU, bound %2 s").arg(cpu).arg(bound)));
        QVERIFY2(fx->svc().messages.isEmpty(),
                 qPrintable(fx->svc().messages.value(0).prompt.replace(QLatin1Char('\n'), QLatin1Char(' '))));
        QCOMPARE(column(*fx->grid, COL_FILE), paths);
        const QStringList faults = testsupport::shownLengthFaults(files, column(*fx->grid, COL_TIME));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // Many files of half a second each, every one shown as 00:00:00: the
    // list's total is their lengths added, rounded once, whether the files
    // are added or the list is read from its file.
    void manyShortFilesAddUpToTheirLength() {
        const QString d = m_fixtures.path() + "/short";
        QVERIFY(QDir().mkpath(d));
        testsupport::WavSpec mono8k;
        mono8k.channels = 1;
        mono8k.rate = 8000;
        const QByteArray half = testsupport::wavBytes(mono8k, QByteArray(8000, '\0')); // 4,000 frames
        QStringList files;
        QString records;
        for (int i = 0; i < 300; ++i) {
            files << d + QString("/half%1.wav").arg(i, 3, 10, QChar('0'));
            QVERIFY(writeAll(files.last(), half));
            records += listwindows::record(QString("half%1").arg(i), files.last());
        }
        auto total = [&] { return fx->panels.value("Items List Properties"); };

        fx->svc().openAnswers.enqueue(files);
        fx->lists->AddFilesCommand();
        VERIFY_NOTHING_REFUSED();
        QCOMPARE(fx->grid->Rows(), 300);
        QCOMPARE(fx->grid->CellText(300, fx->grid->ColumnIndex(COL_TIME)), QString("00:00:00"));
        QVERIFY2(total().startsWith("300 Items, ") && total().endsWith(", 00:02:30"), qPrintable(total()));

        QVERIFY(writeAll(fx->listPath("Short"), (records + "\r\n").toUtf8()));
        fx->build();
        fx->panels.clear();
        fx->click(fx->listNode("Short"));
        QCOMPARE(fx->grid->Rows(), 300);
        QVERIFY2(total().startsWith("300 Items, ") && total().endsWith(", 00:02:30"), qPrintable(total()));
        // As the tools take it over, and as the status bar counts it again.
        QCOMPARE(TotalSeconds(*fx->grid, false), qint64(150));
        fx->lists->DisplayGridInfoStatusBar();
        QVERIFY2(total().endsWith(", 00:02:30"), qPrintable(total()));
    }

    // Control characters in names: a tab or a bell is added and survives a
    // restart (the list keeps the path exactly); a line break or a carriage
    // return, which a list of lines cannot keep, is refused with a message
    // that names the file. The list file holds no broken path.
    void controlCharactersInNames() {
        const QString d = m_fixtures.path();
        const QStringList kept{d + "/tab\there.wav", d + "/bell\a.wav"};
        const QStringList refused{d + "/new\nline.wav", d + "/carriage\rreturn.wav"};
        for (const QString& p : kept + refused)
            QVERIFY(QFile::copy(m_wav, p));
        fx->lists->cGrid1_OLEDragDrop({kept[0], refused[0], kept[1], refused[1]});
        QCOMPARE(column(*fx->grid, COL_FILE), kept);
        const QString why = "\r\n\r\nIts name holds a line break, which an items list cannot keep.";
        QCOMPARE(fx->svc().messages.size(), 2);
        QCOMPARE(fx->svc().messages[0].prompt,
                 "Cannot add " + d + QString::fromUtf8("/new\u240Aline.wav") + why);
        QCOMPARE(fx->svc().messages[1].prompt,
                 "Cannot add " + d + QString::fromUtf8("/carriage\u240Dreturn.wav") + why);

        QFile f(m_list);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes.count('\n'), 1);
        QCOMPARE(bytes.count('\r'), 1);
        QVERIFY(bytes.endsWith("\r\n"));
        for (const QString& p : kept)
            QVERIFY(bytes.contains(p.toUtf8()));
        // What a restart reads.
        cGrid again;
        InitGridColumns(again, nullptr);
        components::cAudioConverter conv;
        ItemsListHolder holder;
        QCOMPARE(LoadItemsListToGrid(again, m_list, conv, holder, nullptr), 2);
        QCOMPARE(column(again, COL_FILE), kept);
        QCOMPARE(holder.KeptCount(), 0);
    }

    void dropOnARootOrACDNodeIsIgnored_data() {
        QTest::addColumn<bool>("cdNode");
        QTest::newRow("items root") << false;
        QTest::newRow("cd drive") << true;
    }
    void dropOnARootOrACDNodeIsIgnored() {
        QFETCH(bool, cdNode);
        cTreeViewNode n = cdNode ? g_cAudioCDsNode.Children().Item(1) : g_cItemsListsNode;
        n.setSelected(true);
        fx->lists->cTreeView1_NodeClick(n);
        fx->lists->cGrid1_OLEDragDrop({m_mp3});
        QCOMPARE(fx->grid->Rows(), 0);
        QCOMPARE(QFileInfo(m_list).size(), 0);
        QVERIFY(g_frmStat == nullptr);
    }

    void cancelStopsAfterTheFileInHand() {
        QStringList paths;
        for (int i = 0; i < 10; ++i)
            paths << m_mp3;
        // Cancel once the third file has been written to the grid: the rows
        // shown then are all there will be.
        int shown = 0;
        connect(fx->grid->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            if (shown == 0 && fx->grid->Rows() >= 3 && g_frmStat) {
                shown = fx->grid->Rows();
                g_frmStat->cmdCancel->click();
            }
        });
        fx->svc().openAnswers.enqueue(paths);
        fx->lists->AddFilesCommand();
        QVERIFY(shown >= 3);
        QCOMPARE(fx->grid->Rows(), shown);
        // The last row is complete.
        QCOMPARE(fx->grid->CellText(shown, fx->grid->ColumnIndex(COL_TAG_TRACK)), QString("7"));
        QFile f(m_list);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count("<ITEM>"), shown);
        QVERIFY(g_frmStat == nullptr);
    }

    // A refusal's message comes at its turn, the rows before it shown; Cancel
    // pressed while it is shown adds nothing after it.
    void cancelDuringARefusalStopsThere() {
        const QStringList paths{m_mp3, m_wav, m_textMp3, m_ogg, m_mp3, m_wav};
        int rowsAtMessage = -1;
        QString labelAtMessage;
        fx->svc().whenShown = [&](const testsupport::ShownMessage&) {
            rowsAtMessage = fx->grid->Rows();
            if (!g_frmStat) return;
            labelAtMessage = g_frmStat->lblStat->text();
            g_frmStat->cmdCancel->click();
        };
        fx->svc().openAnswers.enqueue(paths);
        fx->lists->AddFilesCommand();
        QCOMPARE(fx->svc().messages.size(), 1);
        QCOMPARE(rowsAtMessage, 2);
        QCOMPARE(labelAtMessage, "Adding " + m_wav);
        QCOMPARE(column(*fx->grid, COL_FILE), (QStringList{m_mp3, m_wav}));
        QFile f(m_list);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count("<ITEM>"), 2);
    }

    // Files joining a list reach the grid in one insert per slice of time,
    // with no signal per cell, however many rows the list holds already:
    // each insert and each cell's change is work for the grid's view and for
    // an assistive tool following it, and theirs grows with the list. Every
    // added row keeps its exact length.
    void addingSignalsTheGridOncePerSlice_data() {
        QTest::addColumn<int>("listed");
        QTest::newRow("empty list") << 0;
        QTest::newRow("5,000 rows") << 5000;
    }
    void addingSignalsTheGridOncePerSlice() {
        QFETCH(int, listed);
        constexpr int kAdded = 200;
        cGrid& g = *fx->grid;
        g.AppendRows(QList<QList<cGridCellValue>>(listed, {{QString(), cGrid::FormatIcon, ICON_MARKED}}));
        QCOMPARE(g.Rows(), listed);
        QStringList paths;
        for (int i = 0; i < kAdded; ++i)
            paths << (i % 2 ? m_wav : m_mp3);

        int inserts = 0, insertedRows = 0, cellChanges = 0, layouts = 0, resets = 0;
        QAbstractItemModel* model = g.model();
        const QList<QMetaObject::Connection> counting{
            connect(model, &QAbstractItemModel::rowsInserted, this,
                    [&](const QModelIndex&, int first, int last) {
                        ++inserts;
                        QCOMPARE(first, listed + insertedRows); // after the rows before it
                        insertedRows += last - first + 1;
                    }),
            connect(model, &QAbstractItemModel::dataChanged, this, [&] { ++cellChanges; }),
            connect(model, &QAbstractItemModel::layoutChanged, this, [&] { ++layouts; }),
            connect(model, &QAbstractItemModel::modelReset, this, [&] { ++resets; })};
        QElapsedTimer clock;
        clock.start();
        frmStat::Load(fx->owner.get())->AddFilesToList(paths, g, fx->owner.get(), false, fx->lists->link());
        const qint64 ms = clock.elapsed();
        for (const auto& c : counting)
            disconnect(c);
        frmStat::Unload();

        QCOMPARE(g.Rows(), listed + kAdded);
        QCOMPARE(insertedRows, kAdded);
        QCOMPARE(cellChanges, 0);
        QCOMPARE(layouts, 0);
        QCOMPARE(resets, 0);
        // The rows are taken every 5 ms, and once more when the last has come.
        QVERIFY2(inserts <= 2 + ms / 4,
                 qPrintable(QString("%1 inserts for %2 rows in %3 ms").arg(inserts).arg(kAdded).arg(ms)));
        const qint64 mp3Ms = qint64(std::llround(ffprobeSeconds(m_mp3) * 1000));
        const qint64 wavMs = qint64(std::llround(ffprobeSeconds(m_wav) * 1000));
        for (int i = 0; i < kAdded; ++i) {
            const int r = listed + 1 + i;
            QCOMPARE(g.CellText(r, g.ColumnIndex(COL_FILE)), paths[i]);
            QVERIFY(g.RowValue(r).has_value());
            QVERIFY2(qAbs(*g.RowValue(r) - (i % 2 ? wavMs : mp3Ms)) <= 30,
                     qPrintable(QString("row %1: %2 ms").arg(r).arg(*g.RowValue(r))));
        }
    }

    // The examining runs off the GUI thread: while many files are added, a GUI
    // timer keeps firing and sees the window's progress move.
    void progressMovesWhileTheGuiKeepsRunning() {
        QStringList paths;
        for (int i = 0; i < 200; ++i) {
            const QString p = fx->env->path(QString("many/%1.mp3").arg(i, 3, 10, QChar('0')));
            QVERIFY(QFile::copy(m_mp3, p));
            paths << p;
        }
        // Each file takes its worker a while (a stand-in that crawls), so
        // that the answers come over time on any machine, however busy and
        // however fast the files' own reading: what is judged is that the
        // window shows them as they come, not how fast the machine reads.
        workerhost::WorkerProcess::SetProgramForTesting(
            QCoreApplication::applicationDirPath() + "/fake_worker", {"crawl", "10"});
        workerhost::media::StopIdleWorkers();
        const auto realWorkers = qScopeGuard([] {
            workerhost::WorkerProcess::SetProgramForTesting(QString());
            workerhost::media::StopIdleWorkers();
        });
        fx->owner->show();
        frmStat* w = frmStat::Load(fx->owner.get());
        QCOMPARE(w->windowTitle(), QString("Add Files"));
        QCOMPARE(w->lblStat->text(), QString("Adding"));
        QCOMPARE(w->cmdCancel->text(), QString("Cancel"));
        QSet<int> seen;
        int ticks = 0;
        bool visibleWhileAdding = true;
        QTimer timer;
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, [&] {
            if (!g_frmStat || !g_frmStat->IsAdding()) return;
            ++ticks;
            seen.insert(g_frmStat->cProgressBar1->Value());
            visibleWhileAdding = visibleWhileAdding && g_frmStat->isVisible();
        });
        timer.start();
        w->AddFilesToList(paths, *fx->grid, fx->owner.get(), false, fx->lists->link());
        timer.stop();
        VERIFY_NOTHING_REFUSED();
        QCOMPARE(fx->grid->Rows(), 200);
        QCOMPARE(w->cProgressBar1->Min(), 1);
        QCOMPARE(w->cProgressBar1->Max(), 201);
        QCOMPARE(w->cProgressBar1->Value(), 200);
        QCOMPARE(w->lblStat->text(), "Adding " + paths.last());
        QVERIFY(!w->isVisible());
        QVERIFY(visibleWhileAdding);
        QVERIFY2(ticks > 1 && seen.size() > 1,
                 qPrintable(QString("ticks %1, progress values seen %2").arg(ticks).arg(seen.size())));
        frmStat::Unload();
        QVERIFY(g_frmStat == nullptr);
        QCOMPARE(column(*fx->grid, COL_FILE), paths);
    }

    void emptyCollectionOnlyMovesTheSelection() {
        QStringList none;
        frmStat::Load(fx->owner.get())
            ->AddFilesToList(none, *fx->grid, fx->owner.get(), false, fx->lists->link());
        frmStat::Unload();
        QCOMPARE(fx->grid->Rows(), 0);
        QCOMPARE(m_emptyPanel, QList<bool>{true});
    }
};

QTEST_MAIN(tst_addfiles)
#include "tst_addfiles.moc"
