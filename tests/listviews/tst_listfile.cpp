// Items-list files: writing a grid, reading it back with the converter's
// probe, records whose file is away, damaged files.
#include "HostileFiles.h"
#include "LengthClaims.h"
#include "ListFixtures.h"
#include "MediaTools.h"
#include "TestEnv.h"
#include "WorkerSpend.h"
#include "components/cAudioConverter.h"
#include "controls/cGrid.h"
#include "core/mdlFileSystem.h"
#include "itemlists/ItemsListFile.h"
#include "listviews/HandOver.h"
#include "listviews/ItemsGrid.h"
#include "settings/SettingsVariables.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <sys/resource.h>

#include <cmath>

using namespace itemlists;
using namespace listviews;
using testsupport::oldRecord;

namespace {

// Reads a whole file through the shared test support, so each comparison of saved bytes uses the
// same reader.
QByteArray readAll(const QString& path) {
    return testsupport::fileBytes(path);
}

// Any write failure fails the current test at once. QVERIFY returns from this helper, not from the
// caller, so the caller keeps running after the failure is recorded.
void writeAll(const QString& path, const QByteArray& bytes) {
    QVERIFY(testsupport::writeFileBytes(path, bytes));
}

// Collects one column's text from every row. Grid rows start at 1, so the loop runs from 1 to
// Rows() inclusive, and an empty grid gives an empty list.
QStringList column(cGrid& g, const QString& key) {
    QStringList out;
    for (int r = 1; r <= g.Rows(); ++r)
        out << g.Cell(r, g.ColumnIndex(key)).Text();
    return out;
}

// Builds a row with a name, a file and an optional title. setRange("1", "", "") marks it as a
// whole-file item with no start or length, which shows as "All" once read back.
ItemRow simpleRow(const QString& name, const QString& file, const QString& title = QString()) {
    ItemRow r;
    r.itemName = name;
    r.file = file;
    r.tags.title = title;
    r.setRange("1", "", "");
    return r;
}

// Works like column() but collects icon numbers, which is how marks and item types are compared.
QList<int> icons(cGrid& g, const QString& key) {
    QList<int> out;
    for (int r = 1; r <= g.Rows(); ++r)
        out << g.Cell(r, g.ColumnIndex(key)).IconIndex();
    return out;
}

} // namespace

// Each slot below gets a fresh environment, converter and holder from init(), and every grid made
// during a test lives until cleanup(). Fixture media are built once in initTestCase() and shared
// by every test.
class tst_listfile : public QObject {
    Q_OBJECT

    QTemporaryDir m_fixtures;
    // Paths of the shared fixtures: a tone WAV, a tagged MP3, an MP3 without tags, a tagged Ogg, a
    // copy of the WAV under a path containing "</COL_FILE>", and a text file named as an MP3.
    QString m_wav, m_mp3, m_ogg, m_odd, m_notAudio, m_plainMp3;
    std::unique_ptr<testsupport::TestEnv> m_env;
    std::unique_ptr<components::cAudioConverter> m_conv;
    // Holds the records a load could not show, and whether the list was unreadable. load() fills
    // it, and saves that pass it write those records back.
    ItemsListHolder m_holder;

    static bool ffmpeg(const QStringList& args) { return testsupport::runFfmpeg(args); }
    static double ffprobeSeconds(const QString& file) { return testsupport::ffprobeSeconds(file); }
    static QStringList sine(double seconds) { return testsupport::sineInput(seconds); }

    // Lists live in the per-test "lists" folder with the ".flst" suffix; a different name gives a
    // second list in the same folder.
    QString listPath(const QString& name = "List") { return m_env->path("lists") + "/" + name + ".flst"; }

    // The grid is owned by m_grids, so the returned reference stays valid until cleanup() or an
    // explicit m_grids.clear(). Columns are set up before use because cells are looked up by
    // column key.
    cGrid* newGrid() {
        auto* g = new cGrid;
        InitGridColumns(*g, nullptr);
        m_grids.emplace_back(g);
        return g;
    }
    std::vector<std::unique_ptr<cGrid>> m_grids;

    // Returns the number of rows shown. Records the grid does not show end up in m_holder rather
    // than in the count.
    qint32 load(cGrid& g, const QString& path) {
        return LoadItemsListToGrid(g, path, *m_conv, m_holder, nullptr);
    }

private slots:
    // The media are made by ffmpeg from sine inputs of known lengths (3 s, 5 s, 3 s and 2 s), so
    // later tests can check probed lengths against ffprobe.
    void initTestCase() {
        QVERIFY(m_fixtures.isValid());
        const QString d = m_fixtures.path();
        m_wav = d + "/tone.wav";
        m_mp3 = d + "/tagged.mp3";
        m_ogg = d + "/tagged.ogg";
        QVERIFY(ffmpeg(sine(3) + QStringList{"-ar", "44100", m_wav}));
        // ID3v2.3 tags carry title, artist, album, year, track, genre and comment.
        // probedCellsMatchTheSourceFiles compares each of these against the grid.
        QVERIFY(ffmpeg(sine(5) + QStringList{"-metadata", "title=Mp3 Title", "-metadata", "artist=Mp3 Artist",
                                             "-metadata", "album=Mp3 Album", "-metadata", "date=2001",
                                             "-metadata", "track=7", "-metadata", "genre=Rock", "-metadata",
                                             "comment=Tone", "-c:a", "libmp3lame", "-id3v2_version", "3",
                                             m_mp3}));
        m_plainMp3 = d + "/plain.mp3";
        // No ID3v2 tag and no ID3v1 tag, so this file is bare MPEG audio. The broken-year test
        // wraps its own tags around these bytes.
        QVERIFY(ffmpeg(sine(3) + QStringList{"-c:a", "libmp3lame", "-id3v2_version", "0", "-write_id3v1", "0",
                                             m_plainMp3}));
        // The title holds "<", ">" and "&" to show that tag text full of markup characters reaches
        // the grid unchanged.
        QVERIFY(ffmpeg(sine(2) + QStringList{"-metadata", "title=Ogg <Title> & more", "-metadata",
                                             "artist=Ogg Artist", "-metadata", "tracknumber=2", "-c:a",
                                             "libvorbis", m_ogg}));
        // A path that holds a closing field tag: folder "a<", file "COL_FILE>b.wav".
        QVERIFY(QDir(d).mkpath("a<"));
        // The folder "a<" and the file "COL_FILE>b.wav" together spell "</COL_FILE>" inside the
        // path, which would end the file field early if it were written without escapes.
        m_odd = d + "/a</COL_FILE>b.wav";
        QVERIFY(QFile::copy(m_wav, m_odd));
        m_notAudio = d + "/not audio.mp3";
        // Text bytes under an audio suffix: the probe finds no audio, so the record is kept rather
        // than shown.
        writeAll(m_notAudio, "this is no audio at all\n");
    }

    // Runs before every test. The two settings are reset here because several tests switch them
    // on, and a value left over would change the tag columns or the selected row of the next test.
    void init() {
        m_env = std::make_unique<testsupport::TestEnv>(false);
        QVERIFY(QDir().mkpath(m_env->path("lists")));
        m_conv = std::make_unique<components::cAudioConverter>();
        m_holder = ItemsListHolder();
        settings::g_bCopyID3FromSource = false;
        settings::g_bSelectTheLastItem = false;
    }
    // Grids are released first, then the converter, then the environment, so that nothing from one
    // test is alive in the next.
    void cleanup() {
        m_grids.clear();
        m_conv.reset();
        m_env.reset();
    }

    // An MP3 whose ID3v2 year frame is malformed (its size runs past the tag,
    // hiding the artist frame after it) and whose ID3v1 tag holds the artist:
    // the list takes each field the ID3v2 tag lacks from the ID3v1 tag.
    void mp3TagsFallBackToId3v1PerField() {
        // With copying from the source switched on, the tag columns come from the file rather than
        // from the record.
        settings::g_bCopyID3FromSource = true;
        // An ID3v2.3 frame is a 4-byte id, a 4-byte big-endian size, 2 flag bytes, then the body.
        // The size is passed in separately so that it can differ from the real body length.
        auto frame = [](const char* id, const QByteArray& body, quint32 size) {
            return QByteArray(id) + char(size >> 24) + char(size >> 16) + char(size >> 8) + char(size) +
                   QByteArray(2, '\0') + body;
        };
        // TIT2 is 10+9 = 19 bytes and TYER is 10+5 = 15 bytes, but TYER claims 4000. TPE1 is 10+10
        // = 20 bytes, so frames holds 54 bytes in all.
        const QByteArray frames = frame("TIT2", QByteArray("\0V2 Title", 9), 9) +
                                  frame("TYER",
                                        QByteArray("\0"
                                                   "2001",
                                                   5),
                                        4000) +
                                  frame("TPE1", QByteArray("\0V2 Artist", 10), 10);
        const quint32 n = quint32(frames.size());
        // The ID3v2 header size is synchsafe, seven bits per byte. For n = 54 the four size bytes
        // are 0, 0, 0, 54.
        const QByteArray tag = QByteArray("ID3\x03\0\0", 6) + char((n >> 21) & 0x7f) +
                               char((n >> 14) & 0x7f) + char((n >> 7) & 0x7f) + char(n & 0x7f) + frames;
        // Pads each ID3v1 field with zero bytes to its fixed width. A string longer than the width
        // would make the count negative.
        auto field = [](const QByteArray& s, int width) { return s + QByteArray(width - s.size(), '\0'); };
        // ID3v1.1 layout after "TAG": title, artist and album of 30 bytes each, year 4, comment
        // 28, a zero byte, then the track byte (4) and the genre byte (8). The checks below expect
        // track "4" and genre "Jazz".
        const QByteArray v1 = "TAG" + field("V1 Title", 30) + field("V1 Artist", 30) + field("V1 Album", 30) +
                              "1999" + field("", 28) + '\0' + char(4) + char(8);
        const QString mp3 = m_fixtures.path() + "/broken year.mp3";
        // The ID3v2 tag goes first, the untagged MP3 audio in the middle and the ID3v1 tag last,
        // as a real file would lay them out.
        writeAll(mp3, tag + testsupport::fileBytes(m_plainMp3) + v1);
        const QString path = listPath();
        writeAll(path, (oldRecord("1", "Audio", "Broken", mp3) + "\r\n").toUtf8());

        cGrid& g = *newGrid();
        QCOMPARE(load(g, path), 1);
        // The title still comes from the readable TIT2 frame. Artist, album, year, track and genre
        // all come from ID3v1, because the oversized TYER hides the rest of the ID3v2 tag.
        QCOMPARE(column(g, COL_TAG_TITLE), QStringList{"V2 Title"});
        QCOMPARE(column(g, COL_TAG_ARTIST), QStringList{"V1 Artist"});
        QCOMPARE(column(g, COL_TAG_ALBUM), QStringList{"V1 Album"});
        QCOMPARE(column(g, COL_TAG_YEAR), QStringList{"1999"});
        QCOMPARE(column(g, COL_TAG_TRACK), QStringList{"4"});
        QCOMPARE(column(g, COL_TAG_GEN), QStringList{"Jazz"});
        // mutagen, which fills what ID3v2 lacks from ID3v1 too, reads the same artist.
        QProcess py;
        // The check needs python3 at that path with mutagen installed. It waits up to 60 s and
        // fails on a non-zero exit.
        py.start("/usr/bin/python3", {"-c",
                                      "import sys; from mutagen.id3 import ID3; t = ID3(sys.argv[1]); "
                                      "print(t['TIT2'].text[0] + '|' + t['TPE1'].text[0])",
                                      mp3});
        QVERIFY(py.waitForFinished(60000) && py.exitCode() == 0);
        QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
                 QStringLiteral("V2 Title|V1 Artist"));
        // The length still comes from the audio between the tags.
        const QTime t = QTime::fromString(g.Cell(1, g.ColumnIndex(COL_TIME)).Text(), "HH:mm:ss");
        // Within one second of ffprobe's reading of the bare audio, so neither tag is counted as
        // audio.
        QVERIFY(std::fabs(t.msecsSinceStartOfDay() / 1000.0 - ffprobeSeconds(m_plainMp3)) <= 1.0);
    }

    void probedCellsMatchTheSourceFiles() {
        settings::g_bCopyID3FromSource = true;
        const QString path = listPath();
        // The middle record is ranged, starting at 65 s with a length of 30 s, and it is unmarked.
        // The other two are marked whole-file records.
        writeAll(path, (oldRecord("1", "Audio", "Wave", m_wav) +
                        oldRecord("0", "Audio", "Mp3", m_mp3, "0", "65", "30") +
                        oldRecord("1", "Audio", "Ogg", m_ogg) + "\r\n")
                           .toUtf8());
        cGrid& g = *newGrid();
        QList<QPair<int, int>> progress;
        const qint32 rows =
            LoadItemsListToGrid(g, path, *m_conv, m_holder, nullptr, [&](qint32 v, qint32 max) {
                progress.append({v, max});
            });
        QCOMPARE(rows, 3);
        // Progress opens at (0, 3) before any row and closes at (3, 3).
        QCOMPARE(progress.first(), qMakePair(0, 3));
        QCOMPARE(progress.last(), qMakePair(3, 3));

        const QStringList files{m_wav, m_mp3, m_ogg};
        for (int r = 1; r <= 3; ++r) {
            const QString f = files[r - 1];
            const qint64 bytes = QFileInfo(f).size();
            // The byte count is shown raw, and the size column uses the same formatting function
            // the checks call, so the two cannot drift apart.
            QCOMPARE(g.Cell(r, g.ColumnIndex(COL_BYTES_SIZE)).Text(), QString::number(bytes));
            QCOMPARE(g.Cell(r, g.ColumnIndex(COL_SIZE)).Text(), core::FormatFileSize(bytes));
            QCOMPARE(g.Cell(r, g.ColumnIndex(COL_FILE)).Text(), f);
            QVERIFY(!g.Cell(r, g.ColumnIndex(COL_CREATED)).Text().isEmpty());
            // The length to the second, against a prober we did not write.
            const QTime t = QTime::fromString(g.Cell(r, g.ColumnIndex(COL_TIME)).Text(), "HH:mm:ss");
            // The length cell must parse as HH:mm:ss. A length of a day or more would not parse
            // this way.
            QVERIFY(t.isValid());
            const double expected = ffprobeSeconds(f);
            QVERIFY2(std::fabs(t.msecsSinceStartOfDay() / 1000.0 - expected) <= 1.0,
                     qPrintable(QString("%1: %2 vs %3").arg(f).arg(t.toString()).arg(expected)));
        }
        // Marks follow the records' Inc fields (1, 0, 1), and all three are of type Audio (icon
        // 3).
        QCOMPARE(icons(g, COL_INC), QList<int>({1, 0, 1}));
        QCOMPARE(icons(g, COL_TYPE), QList<int>({3, 3, 3}));
        // 65 s is 00:01:05, and 65 + 30 = 95 s is 00:01:35. Whole-file records show "All".
        QCOMPARE(column(g, COL_RANGE), QStringList({"All", "00:01:05 - 00:01:35", "All"}));
        // Tags from the files themselves.
        QCOMPARE(column(g, COL_TAG_TITLE), QStringList({"", "Mp3 Title", "Ogg <Title> & more"}));
        QCOMPARE(column(g, COL_TAG_ARTIST), QStringList({"", "Mp3 Artist", "Ogg Artist"}));
        QCOMPARE(g.Cell(2, g.ColumnIndex(COL_TAG_ALBUM)).Text(), QString("Mp3 Album"));
        QCOMPARE(g.Cell(2, g.ColumnIndex(COL_TAG_YEAR)).Text(), QString("2001"));
        QCOMPARE(g.Cell(2, g.ColumnIndex(COL_TAG_TRACK)).Text(), QString("7"));
        QCOMPARE(g.Cell(2, g.ColumnIndex(COL_TAG_GEN)).Text(), QString("Rock"));
        QCOMPARE(g.Cell(2, g.ColumnIndex(COL_TAG_COMMENT)).Text(), QString("Tone"));
        // Row 1 is selected because init() turned g_bSelectTheLastItem off.
        QCOMPARE(g.SelectedRow(), 1);
        QVERIFY(g.Redraw());
    }

    void saveAndReadBackGivesTheSameRows() {
        const QString path = listPath();
        cGrid& g = *newGrid();
        // The fourth file is the odd path, so file names carrying a closing field tag go through
        // the round trip too.
        const QStringList files{m_wav, m_mp3, m_ogg, m_odd};
        for (int i = 0; i < files.size(); ++i) {
            ItemRow r;
            // Marks alternate 0, 1, 0, 1. Only row 2 (i == 1) gets the "0" flag, which makes it a
            // ranged row with start 1 s and length 2 s.
            r.incIcon = i % 2;
            r.itemName = QString("Item %1").arg(i);
            r.file = files[i];
            r.setRange(i == 1 ? "0" : "1", "1", "2");
            r.tags.album = "Album & Co";
            r.tags.artist = "Ärtist – ünïcode";
            r.tags.comment = "line one\r\nline two";
            r.tags.genre = "Pop";
            r.tags.year = "1999";
            r.tags.title = QString("Title %1").arg(i);
            r.tags.track = QString::number(i + 1);
            // Grid rows are 1-based, so record i goes to row i + 1.
            WriteItemRow(g, i + 1, r);
        }
        // Row 3's type icon is changed to the data icon, but the saved text must still say
        // "Audio", as the check on the bytes below shows.
        g.Cell(3, g.ColumnIndex(COL_TYPE)).setIconIndex(ICON_DATA); // written back as "Audio"
        QVERIFY(SaveGridToFile(g, path));
        const QByteArray first = readAll(path);
        // A saved list ends with a CR LF after the last record, and holds one "<ITEM>" per row.
        QVERIFY(first.endsWith("</ITEM>\r\n"));
        QCOMPARE(first.count("<ITEM>"), 4);
        QVERIFY(!first.contains("<Type>Data</Type>"));

        cGrid& back = *newGrid();
        QCOMPARE(load(back, path), 4);
        for (int r = 1; r <= 4; ++r) {
            // The reloaded grid must give the same record for every row as the grid that was
            // saved, including the escaped ampersand, the non-ASCII artist and the CR LF inside
            // the comment.
            ListRecord expected = RecordOfGridRow(g, r);
            QCOMPARE(RecordOfGridRow(back, r), expected);
        }
        // Every row, row 3 included, comes back as Audio (icon 3).
        QCOMPARE(icons(back, COL_TYPE), QList<int>({3, 3, 3, 3}));
        // Start 1 s and length 2 s give 00:00:01 - 00:00:03.
        QCOMPARE(back.Cell(2, back.ColumnIndex(COL_RANGE)).Text(), QString("00:00:01 - 00:00:03"));
        // Saving what was read writes the same file again.
        QVERIFY(SaveGridToFile(back, path, &m_holder));
        // Byte-for-byte equal. The holder is the one the load just filled, and that load kept no
        // records, so the second save adds nothing.
        QCOMPARE(readAll(path), first);
    }

    void emptyGridIsTwoBytesAndRootsAreNotWritten() {
        cGrid& g = *newGrid();
        QVERIFY(SaveGridToFile(g, listPath()));
        // An empty list is just one CR LF.
        QCOMPARE(readAll(listPath()), QByteArray("\r\n"));
        // Saving refuses targets beginning with "##MAINITEMS" or "##CDE:" and creates no file for
        // them.
        QVERIFY(!SaveGridToFile(g, "##MAINITEMS" + m_env->path("lists") + "/"));
        QVERIFY(!SaveGridToFile(g, "##CDE: Virtual drive"));
        QVERIFY(!QFile::exists("##CDE: Virtual drive"));
    }

    void readerCases_data() {
        // Each row gives the list text and the expected names, marks, type icons, range texts and
        // range-all flags, one entry per shown row. "%WAV%" and "%OGG%" are replaced with fixture
        // paths when the test runs.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<QStringList>("ranges");
        QTest::addColumn<QStringList>("rangeAll");

        // A is a marked record of the WAV and B an unmarked record of the Ogg. They are joined
        // with no separator, as the writer's records can be.
        const QString a = oldRecord("1", "Audio", "A", "%WAV%");
        const QString b = oldRecord("0", "Audio", "B", "%OGG%");
        QTest::newRow("one line, final CR LF")
            << a + b + "\r\n"
            << QStringList{"A", "B"} << QList<int>{1, 0} << QList<int>{3, 3} << QStringList{"All", "All"}
            << QStringList{"1", "1"};
        QTest::newRow("no final line break")
            << a + b << QStringList{"A", "B"} << QList<int>{1, 0} << QList<int>{3, 3}
            << QStringList{"All", "All"} << QStringList{"1", "1"};
        // A record whose file does not exist is not shown, and the records on either side still
        // load.
        QTest::newRow("missing file drops its record")
            << a + oldRecord("1", "Audio", "Gone", "/no/such/file.wav") + b << QStringList{"A", "B"}
            << QList<int>{1, 0} << QList<int>{3, 3} << QStringList{"All", "All"} << QStringList{"1", "1"};
        QTest::newRow("ranged") << oldRecord("1", "Audio", "R", "%WAV%", "0", "65", "30") << QStringList{"R"}
                                << QList<int>{1} << QList<int>{3} << QStringList{"00:01:05 - 00:01:35"}
                                << QStringList{"0"};
        // An empty range flag reads as a whole file, even though a start and a length are given.
        QTest::newRow("empty range flag is whole")
            << oldRecord("1", "Audio", "W", "%WAV%", "", "65", "30") << QStringList{"W"} << QList<int>{1}
            << QList<int>{3} << QStringList{"All"} << QStringList{"1"};
        // The "Data" type shows its own icon (4) and is not treated as Audio.
        QTest::newRow("data type") << oldRecord("1", "Data", "D", "%WAV%") << QStringList{"D"}
                                   << QList<int>{1} << QList<int>{4} << QStringList{"All"}
                                   << QStringList{"1"};
        QString lower = oldRecord("1", "Audio", "L", "%WAV%");
        // With the tag spelled "<inc>", the mark field is not found, so the row shows mark 0.
        lower.replace("<Inc>1</Inc>", "<inc>1</inc>");
        QTest::newRow("field names are case-sensitive")
            << lower << QStringList{"L"} << QList<int>{0} << QList<int>{3} << QStringList{"All"}
            << QStringList{"1"};
        // A mark of "x" reads as 0. A lower-case "audio" type also reads as 0, not as the Audio
        // icon 3.
        QTest::newRow("mark that is no number")
            << oldRecord("x", "audio", "N", "%WAV%") << QStringList{"N"} << QList<int>{0} << QList<int>{0}
            << QStringList{"All"} << QStringList{"1"};
        // 4294967297 is 2^32 + 1, too large for a 32-bit icon number. It reads as mark 0 rather
        // than wrapping to 1.
        QTest::newRow("mark beyond any icon")
            << oldRecord("4294967297", "Audio", "M", "%WAV%") << QStringList{"M"} << QList<int>{0}
            << QList<int>{3} << QStringList{"All"} << QStringList{"1"};
        // Records separated by bare LF load the same as records joined with no separator.
        QTest::newRow("LF line ends between records")
            << a + "\n" + b + "\n"
            << QStringList{"A", "B"} << QList<int>{1, 0} << QList<int>{3, 3} << QStringList{"All", "All"}
            << QStringList{"1", "1"};
    }
    void readerCases() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, marks);
        QFETCH(QList<int>, types);
        QFETCH(QStringList, ranges);
        QFETCH(QStringList, rangeAll);
        // The placeholders are replaced here because the fixture paths are known only after
        // initTestCase() has run.
        text.replace("%WAV%", m_wav).replace("%OGG%", m_ogg);
        writeAll(listPath(), text.toUtf8());
        cGrid& g = *newGrid();
        QCOMPARE(load(g, listPath()), names.size());
        QCOMPARE(column(g, COL_ITEM_NAME), names);
        QCOMPARE(icons(g, COL_INC), marks);
        QCOMPARE(icons(g, COL_TYPE), types);
        QCOMPARE(column(g, COL_RANGE), ranges);
        QCOMPARE(column(g, COL_RANGE_ALL), rangeAll);
        // Only when the single row is whole-file: its start-time cell must be empty, not zero.
        if (rangeAll == QStringList{"1"}) QCOMPARE(column(g, COL_RANGE_START_TIME), QStringList{""});
    }

    void selectsTheLastItemWhenAsked() {
        writeAll(listPath(),
                 (oldRecord("1", "Audio", "A", m_wav) + oldRecord("1", "Audio", "B", m_ogg)).toUtf8());
        settings::g_bSelectTheLastItem = true;
        cGrid& g = *newGrid();
        QCOMPARE(load(g, listPath()), 2);
        QCOMPARE(g.SelectedRow(), 2);
    }

    void emptyListLeavesDrawingOff() {
        writeAll(listPath(), "\r\n");
        cGrid& g = *newGrid();
        // A cell written before loading makes the grid non-empty, so the check can show that the
        // load clears it.
        g.CellDetails(1, 1, "old row");
        QCOMPARE(load(g, listPath()), 0);
        QCOMPARE(g.Rows(), 0);
        // Loading an empty list turns drawing off.
        QVERIFY(!g.Redraw()); // the grid asks for drawing when it is shown
    }

    void awkwardValuesSurviveAFile() {
        cGrid& g = *newGrid();
        ItemRow r;
        r.incIcon = 1;
        // The item name contains a closing field tag, the title is "<ITEM>", and the comment holds
        // an already-escaped "&amp;", a bare "&" and a closing tag. All of these must come back as
        // written.
        r.itemName = "a</COL_FILE>b";
        r.file = m_odd;
        r.tags.title = "<ITEM>";
        r.tags.track = "3";
        r.tags.comment = "x &amp; y & z </COL_TAG_COMMENT>";
        r.setRange("1", "", "");
        WriteItemRow(g, 1, r);
        WriteItemRow(g, 2, simpleRow("next", m_wav, "ok"));
        QVERIFY(SaveGridToFile(g, listPath()));
        // Exactly two records: the "<ITEM>" in the title was escaped and did not start a third
        // one.
        QCOMPARE(readAll(listPath()).count("<ITEM>"), 2);

        cGrid& back = *newGrid();
        QCOMPARE(load(back, listPath()), 2);
        // The whole first record, the comment included, equals the one that was saved.
        QCOMPARE(RecordOfGridRow(back, 1), RecordOfGridRow(g, 1));
        QCOMPARE(back.Cell(1, back.ColumnIndex(COL_TAG_TITLE)).Text(), QString("<ITEM>"));
        QCOMPARE(back.Cell(1, back.ColumnIndex(COL_TAG_TRACK)).Text(), QString("3"));
        QCOMPARE(back.Cell(1, back.ColumnIndex(COL_FILE)).Text(), m_odd);
        QCOMPARE(back.Cell(2, back.ColumnIndex(COL_TAG_TITLE)).Text(), QString("ok"));
    }

    void unescapedFilesReadAsBefore() {
        // What the writer without escapes made: "&" as it stands, and values
        // holding tags that cut or split their record.
        const QString text = oldRecord("1", "Audio", "Rock & Roll", m_wav, "1", "", "", "AT&T", "1") +
                             oldRecord("1", "Audio", "Cut", m_wav, "1", "", "", "a</COL_TAG_TITLE>b", "2") +
                             oldRecord("1", "Audio", "Split", m_wav, "1", "", "", "x<ITEM>y", "3");
        writeAll(listPath(), text.toUtf8());
        cGrid& g = *newGrid();
        QCOMPARE(load(g, listPath()), 3);
        QCOMPARE(column(g, COL_ITEM_NAME), QStringList({"Rock & Roll", "Cut", "Split"}));
        // "AT&T" reads as it stands. The cut title reads only "a", though track "2" after it still
        // loads. The split record loses both title and track to the part after "<ITEM>".
        QCOMPARE(column(g, COL_TAG_TITLE), QStringList({"AT&T", "a", ""}));
        QCOMPARE(column(g, COL_TAG_TRACK), QStringList({"1", "2", ""}));
        QCOMPARE(m_holder.KeptCount(), 0); // the split-off remainder names no file
    }

    void recordsOfAbsentFilesAreKeptAndWrittenBack() {
        // The folder does not exist, so this record names an absent file. Its range runs from 5 s
        // for 10 s and its title holds a bare "&".
        const QString gone = m_fixtures.path() + "/unmounted/disk/song.mp3";
        const QString kept1 = oldRecord("1", "Audio", "Gone", gone, "0", "5", "10", "Away & back");
        // The file exists but holds no audio, so this record is kept as well.
        const QString kept2 = oldRecord("0", "Audio", "Broken", m_notAudio);
        const QString text = oldRecord("0", "Audio", "First", m_wav) + kept1 +
                             oldRecord("1", "Audio", "Third", m_ogg) + kept2 + "\r\n";
        writeAll(listPath(), text.toUtf8());
        cGrid& g = *newGrid();
        // Only First and Third are shown. Gone and Broken go to the holder, each with its place in
        // the list.
        QCOMPARE(load(g, listPath()), 2);
        QCOMPARE(column(g, COL_ITEM_NAME), QStringList({"First", "Third"}));
        QCOMPARE(m_holder.KeptCount(), 2);
        // First is unmarked (0) and Third is marked (1), so one row is marked.
        QCOMPARE(GetMarkedCount(g), 1);

        // A change (marking the first row) keeps the absent records at their places.
        g.Cell(1, g.ColumnIndex(COL_INC)).setIconIndex(1);
        QVERIFY(SaveGridToFile(g, listPath(), &m_holder));
        QString expected = text;
        // The only difference in the saved text is First's mark. Both kept records come back byte
        // for byte at positions 2 and 4.
        expected.replace("<Inc>0</Inc><Type>Audio</Type><Item Name>First",
                         "<Inc>1</Inc><Type>Audio</Type><Item Name>First");
        QCOMPARE(QString::fromUtf8(readAll(listPath())), expected);

        // Another list's holder does not leak into this one.
        ItemsListHolder other;
        // The other holder was reset for a different list path. Saving this list with it writes
        // only the two grid rows, and the next save with m_holder restores all four records.
        other.Reset(listPath("Other"));
        other.Keep(0, kept1);
        QVERIFY(SaveGridToFile(g, listPath(), &other));
        QCOMPARE(readAll(listPath()).count("<ITEM>"), 2);
        QVERIFY(SaveGridToFile(g, listPath(), &m_holder));

        // Added rows go after; the file comes back complete when the disk returns.
        WriteItemRow(g, 3, simpleRow("Added", m_mp3));
        QVERIFY(SaveGridToFile(g, listPath(), &m_holder));
        // Two rows, Added and the two kept records make 5 records.
        QCOMPARE(readAll(listPath()).count("<ITEM>"), 5);
        QVERIFY(QDir().mkpath(QFileInfo(gone).path()));
        QVERIFY(QFile::copy(m_mp3, gone));
        cGrid& again = *newGrid();
        // Gone now loads, with range 5 s + 10 s = 00:00:05 - 00:00:15, and takes its old second
        // place. Only Broken is still kept.
        QCOMPARE(load(again, listPath()), 4);
        QCOMPARE(column(again, COL_ITEM_NAME), QStringList({"First", "Gone", "Third", "Added"}));
        QCOMPARE(again.Cell(2, again.ColumnIndex(COL_RANGE)).Text(), QString("00:00:05 - 00:00:15"));
        QCOMPARE(m_holder.KeptCount(), 1);
        QVERIFY(QFile::remove(gone));

        // Removing a shown item keeps the hidden one; clearing the list drops it.
        again.RemoveRow(4);
        QVERIFY(SaveGridToFile(again, listPath(), &m_holder));
        QCOMPARE(readAll(listPath()).count("<ITEM>"), 4);
        QVERIFY(readAll(listPath()).contains("Broken"));
        again.Clear();
        // Clearing the grid alone would still write Broken. After the kept records are dropped,
        // the save gives the empty list's single CR LF.
        m_holder.DropKeptRecords();
        QVERIFY(SaveGridToFile(again, listPath(), &m_holder));
        QCOMPARE(readAll(listPath()), QByteArray("\r\n"));
    }

    // A long list is read a piece (a megabyte) at a time: a record that
    // begins across the end of a piece is found like any other.
    void recordsAcrossTheReadersPieces_data() {
        QTest::addColumn<int>("before");
        // The second record's "<ITEM>" starts k bytes before the first 1 MiB boundary. For k = 1
        // to 5 the 6-byte tag straddles the boundary, for 0 it starts exactly on it, for 6 it ends
        // on it, and for 7 it ends one byte before it.
        for (int k : {0, 1, 3, 5, 6, 7})
            QTest::addRow("<ITEM> %d bytes before the end of the piece", k) << k;
    }
    void recordsAcrossTheReadersPieces() {
        QFETCH(int, before);
        const QString gone = m_fixtures.path() + "/unmounted/song.mp3";
        // A record with an empty name measures the fixed overhead. Filling the name with that many
        // fewer one-byte 'n' characters makes the first record exactly 2^20 - before bytes long.
        const QString empty = oldRecord("1", "Audio", "", gone);
        const QString first = oldRecord(
            "1", "Audio", QString((1 << 20) - before - empty.toUtf8().size(), QLatin1Char('n')), gone);
        // Confirms the arithmetic, so the second record really begins at the intended offset.
        QCOMPARE(first.toUtf8().size(), (1 << 20) - before);
        const QString second = oldRecord("0", "Audio", "Second", gone + "2");
        // The first two records name absent files and are kept. Only the last one, which names the
        // WAV, is shown.
        const QString text = first + second + oldRecord("1", "Audio", "Shown", m_wav) + "\r\n";
        writeAll(listPath(), text.toUtf8());
        cGrid& g = *newGrid();
        QCOMPARE(load(g, listPath()), 1);
        QCOMPARE(column(g, COL_ITEM_NAME), QStringList({"Shown"}));
        QCOMPARE(m_holder.KeptCount(), 2);
        // Kept records hold their exact original text. The 1 MiB record is not cut where the piece
        // ends.
        QCOMPARE(m_holder.KeptRecords()[0].text, first);
        QCOMPARE(m_holder.KeptRecords()[1].text, second);
        QVERIFY(SaveGridToFile(g, listPath(), &m_holder));
        QCOMPARE(QString::fromUtf8(readAll(listPath())), text);
    }

    void damagedFilesNeverCrash_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("minRows");
        QTest::addColumn<int>("maxRows");
        // Two valid records with placeholders, used as the base for the cut and embedded cases.
        const QByteArray good =
            (oldRecord("1", "Audio", "A", "%WAV%") + oldRecord("1", "Audio", "B", "%OGG%")).toUtf8();
        QTest::newRow("empty") << QByteArray() << 0 << 0;
        QTest::newRow("line break only") << QByteArray("\r\n") << 0 << 0;
        // Cutting 200 bytes from the end lands inside the second record, so one or two rows are
        // accepted.
        QTest::newRow("cut inside the second record") << good.left(good.size() - 200) << 1 << 2;
        // The cut leaves "%WA", which is not replaced later, so the only file name is cut short
        // and nothing loads.
        QTest::newRow("cut inside the first file name") << good.left(good.indexOf("%WAV%") + 3) << 0 << 0;
        QTest::newRow("only an opening tag") << QByteArray("<ITEM>") << 0 << 0;
        QByteArray noise(4096, '\0');
        // A fixed seed makes the same 4096 noise bytes on every run.
        QRandomGenerator rng(1234);
        for (char& c : noise)
            c = char(rng.bounded(256));
        QTest::newRow("binary") << noise << 0 << 0;
        // The two valid records sit between 100 and 57 bytes of noise. At least one of them must
        // still load.
        QTest::newRow("binary around records") << noise.left(100) + good + noise.left(57) << 1 << 2;
        QTest::newRow("Windows-1252 name")
            << QByteArray("<ITEM><Item Name>Caf\xe9</Item Name><COL_FILE>%WAV%</COL_FILE></ITEM>") << 1 << 1;
    }
    void damagedFilesNeverCrash() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, minRows);
        QFETCH(int, maxRows);
        bytes.replace("%WAV%", m_wav.toUtf8()).replace("%OGG%", m_ogg.toUtf8());
        writeAll(listPath(), bytes);
        cGrid& g = *newGrid();
        const qint32 rows = load(g, listPath());
        QVERIFY2(rows >= minRows && rows <= maxRows, qPrintable(QString::number(rows)));
        // Loading never rewrites the list file, whatever its contents.
        QCOMPARE(readAll(listPath()), bytes); // reading changes nothing
        if (QTest::currentDataTag() == QByteArray("Windows-1252 name"))
            QCOMPARE(g.Cell(1, g.ColumnIndex(COL_ITEM_NAME)).Text(), QString::fromUtf8("Café"));
    }

    void everyTruncationLoadsWhatItCan() {
        const QByteArray good =
            (oldRecord("1", "Audio", "A", m_wav) + oldRecord("1", "Audio", "B", m_ogg) + "\r\n").toUtf8();
        // Cuts every 13 bytes from empty to whole. Each cut must load 0 to 2 rows without failing.
        for (qsizetype cut = 0; cut <= good.size(); cut += 13) {
            writeAll(listPath(), good.left(cut));
            cGrid& g = *newGrid();
            const qint32 rows = load(g, listPath());
            QVERIFY(rows >= 0 && rows <= 2);
            // Releases the iteration's grid so that the many grids made here do not pile up until
            // cleanup().
            m_grids.clear();
        }
    }

    // More records than the readers run ahead of the grid: slots are reused
    // and the readers wait for the grid, and every record comes back in its
    // place.
    void aListLongerThanTheReadersRun() {
        const QString gone = m_fixtures.path() + "/unmounted/";
        QString text;
        // Twice the readers' look-ahead plus 77 more records, so the look-ahead slots are reused
        // several times.
        const int count = ListEngine::kAhead * 2 + 77;
        for (int i = 0; i < count; ++i)
            text += oldRecord(i % 2 ? "1" : "0", "Audio", QString("Item %1").arg(i),
                              gone + QString("%1.mp3").arg(i));
        text += "\r\n";
        writeAll(listPath(), text.toUtf8());
        cGrid& g = *newGrid();
        // No row is shown, but the list is not flagged unreadable: every record counts as kept.
        QCOMPARE(load(g, listPath()), 0);
        QCOMPARE(m_holder.KeptCount(), count);
        QVERIFY(!m_holder.Unreadable());
        QVERIFY(SaveGridToFile(g, listPath(), &m_holder));
        QCOMPARE(QString::fromUtf8(readAll(listPath())), text);
    }

    // A saved list holding files whose chunks and tags claim gigabytes in a
    // few hundred bytes, and one of 1,024 channels, loads at once and costs no
    // more memory than small files do; no record is lost.
    void filesClaimingGigabytesLoadAtOnce() {
        QString text;
        int count = 0, withAudio = 0;
        // Each file from the set is written to its own path and gets one record. withAudio counts
        // those expected to show as rows.
        for (const testsupport::HostileFile& h : testsupport::hostileFiles()) {
            const QString path = m_fixtures.path() + QString("/claims %1").arg(count++);
            writeAll(path, h.bytes);
            withAudio += h.hasAudio;
            text += oldRecord("1", "Audio", QString::fromLatin1(h.name), path);
        }
        testsupport::WavSpec wide;
        wide.channels = 1024;
        wide.rate = 8000;
        const QString channels = m_fixtures.path() + "/channels.wav";
        // 1,024 channels at 8000 Hz with 614,400 zero bytes of samples.
        QVERIFY(testsupport::writeWav(channels, wide, QByteArray(300 * 1024 * 2, '\0')));
        text += oldRecord("1", "Audio", "channels", channels);
        ++count;
        text += "\r\n";
        writeAll(listPath(), text.toUtf8());

        // Measured before the load, then passed into the CPU bound below together with the record
        // count.
        const double startCpu = testsupport::WorkerStartCpu(m_wav);
        QVERIFY(testsupport::ResetPeakMemory());
        const qint64 baseKb = testsupport::PeakMemoryKb();
        // Starts counting CPU spent by the program and its workers from here.
        const testsupport::ProgramSpend spend; // the program and its workers
        cGrid& g = *newGrid();
        const qint32 rows = load(g, listPath());
        const qint64 grownKb = testsupport::PeakMemoryKb() - baseKb;
        // The peak may grow by less than 48 MiB (48 × 1024 KB) during the load.
        QVERIFY2(grownKb < 48 * 1024, qPrintable(QString::number(grownKb)));
        const double cpu = spend.cpu();
        const double bound = testsupport::WorkersCpuBound(1.0 * count, startCpu);
        QVERIFY2(cpu < bound, qPrintable(QStringLiteral("%1 s of CPU, bound %2 s").arg(cpu).arg(bound)));
        QCOMPARE(rows, withAudio);
        // Every record is either shown or kept, so shown plus kept equals all records written.
        QCOMPARE(rows + m_holder.KeptCount(), count);
        QVERIFY(SaveGridToFile(g, listPath(), &m_holder));
        QCOMPARE(QString::fromUtf8(readAll(listPath())).count("<ITEM>"), count);
    }

    // Files whose cost no header check sees, and files whose stated length
    // they cannot hold: each loads as a row with a length the file can hold,
    // or is kept as it was, within the same bounds.
    void filesBoundedByTheWorkersLoad() {
        QString text;
        const QList<testsupport::BoundedFile> files = testsupport::filesBoundedByTheWorkers();
        for (int i = 0; i < files.size(); ++i) {
            // The index in the file name keeps paths apart, and the given suffix is kept so that
            // probing can go by the file's type.
            const QString path = m_fixtures.path() + QString("/bounded %1.%2").arg(i).arg(files[i].suffix);
            writeAll(path, files[i].bytes);
            text += oldRecord("1", "Audio", QString::fromLatin1(files[i].name), path);
        }
        writeAll(listPath(), (text + "\r\n").toUtf8());
        const double startCpu = testsupport::WorkerStartCpu(m_wav);
        QVERIFY(testsupport::ResetPeakMemory());
        const qint64 baseKb = testsupport::PeakMemoryKb();
        const testsupport::ProgramSpend spend;
        cGrid& g = *newGrid();
        // Same memory limit as above; the CPU bound here comes from ExaminationCpuBound.
        const qint32 rows = load(g, listPath());
        QVERIFY2(testsupport::PeakMemoryKb() - baseKb < 48 * 1024,
                 qPrintable(QString::number(testsupport::PeakMemoryKb() - baseKb)));
        const double cpu = spend.cpu();
        const double bound = testsupport::ExaminationCpuBound(files.size(), startCpu);
        QVERIFY2(cpu < bound, qPrintable(QStringLiteral("%1 s of CPU, bound %2 s").arg(cpu).arg(bound)));
        // No record is lost: each one is either shown or kept.
        QCOMPARE(rows + m_holder.KeptCount(), qint32(files.size()));
        for (qint32 r = 1; r <= rows; ++r) {
            const QString name = g.CellText(r, g.ColumnIndex(COL_ITEM_NAME));
            const auto f = std::find_if(files.begin(), files.end(),
                                        [&](const testsupport::BoundedFile& b) { return name == b.name; });
            QVERIFY(f != files.end());
            const QTime t = QTime::fromString(g.CellText(r, g.ColumnIndex(COL_TIME)), "HH:mm:ss");
            // HH:mm:ss cannot show 24 hours or more, so only shorter limits are checked. One
            // second of slack allows for rounding to whole seconds.
            if (f->maxMs < 24 * 3600 * 1000) {
                QVERIFY2(t.isValid() && t.msecsSinceStartOfDay() <= f->maxMs + 1000, qPrintable(name));
            }
        }
        // Every file marked as holding audio must appear among the shown rows, not only among the
        // kept records.
        for (const testsupport::BoundedFile& f : files)
            if (f.hasAudio) {
                bool shown = false;
                for (qint32 r = 1; r <= rows; ++r)
                    shown |= g.CellText(r, g.ColumnIndex(COL_ITEM_NAME)) == QLatin1String(f.name);
                QVERIFY2(shown, f.name);
            }
    }

    // A saved list of files whose stated length is far more than their audio
    // loads each no longer than what decodes from it, and the ordinary files
    // beside them with their exact lengths.
    void claimedLengthsAreHeldToTheAudio() {
        const QList<testsupport::LengthClaimFile> files =
            testsupport::makeLengthClaimFiles(m_fixtures.path());
        QVERIFY(!files.isEmpty());
        QString text;
        QStringList paths;
        for (const testsupport::LengthClaimFile& f : files) {
            text += oldRecord("1", "Audio", f.name, f.path);
            paths << f.path;
        }
        writeAll(listPath(), (text + "\r\n").toUtf8());
        cGrid& g = *newGrid();
        QCOMPARE(load(g, listPath()), qint32(files.size()));
        // Every file loads, in the order of the list.
        QCOMPARE(column(g, COL_FILE), paths);
        // The length check lives in the support code: it returns one line per shown length that
        // breaks a file's limit.
        const QStringList faults = testsupport::shownLengthFaults(files, column(g, COL_TIME));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // A saved list of 50 files whose decoder would build half a gigabyte
    // each loads with the program and its workers within a gigabyte at the
    // peak: no more files are open at once than the pool has workers, and
    // each worker stays within its budget.
    void vorbisCodebookListLoadsWithinAGigabyte() {
        // The same bytes are written to 50 files, each named in its own record.
        const QByteArray bomb = testsupport::hostile::wavVorbis(testsupport::hostile::vorbisCodebookSetup());
        QString text;
        for (int i = 0; i < 50; ++i) {
            const QString path = m_fixtures.path() + QString("/codebooks %1.wav").arg(i);
            writeAll(path, bomb);
            text += oldRecord("1", "Audio", QString("codebooks %1").arg(i), path);
        }
        writeAll(listPath(), (text + "\r\n").toUtf8());
        // Idle workers are stopped before the peak is reset, so workers from earlier tests do not
        // add to what is measured here.
        workerhost::media::StopIdleWorkers();
        QVERIFY(testsupport::ResetPeakMemory());
        cGrid& g = *newGrid();
        const qint32 rows = load(g, listPath());
        QCOMPARE(rows + m_holder.KeptCount(), 50);
        const qint64 programKb = testsupport::PeakMemoryKb();
        workerhost::media::StopIdleWorkers(); // their peaks are counted once they have ended
        const qint64 workerKb = testsupport::ProgramSpend::WorkerPeakKb();
        // Adds the program's own peak to the per-worker peak times the number of examiners. 1024 ×
        // 1024 KB is one gigabyte.
        const qint64 totalKb = programKb + workerhost::media::ExaminerCount() * workerKb;
        // The memory bound is checked only where the support code reports that peak memory figures
        // hold.
        if (testsupport::kPeakMemoryHolds)
            QVERIFY2(totalKb < 1024 * 1024,
                     qPrintable(QString("program %1 KB, worker %2 KB").arg(programKb).arg(workerKb)));
        // Nothing of what was read is lost: every record is written back.
        QVERIFY(SaveGridToFile(g, listPath(), &m_holder));
        // Every one of the 50 records comes back, whether it was shown or kept.
        QCOMPARE(QString::fromUtf8(readAll(listPath())).count("<ITEM>"), 50);
    }

    // A list file that is there but cannot be read shows empty, and is not
    // written over by the next change (that would lose every item in it).
    void unreadableListIsNotWrittenOver() {
        const QString unreadable = "/proc/self/mem"; // a file whose first bytes cannot be read
        // It must count as an existing file, so that the load reports it as unreadable rather than
        // missing.
        QVERIFY(QFileInfo(unreadable).isFile());
        cGrid& g = *newGrid();
        QCOMPARE(load(g, unreadable), 0);
        QVERIFY(m_holder.Unreadable());
        WriteItemRow(g, 1, simpleRow("Added", m_mp3));
        QString reason;
        // The save refuses and returns a reason. Writing here would replace a list whose items
        // were never read.
        QVERIFY(!SaveGridToFile(g, unreadable, &m_holder, &reason));
        QVERIFY2(reason.contains("could not be read"), qPrintable(reason));
        // Opening a readable list starts afresh.
        writeAll(listPath(), QByteArray("\r\n"));
        // Loading another list resets the holder, clearing the unreadable flag, so the next save
        // goes through.
        QCOMPARE(load(g, listPath()), 0);
        QVERIFY(!m_holder.Unreadable());
        WriteItemRow(g, 1, simpleRow("Added", m_mp3));
        QVERIFY(SaveGridToFile(g, listPath(), &m_holder));
    }

    void missingListReadsEmpty() {
        cGrid& g = *newGrid();
        QCOMPARE(load(g, listPath("Nothing")), 0);
        // Loading a missing list gives no rows and does not create the file.
        QVERIFY(!QFile::exists(listPath("Nothing")));
    }

    void sizesBeyondFourGigabytes() {
        // A WAV of 3 GiB whose samples are a hole in the file (sparse).
        const QString big = m_env->path("big") + "/big.wav";
        QVERIFY(QDir().mkpath(m_env->path("big")));
        // 3 << 30 is 3,221,225,472 bytes.
        const qint64 total = qint64(3) << 30;
        QByteArray header;
        QDataStream ds(&header, QIODevice::WriteOnly);
        ds.setByteOrder(QDataStream::LittleEndian);
        ds.writeRawData("RIFF", 4);
        ds << quint32(total - 8);
        ds.writeRawData("WAVEfmt ", 8);
        // Standard 44-byte PCM header: fmt chunk size 16, format 1, 2 channels, 44100 Hz, byte
        // rate 176400 (44100 × 2 channels × 2 bytes), block align 4, 16 bits per sample.
        ds << quint32(16) << quint16(1) << quint16(2) << quint32(44100) << quint32(176400) << quint16(4)
           << quint16(16);
        ds.writeRawData("data", 4);
        // The RIFF size is total - 8 and the data size is total - 44, so the header describes the
        // whole file.
        ds << quint32(total - 44);
        {
            QFile f(big);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(header), qint64(44));
            // Resizing leaves the samples as a hole. The test is skipped where the file system
            // cannot hold it.
            if (!f.resize(total)) QSKIP("no room for a sparse 3 GiB file here");
        }
        // The big file is listed twice and marked both times. The small WAV is unmarked.
        const QString text = oldRecord("1", "Audio", "Big", big) + oldRecord("1", "Audio", "Big again", big) +
                             oldRecord("0", "Audio", "Small", m_wav);
        writeAll(listPath(), text.toUtf8());
        cGrid& g = *newGrid();
        QCOMPARE(load(g, listPath()), 3);
        QCOMPARE(g.Cell(1, g.ColumnIndex(COL_BYTES_SIZE)).Text(), QString("3221225472"));
        QCOMPARE(g.Cell(1, g.ColumnIndex(COL_SIZE)).Text(), core::FormatFileSize(total));
        QVERIFY(g.Cell(1, g.ColumnIndex(COL_SIZE)).Text().startsWith("3.00 GB"));
        // The marked total is 2 × 3 GiB = 6 GiB, which needs more than 32 bits.
        QCOMPARE(TotalBytes(g, true), 2 * total);
        QCOMPARE(GetTotalSize(g, true), QString("6.00 GB"));
        QCOMPARE(TotalBytes(g, false), 2 * total + QFileInfo(m_wav).size());
        // (3221225472 - 44) / 176400 ≈ 18260.9 s, which rounds to 18261 per file. The marked total
        // is 36522, shown as a plain number.
        QCOMPARE(GetTotalTime(g, true), QString::number(2 * std::lround((total - 44) / 176400.0)));
        QVERIFY(QFile::remove(big));
    }

    // Saving a grid writes what the list writer makes of its rows' records,
    // byte for byte: marks (an icon number past the usual ones included),
    // escapes, line breaks, characters beyond the BMP, the edit mark, empty
    // cells and the records held back at the start, between rows and past the
    // end.
    void gridSaveWritesItsRowsRecords() {
        cGrid& g = *newGrid();
        // Texts cover an escaped ampersand case, a path with a character beyond the BMP, three
        // kinds of line break, already-escaped entities, an empty string and a plain value.
        const QString texts[] = {QString::fromUtf8("Caf\xc3\xa9 & <Friends>"),
                                 QString::fromUtf8("/m\xc3\xbcsik/\xf0\x9f\x8e\xb5.mp3"),
                                 "line one\r\nline two\nline three\rend",
                                 "&amp; stays &lt;",
                                 QString(),
                                 "plain"};
        for (int i = 0; i < 6; ++i) {
            ItemRow r;
            // Marks alternate 0 and 1, except row 5, which gets icon 23.
            r.incIcon = i == 4 ? 23 : i % 2;
            r.itemName = texts[i];
            // Each field takes a different text by rotating through the array, so every text ends
            // up in several columns across the six rows.
            r.file = texts[(i + 1) % 6];
            // Rows 1 and 4 (i % 3 == 0) are ranged. The start is i and the length 2i, so row 4 has
            // start 3 and length 6.
            r.setRange(i % 3 ? "1" : "0", QString::number(i), QString::number(2 * i));
            r.tags.album = texts[(i + 2) % 6];
            r.tags.artist = texts[(i + 3) % 6];
            r.tags.comment = texts[(i + 4) % 6];
            r.tags.genre = texts[(i + 5) % 6];
            // Row 3 gets an empty year cell.
            r.tags.year = i == 2 ? QString() : QString::number(1990 + i);
            r.tags.title = texts[i % 6];
            r.tags.track = QString::number(i + 1);
            // Rows 1, 3 and 5 carry the edit mark.
            r.tagsEdited = i % 2 == 0;
            WriteItemRow(g, i + 1, r);
        }
        QList<ListRecord> rows;
        // The records are taken from the grid before saving, to serve as the expected input of the
        // list writer.
        for (int r = 1; r <= g.Rows(); ++r)
            rows << RecordOfGridRow(g, r);
        const QString path = listPath();
        // First without kept records, then with four kept at positions 0, 3 (twice, in order) and
        // 40, which is past the six rows.
        for (bool keep : {false, true}) {
            ItemsListHolder holder;
            holder.Reset(path);
            if (keep) {
                holder.Keep(0, oldRecord("1", "Audio", "Away", "/gone.wav"));
                holder.Keep(3,
                            QString::fromUtf8("<ITEM><Inc>1</Inc><Item Name>\xc3\x9f\nx</Item Name></ITEM>"));
                holder.Keep(3, oldRecord("0", "Audio", "Second", "/second.wav"));
                holder.Keep(40, oldRecord("0", "Data", "Last", "/last.wav"));
            }
            QVERIFY(SaveGridToFile(g, path, &holder));
            const QByteArray plain = ComposeListBytes(rows, holder.KeptRecords());
            // Six rows, plus four kept records in the second pass.
            QCOMPARE(plain.count("<ITEM>"), keep ? 10 : 6);
            // The file must equal what the list writer composes from the same rows and kept
            // records, byte for byte.
            QCOMPARE(readAll(path), plain);
        }
    }
};

// Builds a main function that runs every private slot of this class as a test.
QTEST_MAIN(tst_listfile)
#include "tst_listfile.moc"
