// The converter's examining half: lengths and formats against ffprobe, tags of
// every container against what ffmpeg/mutagen wrote, bad files, codec lists.
#include "audio/ConverterCodecs.h"
#include "components/cAudioConverter.h"

#include "Bytes.h"
#include "MediaTools.h"
#include "TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <memory>

using components::cAudioConverter;
using wire::Examination;

// Registers the examination enum with Qt's meta-type system, so badInput_data can store an
// Examination in a data column and QFETCH can read it back.
Q_DECLARE_METATYPE(wire::Examination)

namespace {

// The seven tag fields in the order tags_data lists them, so one comparison can check them all at
// once.
struct Tags {
    QString title, artist, album, year, track, genre, comment;
};

// Reads all seven tags from the converter's current state, whatever the last OpenSource or
// ReadTags call left there.
Tags TagsOf(const cAudioConverter& c) {
    return {c.TagTitle(), c.TagArtist(), c.TagAlbum(),  c.TagYear(),
            c.TagTrack(), c.TagGenre(),  c.TagComment()};
}

// True only when every one of the seven fields is empty. Tests use it to show that a failed or
// tagless read leaves nothing from an earlier file.
bool AllEmpty(const cAudioConverter& c) {
    const Tags t = TagsOf(c);
    return t.title.isEmpty() && t.artist.isEmpty() && t.album.isEmpty() && t.year.isEmpty() &&
           t.track.isEmpty() && t.genre.isEmpty() && t.comment.isEmpty();
}

// Runs a program to completion with no shell. A timeout after 60 s, a crash or a nonzero exit code
// counts as failure and logs the command with its stderr. Stdout is copied into out only on
// success, so out is left unchanged on failure.
bool Run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << args << p.readAllStandardError();
        return false;
    }
    if (out) *out = p.readAllStandardOutput();
    return true;
}

QStringList Sine(double seconds, int rate, int channels) {
    // "-v error" keeps ffmpeg quiet except for errors, and "-y" lets it overwrite an output file
    // that already exists. The input arguments follow, and the caller then adds the codec options
    // and the output path.
    return QStringList{"-v", "error", "-y"} + testsupport::sineInput(seconds, channels, 440, rate);
}

// ID3v1.1: 128 bytes at the end of the file, Latin-1 text, track in byte 126.
QByteArray Id3v1(const QByteArray& title, const QByteArray& artist, const QByteArray& album,
                 const QByteArray& year, const QByteArray& comment, int track, int genre) {
    // Cuts s to n bytes and pads it with NULs to exactly n. Every field therefore has a fixed
    // width, whatever the length of its text.
    auto field = [](QByteArray s, int n) {
        s.truncate(n);
        return s + QByteArray(n - s.size(), '\0');
    };
    // 3 + 30 + 30 + 30 + 4 + 28 + 1 + 1 + 1 = 128. The NUL at offset 125 marks the record as v1.1,
    // the track number sits at offset 126 and the genre index at 127. tags_data expects genre 17
    // to read back as "Rock".
    QByteArray t = "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) +
                   field(comment, 28) + '\0' + char(track) + char(genre);
    // A wrong field width would shift every later field, so the size is checked in debug builds.
    Q_ASSERT(t.size() == 128);
    return t;
}

// A Monkey's Audio file with a valid header and seek table but no real audio:
// enough to be examined (length, format) without being decoded.
QByteArray ApeFile(quint32 finalBlocks, quint16 channels, quint32 rate) {
    using testsupport::le16, testsupport::le32;
    // One frame with a four-byte seek table. audioLength zero bytes follow the headers so the file
    // is as long as its descriptor says.
    const quint32 totalFrames = 1, descriptorLength = 52, headerLength = 24, seekTableLength = 4;
    const quint32 audioLength = 4096;
    // The descriptor written below is 4 + 2 + 2 + 7×4 + 16 = 52 bytes, the header 24 and the seek
    // table 4. That gives 80, the offset where the zero-filled audio starts, and the seek table's
    // single entry points there.
    const quint32 firstFrame = 4 + 2 + 2 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 16 + headerLength + seekTableLength;
    QByteArray f = "MAC " + le16(3990) + le16(0) + le32(descriptorLength) + le32(headerLength) +
                   le32(seekTableLength) + le32(0) + le32(audioLength) + le32(0) + le32(0) +
                   QByteArray(16, '\0');
    // With a single frame, finalBlocks is the whole sample count. The callers pass 44100×2 + 22050
    // = 110250 samples at 44100 Hz, which is 2.5 s.
    f += le16(2000) + le16(0) + le32(73728) + le32(finalBlocks) + le32(totalFrames) + le16(16) +
         le16(channels) + le32(rate);
    f += le32(firstFrame);
    f += QByteArray(int(audioLength), '\0');
    return f;
}

using testsupport::fileBytes;

using testsupport::be16;
using testsupport::be32;

// Music's shape as a VBR encoder sees it: `quiet` seconds of silence, then
// pink noise for `loud` seconds and silence again for `after`, so that the
// bit rate of the first frames says nothing of the rest.
QStringList Varied(double quiet, double loud, double after) {
    // Every part adds one lavfi input and one filter label, and a zero-length part adds neither.
    // Varied(0, 60, 0) therefore gives a single input and "[0]aformat…[p0];[p0]concat=n=1…", while
    // Varied(20, 20, 20) gives three inputs joined by concat=n=3.
    QStringList args{"-v", "error", "-y"};
    QString graph;
    int n = 0;
    auto part = [&](double seconds, const QString& source) {
        if (seconds <= 0) return;
        args << "-f"
             << "lavfi"
             << "-i" << source.arg(seconds);
        // n++ runs inside the arg() call, so input index n and label pN are the same number for
        // each part, and n ends up as the count of parts.
        graph += QStringLiteral("[%1]aformat=channel_layouts=stereo[p%1];").arg(n++);
    };
    part(quiet, QStringLiteral("anullsrc=r=44100:cl=stereo:d=%1"));
    part(loud, QStringLiteral("anoisesrc=d=%1:c=pink:r=44100:a=0.3"));
    part(after, QStringLiteral("anullsrc=r=44100:cl=stereo:d=%1"));
    for (int i = 0; i < n; ++i)
        graph += QStringLiteral("[p%1]").arg(i);
    // Each part is first brought to stereo. concat needs every input to have the same layout, and
    // the noise source is given no layout of its own.
    return args << "-filter_complex" << graph + QStringLiteral("concat=n=%1:v=0:a=1").arg(n);
}

// The frame at the start of `frames` (no tag before it) made a VBRI header
// counting `count` frames in `bytes` bytes.
QByteArray WithVbri(QByteArray frames, quint32 count, quint32 bytes) {
    // The header built here is 4 + 2×3 + 4 + 4 + 2×4 = 26 bytes.
    const QByteArray vbri = "VBRI" + be16(1) + be16(0) + be16(75) + be32(bytes) + be32(count) + be16(0) +
                            be16(1) + be16(2) + be16(0);
    // replace() writes over 26 bytes at offset 36 rather than inserting them, so the file keeps
    // its length. Only the byte counts and frame counts differ from the real audio. The input must
    // have no ID3v2 tag in front, or the offset would land inside the tag.
    frames.replace(36, vbri.size(), vbri);
    return frames;
}

} // namespace

// Opens the files generated in initTestCase with cAudioConverter and compares what it reports
// against ffprobe, against the audio ffmpeg decodes, and against tags written by ffmpeg and
// mutagen. It also checks the ACM and WMA codec lists.
class tst_converter_probe : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Every test function gets a fresh environment object and drops it in cleanup. The temporary
    // files in m_dir are different: they are made once and shared by all tests.
    void init() { m_env = std::make_unique<testsupport::TestEnv>(false); }
    void cleanup() { m_env.reset(); }

    void probe_data();
    void probe();
    void tags_data();
    void tags();
    void badInput_data();
    void badInput();
    void mp3LengthsAreTheirFrames_data();
    void mp3LengthsAreTheirFrames();
    void bitRateIsTheAudios_data();
    void bitRateIsTheAudios();
    void tagsNeverCarryOver();
    void openReplacesAndCloseReopens();
    void readTagsOfAnotherFileThanTheOpenOne();
    void secondsToTime_data();
    void secondsToTime();
    void acmLists();
    void acmTablesOpenTheirEncoders();
    void wmaLists();

private:
    bool makeMp3LengthFiles();
    bool makeTagPlaceFiles();
    bool makeBitRateFiles();
    // Absolute path of a fixture inside the shared temporary directory. fx("") gives the directory
    // itself, which badInput uses as its "folder" row.
    QString fx(const QString& name) const { return m_dir.filePath(name); }
    bool ffmpeg(const QStringList& args) { return Run(m_ffmpeg, args); }
    bool mutagen(const QString& script, const QString& path) { return Run(m_python, {"-c", script, path}); }
    // Returns an empty hash when ffprobe fails, so callers see 0 for every value they look up.
    QHash<QString, QString> ffprobe(const QString& path);

    std::unique_ptr<testsupport::TestEnv> m_env;
    // Created when the test object is built and removed with it. Every fixture lives here, from
    // initTestCase to the end of the run.
    QTemporaryDir m_dir;
    // Filled in by initTestCase, which fails the whole run if any of them cannot be found.
    QString m_ffmpeg, m_ffprobe, m_python;
};

// The audio stream's rate and channels and the file's length, as ffprobe reports them.
QHash<QString, QString> tst_converter_probe::ffprobe(const QString& path) {
    // With "default=nw=1", ffprobe prints one key=value line per entry, with no section wrappers.
    QByteArray out;
    QHash<QString, QString> h;
    if (!Run(m_ffprobe,
             {"-v", "error", "-select_streams", "a:0", "-show_entries",
              "format=duration:stream=sample_rate,channels", "-of", "default=nw=1", path},
             &out))
        return h;
    for (const QByteArray& line : out.split('\n')) {
        const int eq = line.indexOf('=');
        // eq > 0 skips blank lines and lines without a key. A key that appears twice keeps its
        // last value, because insert replaces it.
        if (eq > 0) h.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)).trimmed());
    }
    return h;
}

// Builds every fixture up front. A failed QVERIFY here aborts the whole test run, so no test
// function ever runs with a file missing.
void tst_converter_probe::initTestCase() {
    m_ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    m_ffprobe = QStandardPaths::findExecutable("ffprobe");
    // The checkers are part of the test set-up (scripts/common.sh installs them):
    // without them the results would go unchecked, so their absence is a failure.
    QVERIFY2(!m_ffmpeg.isEmpty() && !m_ffprobe.isEmpty(), "ffmpeg and ffprobe (package ffmpeg) are needed");
    // The system interpreter carries the distribution's mutagen.
    for (const QString& py : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        // /usr/bin/python3 is tried before whatever python3 comes first in PATH. Only an
        // interpreter that can import mutagen is accepted.
        const QString exe = QStandardPaths::findExecutable(py);
        if (!exe.isEmpty() && Run(exe, {"-c", "import mutagen"})) {
            m_python = exe;
            break;
        }
    }
    QVERIFY2(!m_python.isEmpty(), "a python3 with mutagen (package python3-mutagen) is needed");
    QVERIFY(m_dir.isValid());

    // Three WAVs with different sample formats, rates and channel counts, checked against the
    // rate, channels and bits of probe_data.
    QVERIFY(ffmpeg(Sine(3.5, 22050, 2) << "-c:a"
                                       << "pcm_s16le" << fx("tone16.wav")));
    QVERIFY(ffmpeg(Sine(2.25, 8000, 1) << "-c:a"
                                       << "pcm_u8" << fx("tone8.wav")));
    QVERIFY(ffmpeg(Sine(1.5, 44100, 1) << "-c:a"
                                       << "pcm_s24le" << fx("tone24.wav")));
    // The title contains non-ASCII characters, to show the ID3v2.4 text is decoded as Unicode.
    // "3/9" checks that the track is returned as written, total included.
    QVERIFY(ffmpeg(Sine(7.3, 44100, 2) << "-c:a"
                                       << "libmp3lame"
                                       << "-b:a"
                                       << "128k"
                                       << "-metadata" << QStringLiteral("title=Grüße aus Köln") << "-metadata"
                                       << "artist=The Artist"
                                       << "-metadata"
                                       << "album=First Album"
                                       << "-metadata"
                                       << "date=2001"
                                       << "-metadata"
                                       << "track=3/9"
                                       << "-metadata"
                                       << "genre=Rock"
                                       << "-metadata"
                                       << "comment=hello there" << fx("id3v24.mp3")));
    // No VBR header: the length is estimated from the bit rate, as ffprobe does it.
    QVERIFY(ffmpeg(Sine(5.2, 44100, 2) << "-c:a"
                                       << "libmp3lame"
                                       << "-b:a"
                                       << "128k"
                                       << "-write_xing"
                                       << "0"
                                       << "-metadata"
                                       << "title=No Xing" << fx("cbr_noxing.mp3")));
    // LAME's VBR mode with no Xing header and no ID3v2 tag, at 32 kHz mono. probe takes the
    // reference length for this file from the decoded audio.
    QVERIFY(ffmpeg(Sine(4.1, 32000, 1) << "-c:a"
                                       << "libmp3lame"
                                       << "-q:a"
                                       << "2"
                                       << "-write_xing"
                                       << "0"
                                       << "-id3v2_version"
                                       << "0" << fx("vbr_noxing.mp3")));
    // ID3v1 only.
    QVERIFY(ffmpeg(Sine(2.0, 44100, 2) << "-c:a"
                                       << "libmp3lame"
                                       << "-b:a"
                                       << "96k"
                                       << "-id3v2_version"
                                       << "0"
                                       << "-write_id3v1"
                                       << "0" << fx("id3v1.mp3")));
    {
        // Without ID3v1 from ffmpeg, the appended record becomes the file's only tag. The \xe9
        // byte is the Latin-1 é that tags_data expects as "Café Song".
        QFile f(fx("id3v1.mp3"));
        QVERIFY(f.open(QIODevice::Append));
        f.write(Id3v1("Caf\xe9 Song", "V1 Artist", "V1 Album", "1987", "v1 comment", 7, 17));
    }
    // The Vorbis, ASF and APE fixtures each carry the same seven fields with distinct values, so
    // tags_data can tell which container's tag was read.
    QVERIFY(ffmpeg(Sine(6.4, 44100, 2) << "-c:a"
                                       << "libvorbis"
                                       << "-metadata"
                                       << "title=Ogg Title"
                                       << "-metadata"
                                       << "artist=Ogg Artist"
                                       << "-metadata"
                                       << "album=Ogg Album"
                                       << "-metadata"
                                       << "date=2003"
                                       << "-metadata"
                                       << "track=5"
                                       << "-metadata"
                                       << "genre=Ambient"
                                       << "-metadata"
                                       << "comment=ogg comment" << fx("tone.ogg")));
    QVERIFY(ffmpeg(Sine(4.8, 44100, 2) << "-c:a"
                                       << "wmav2"
                                       << "-b:a"
                                       << "128k"
                                       << "-metadata"
                                       << "title=Wma Title"
                                       << "-metadata"
                                       << "artist=Wma Artist"
                                       << "-metadata"
                                       << "album=Wma Album"
                                       << "-metadata"
                                       << "date=2004"
                                       << "-metadata"
                                       << "track=6"
                                       << "-metadata"
                                       << "genre=Jazz"
                                       << "-metadata"
                                       << "comment=wma comment" << fx("tone.wma")));
    {
        // ffmpeg cannot write Monkey's Audio; a header-only file serves for examining.
        QFile f(fx("tone.ape"));
        // 44100×2 + 22050 samples at 44100 Hz make a 2.5 s file that is never decoded.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ApeFile(44100 * 2 + 22050, 2, 44100));
    }
    {
        // ID3v2.3 written by another hand: numeric genre reference, track of total, year frame.
        QFile::copy(fx("id3v1.mp3"), fx("id3v23.mp3"));
        // The copy carries no ID3v1 record, and the save passes v1=0, so the ID3v2.3 tag is the
        // only one. TCON "(17)" has to come back as "Rock", the same name ID3v1 genre 17 gives.
        QVERIFY(
            mutagen("import sys\nfrom mutagen.id3 import ID3,TIT2,TPE1,TALB,TYER,TRCK,TCON,COMM\n"
                    "t=ID3()\nt.add(TIT2(encoding=1,text='Mutagen Title'))\nt.add(TPE1(encoding=1,text='M "
                    "Artist'))\nt.add(TALB(encoding=1,text='M Album'))\nt.add(TYER(encoding=1,text='1999'))\n"
                    "t.add(TRCK(encoding=1,text='4/12'))\nt.add(TCON(encoding=1,text='(17)'))\n"
                    "t.add(COMM(encoding=1,lang='eng',desc='',text='m comment'))\nt.save(sys.argv[1],v2_"
                    "version=3,v1=0)\n",
                    fx("id3v23.mp3")));
        // mutagen appends an APEv2 tag to the header-only APE file, which tags_data then reads
        // back.
        QVERIFY(mutagen("import sys\nfrom mutagen.apev2 import APEv2\nt=APEv2()\nt['Title']='Ape Title'\n"
                        "t['Artist']='Ape Artist'\nt['Album']='Ape Album'\nt['Year']='2005'\nt['Track']='8'\n"
                        "t['Genre']='Blues'\nt['Comment']='ape comment'\nt.save(sys.argv[1])\n",
                        fx("tone.ape")));
    }

    // Bad input.
    {
        // About 9 KB of repeated text with no audio signature anywhere.
        QFile t(fx("text.txt"));
        QVERIFY(t.open(QIODevice::WriteOnly));
        for (int i = 0; i < 200; ++i)
            t.write("This is a plain text file, not audio at all.\n");
        // Opened for writing and never written to, so the file stays zero bytes long. badInput
        // expects OpenNotMedia for it.
        QFile e(fx("empty.mp3"));
        QVERIFY(e.open(QIODevice::WriteOnly));
        QFile t2(fx("text.mp3"));
        QVERIFY(t2.open(QIODevice::WriteOnly));
        // Starts with the three ID3 letters but has no valid tag header behind them.
        t2.write("ID3 is not enough to make this a tag. Just words.\n");
    }
    {
        // An APE tag whose last item claims 50 MB in a tag of a hundred bytes:
        // the items before it are read, nothing of what follows it.
        using testsupport::le32;
        // An APEv2 item: value length, flags, NUL-terminated key, then the value. The length is
        // taken from the caller, so it can lie about the value that follows.
        auto item = [](const QByteArray& key, const QByteArray& value, quint32 claimed) {
            return le32(claimed) + le32(0) + key + '\0' + value;
        };
        // 50 << 20 = 52428800 bytes claimed for an 11-byte value. The items before it claim their
        // true lengths, 9 and 10.
        const QByteArray items = item("Title", "Ape Title", 9) + item("Artist", "Ape Artist", 10) +
                                 item("Comment", "ape comment", 50 << 20);
        // The tag size counts the items plus this 32-byte footer (8 + 4 + 4 + 4 + 4 + 8), followed
        // by the item count 3. The tag ends the file, so a reader finds it from the end.
        const QByteArray footer = "APETAGEX" + le32(2000) + le32(quint32(items.size() + 32)) + le32(3) +
                                  le32(0) + QByteArray(8, '\0');
        QVERIFY(testsupport::writeFileBytes(fx("item past its tag.ape"),
                                            ApeFile(44100 * 2 + 22050, 2, 44100) + items + footer));
    }
    QFile src(fx("id3v24.mp3"));
    QVERIFY(src.open(QIODevice::ReadOnly));
    // The damaged variants below all come from the tagged MP3, so they start with its ID3v2
    // header.
    const QByteArray mp3 = src.readAll();
    auto write = [&](const QString& name, const QByteArray& data) {
        QFile f(fx(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    // Forty bytes stop inside the ID3v2 tag, before any audio frame.
    write("cut_in_tag.mp3", mp3.left(40));
    // Keeps the tag and the VBR header but loses half the frames. probe measures this file against
    // the decoded audio, not against what its header claims.
    write("cut_half.mp3", mp3.left(mp3.size() / 2));
    QByteArray damaged = mp3;
    // Bytes 6 to 9 of an ID3v2 header are the tag size, seven bits per byte. 0x7f in all four
    // gives 2^28 − 1.
    damaged[6] = 0x7f; // the tag claims 256 MB
    damaged[7] = 0x7f;
    damaged[8] = 0x7f;
    damaged[9] = 0x7f;
    write("damaged_id3.mp3", damaged);
    QByteArray badFrame = mp3;
    // Offset 14 is the first frame's size, right after the 10-byte tag header and the 4-byte frame
    // ID. tagsNeverCarryOver checks that no invalid text comes out of it.
    badFrame[10 + 4] = char(0x7f); // the first frame's size runs past the tag
    write("damaged_frame.mp3", badFrame);
    // A copy of tone16.wav with a colon in its name, to check that the converter opens the path as
    // a plain file.
    QFile::copy(fx("tone16.wav"), fx("odd:name.wav"));
    // These builders return false on the first failed step rather than using QVERIFY, so the
    // verdict is given here in initTestCase.
    QVERIFY(makeMp3LengthFiles());
    QVERIFY(makeTagPlaceFiles());
    QVERIFY(makeBitRateFiles());
}

// MP3s with an APE tag where the writers put one (before an ID3v1 record, or
// after it as mutagen appends it) and beside the other tags, a WAV with an
// ID3v2 chunk after its samples, a FLAC with an ID3v2 tag in front of it.
bool tst_converter_probe::makeTagPlaceFiles() {
    // Two seconds of MP3 with no ID3 tags, the base for every tag-placement file below.
    const QString plain = fx("plain.mp3");
    if (!ffmpeg(Sine(2.0, 44100, 2) << "-c:a"
                                    << "libmp3lame"
                                    << "-b:a"
                                    << "128k"
                                    << "-id3v2_version"
                                    << "0"
                                    << "-write_id3v1"
                                    << "0" << plain))
        return false;
    // The album text holds a plain "?" where the APE tag holds a "★". When an APE tag is present,
    // the APE album is the one tags_data expects.
    const QByteArray v1 = Id3v1("V1 Title", "V1 Artist", "Album ? 7", "1999", "v1 comment", 3, 17);
    const QString ape =
        QStringLiteral("import sys\nfrom mutagen.apev2 import APEv2\nt=APEv2()\nt['Title']='Ape "
                       "Title'\nt['Artist']='Ape Artist'\n"
                       "t['Album']='Album ★ 7'\nt['Year']='2005'\nt['Track']='8'\nt['Genre']='Blues'\n"
                       "t['Comment']='ape comment'\nt.save(sys.argv[1])\n");
    const QString someApe =
        QStringLiteral("import sys\nfrom mutagen.apev2 import APEv2\nt=APEv2()\nt['Artist']='Ape Artist'\n"
                       "t['Album']='Ape Album'\nt['Genre']='Blues'\nt.save(sys.argv[1])\n");
    const QString titleOnly = QStringLiteral(
        "import sys\nfrom mutagen.id3 import ID3,TIT2\nt=ID3()\nt.add(TIT2(encoding=3,text='V2 Title'))\n"
        "t.save(sys.argv[1],v1=0)\n");
    const QByteArray audio = fileBytes(plain);
    // "ape v1.mp3" gets the APE tag first and the ID3v1 record after it. "v1 ape.mp3" gets the
    // record first, then mutagen adds the APE tag. "v2 ape v1.mp3" gets a title-only ID3v2 tag,
    // then an APE tag with artist, album and genre, and ID3v1 is appended last in the next step.
    bool ok = QFile::copy(plain, fx("ape.mp3")) && mutagen(ape, fx("ape.mp3")) &&
              testsupport::writeFileBytes(fx("ape v1.mp3"), fileBytes(fx("ape.mp3")) + v1) &&
              testsupport::writeFileBytes(fx("v1 ape.mp3"), audio + v1) && mutagen(ape, fx("v1 ape.mp3")) &&
              QFile::copy(plain, fx("v2 ape v1.mp3")) && mutagen(titleOnly, fx("v2 ape v1.mp3")) &&
              mutagen(someApe, fx("v2 ape v1.mp3"));
    // Appending by hand after mutagen has run puts ID3v1 last. In that file, tags_data takes the
    // title from ID3v2, artist, album and genre from APE, and year, track and comment from ID3v1.
    ok = ok && testsupport::writeFileBytes(fx("v2 ape v1.mp3"), fileBytes(fx("v2 ape v1.mp3")) + v1);
    // ffmpeg writes the INFO list before the samples, mutagen the ID3v2 chunk after them.
    ok = ok &&
         ffmpeg(Sine(2.0, 44100, 2) << "-c:a"
                                    << "pcm_s16le"
                                    << "-metadata"
                                    << "title=Info Title"
                                    << "-metadata"
                                    << "artist=Info Artist" << fx("id3 chunk.wav")) &&
         mutagen("import sys\nfrom mutagen.wave import WAVE\nfrom mutagen.id3 import "
                 "TIT2,TALB,TDRC,TRCK,TCON,COMM\n"
                 "w=WAVE(sys.argv[1])\nw.add_tags()\nw.tags.add(TIT2(encoding=3,text='Wav Title'))\n"
                 "w.tags.add(TALB(encoding=3,text='Wav Album'))\nw.tags.add(TDRC(encoding=3,text='2011'))\n"
                 "w.tags.add(TRCK(encoding=3,text='2'))\nw.tags.add(TCON(encoding=3,text='Folk'))\n"
                 "w.tags.add(COMM(encoding=3,lang='eng',desc='',text='wav comment'))\nw.save()\n",
                 fx("id3 chunk.wav"));
    if (ok) {
        // Some writers name the chunk in capitals.
        QByteArray upper = fileBytes(fx("id3 chunk.wav"));
        // The chunk mutagen appends is found from the end, because the ID3 chunk comes after the
        // samples. at > 0 rejects a file in which it was not found. The four-byte replacement
        // keeps every chunk size valid.
        const qsizetype at = upper.lastIndexOf("id3 ");
        ok = at > 0 && testsupport::writeFileBytes(fx("ID3 chunk.wav"), upper.replace(at, 4, "ID3 "));
    }
    // mutagen saves an ID3v2 tag into an empty file, and the FLAC bytes are then appended after
    // it. The resulting file starts with ID3v2, and its own Vorbis comments hold only title and
    // artist.
    ok = ok &&
         ffmpeg(Sine(2.0, 44100, 2) << "-c:a"
                                    << "flac"
                                    << "-metadata"
                                    << "title=Flac Title"
                                    << "-metadata"
                                    << "artist=Flac Artist" << fx("plain.flac")) &&
         testsupport::writeFileBytes(fx("id3 in front.flac"), QByteArray()) &&
         mutagen("import sys\nfrom mutagen.id3 import ID3,TIT2,TPE1,TALB\nt=ID3()\n"
                 "t.add(TIT2(encoding=3,text='Id3 Title'))\nt.add(TPE1(encoding=3,text='Id3 Artist'))\n"
                 "t.add(TALB(encoding=3,text='Id3 Album'))\nt.save(sys.argv[1])\n",
                 fx("id3 in front.flac")) &&
         testsupport::writeFileBytes(fx("id3 in front.flac"),
                                     fileBytes(fx("id3 in front.flac")) + fileBytes(fx("plain.flac")));
    // Any failed step short-circuits every later step, so a false result means at least one
    // fixture is missing.
    return ok;
}

// Files whose bit rate is that of their audio alone: a CBR MP3 whose Info
// header sits in a frame of a higher rate, FLACs with a large picture (and
// the same audio without it), an Opus file, which states no rate.
bool tst_converter_probe::makeBitRateFiles() {
    // The picture holds 256 × 12000 = 3072000 bytes, large enough to outweigh half a second of
    // FLAC audio many times over.
    const QString picture = QStringLiteral(
        "import sys\nfrom mutagen.flac import FLAC, Picture\nf=FLAC(sys.argv[1])\np=Picture()\np.type=3\n"
        "p.mime='image/jpeg'\np.data=bytes(range(256))*12000\nf.add_picture(p)\nf.save()\n");
    // Each FLAC is copied before the picture is added, so the pair differs only in the picture.
    // Both must report the same audio rate.
    return ffmpeg(Sine(20.0, 44100, 2) << "-c:a"
                                       << "libmp3lame"
                                       << "-b:a"
                                       << "32k" << fx("cbr 32.mp3")) &&
           ffmpeg(Sine(0.5, 44100, 2) << "-c:a"
                                      << "flac" << fx("short.flac")) &&
           QFile::copy(fx("short.flac"), fx("short picture.flac")) &&
           mutagen(picture, fx("short picture.flac")) &&
           ffmpeg(Sine(20.0, 44100, 2) << "-c:a"
                                       << "flac" << fx("long.flac")) &&
           QFile::copy(fx("long.flac"), fx("long picture.flac")) &&
           mutagen(picture, fx("long picture.flac")) &&
           ffmpeg(Sine(20.0, 48000, 2) << "-c:a"
                                       << "libopus"
                                       << "-b:a"
                                       << "96k" << fx("rate.opus"));
}

// MP3s of every shape whose length is not the one its first frame or VBR
// header states: VBR files without a header, files joined end to end that
// keep the first one's header, headers counting less than their file holds;
// and, beside them, files whose length is right as stated.
bool tst_converter_probe::makeMp3LengthFiles() {
    // Turns off both the Xing/Info frame and the ID3v2 tag, so the file begins directly with audio
    // frames.
    const QStringList noHeader{"-write_xing", "0", "-id3v2_version", "0"};
    auto lame = [](const QStringList& more) { return QStringList{"-c:a", "libmp3lame"} + more; };
    // Each file is 60 s of encoded audio (30 s for the "len a" and "len b" files). The variants
    // differ in quality, channels, sample rate and whether a header was written.
    bool ok =
        ffmpeg(Varied(0, 60, 0) + lame({"-q:a", "2", "-write_xing", "0"}) << fx("len vbr q2.mp3")) &&
        ffmpeg(Varied(0, 60, 0) + lame({"-q:a", "6", "-ac", "1", "-write_xing", "0"})
               << fx("len vbr mono.mp3")) &&
        ffmpeg(Varied(0, 60, 0) + lame({"-q:a", "2", "-ar", "24000", "-write_xing", "0"})
               << fx("len vbr 24k.mp3")) &&
        ffmpeg(Varied(0, 60, 0) + lame({"-q:a", "6", "-ar", "11025"}) + noHeader << fx("len vbr 11k.mp3")) &&
        ffmpeg(Varied(20, 20, 20) + lame({"-q:a", "2"}) + noHeader << fx("len vbr quiet ends.mp3")) &&
        ffmpeg(Varied(0, 60, 0) + lame({"-q:a", "2"}) << fx("len vbr xing.mp3")) &&
        ffmpeg(Varied(0, 60, 0) + lame({"-b:a", "128k"}) + noHeader << fx("len cbr raw.mp3")) &&
        ffmpeg(Varied(0, 30, 0) + lame({"-q:a", "4", "-ar", "22050"}) << fx("len a.mp3")) &&
        ffmpeg(Varied(0, 30, 0) + lame({"-q:a", "4", "-ar", "22050"}) + noHeader << fx("len b raw.mp3")) &&
        ffmpeg(Varied(0, 30, 0) + lame({"-q:a", "4", "-ar", "22050"}) << fx("len b.mp3"));
    // The byte edits below need every encoded file to exist.
    if (!ok) return false;
    const QByteArray a = fileBytes(fx("len a.mp3"));
    const QByteArray vbr = fileBytes(fx("len vbr q2.mp3"));
    const QByteArray xing = fileBytes(fx("len vbr xing.mp3"));
    const QByteArray cbr = fileBytes(fx("len cbr raw.mp3"));
    // 128 kbit/s at 44.1 kHz: 417 or 418 bytes a frame, 38.28 frames a second.
    const quint32 tenSeconds = 383;
    const QByteArray junk = [] {
        // 2 << 20 = 2097152 bytes. A fixed-seed linear congruential generator fills them, and the
        // top byte of each state becomes one byte of junk, so the content is the same on every
        // run.
        QByteArray b(2 << 20, '\0');
        quint32 x = 12345;
        for (char& c : b)
            c = char((x = x * 1103515245u + 12345u) >> 24);
        return b;
    }();
    // A Lyrics3 v2 block between the frames and ID3v1. The six-digit size "000021" counts the 21
    // bytes before it, "LYRICSBEGIN" plus "IND0000210".
    const QByteArray lyrics = "LYRICSBEGININD0000210" + QByteArray("000021") + "LYRICS200";
    // "len a.mp3" keeps the Xing header of its own 30 s, followed by 30 s more frames. The "short
    // bytes" VBRI counts 383 frames in 160094 bytes, and the "short count" VBRI counts 383 frames
    // over the whole file. The cut file keeps two thirds of its bytes plus 7, so it ends partway
    // through a frame.
    return testsupport::writeFileBytes(fx("len joined.mp3"), a + fileBytes(fx("len b raw.mp3"))) &&
           testsupport::writeFileBytes(fx("len joined tagged.mp3"), a + fileBytes(fx("len b.mp3"))) &&
           testsupport::writeFileBytes(fx("len vbri short bytes.mp3"),
                                       WithVbri(cbr, tenSeconds, tenSeconds * 418)) &&
           testsupport::writeFileBytes(fx("len vbri short count.mp3"),
                                       WithVbri(cbr, tenSeconds, quint32(cbr.size()))) &&
           testsupport::writeFileBytes(fx("len vbr cut.mp3"), vbr.left(vbr.size() * 2 / 3 + 7)) &&
           testsupport::writeFileBytes(fx("len xing junk.mp3"), xing + junk) &&
           testsupport::writeFileBytes(fx("len vbr tags.mp3"),
                                       fileBytes(fx("len vbr 11k.mp3")) + lyrics +
                                           Id3v1("Title", "Artist", "Album", "2001", "", 1, 0));
}

void tst_converter_probe::mp3LengthsAreTheirFrames_data() {
    QTest::addColumn<QString>("file");
    // 0 marks a file whose true length is unknown in advance (the file cut short), and only the
    // converter's agreement with the decoded length is checked.
    QTest::addColumn<double>("seconds"); // what was encoded, give or take the encoder's padding
    QTest::newRow("VBR q2, no VBR header") << "len vbr q2.mp3" << 60.0;
    QTest::newRow("VBR q6 mono, no VBR header") << "len vbr mono.mp3" << 60.0;
    QTest::newRow("VBR q2 MPEG-2 24 kHz, no VBR header") << "len vbr 24k.mp3" << 60.0;
    QTest::newRow("VBR q6 MPEG-2.5 11 kHz, no tags") << "len vbr 11k.mp3" << 60.0;
    QTest::newRow("VBR of one bit rate at both ends") << "len vbr quiet ends.mp3" << 60.0;
    QTest::newRow("VBR without header, cut short") << "len vbr cut.mp3" << 0.0;
    QTest::newRow("VBR without header, Lyrics3 and ID3v1") << "len vbr tags.mp3" << 60.0;
    QTest::newRow("Xing 30 s joined to 30 s of frames") << "len joined.mp3" << 60.0;
    QTest::newRow("Xing 30 s joined to a tagged 30 s file") << "len joined tagged.mp3" << 60.0;
    QTest::newRow("VBRI counting 10 s in its bytes, 60 s of frames") << "len vbri short bytes.mp3" << 60.0;
    QTest::newRow("VBRI counting 10 s of frames in 60 s of bytes") << "len vbri short count.mp3" << 60.0;
    // Right as stated.
    QTest::newRow("VBR with Xing header") << "len vbr xing.mp3" << 60.0;
    QTest::newRow("CBR without header") << "len cbr raw.mp3" << 60.0;
    QTest::newRow("Xing file, 2 MB of junk after") << "len xing junk.mp3" << 60.0;
}

// The length shown is what the frames hold (ffmpeg decoding every one of
// them, each at its rate), within 0.1 s, whatever a header or the first
// frames' bit rate state.
void tst_converter_probe::mp3LengthsAreTheirFrames() {
    // The first check confirms that the fixture really holds what was encoded, within 0.2 s. The
    // converter is then held to 0.1 s of the decoded length, not of the nominal one.
    QFETCH(QString, file);
    QFETCH(double, seconds);
    const double decoded = double(testsupport::decodedFrames(fx(file))) / 44100.0;
    if (seconds > 0) QVERIFY2(qAbs(decoded - seconds) < 0.2, qPrintable(QString::number(decoded)));
    cAudioConverter c;
    QCOMPARE(c.OpenSource(fx(file)), qint32(cAudioConverter::OpenOk));
    // Duration() is in milliseconds.
    const double shown = c.Duration() / 1000.0;
    QVERIFY2(qAbs(shown - decoded) <= 0.1,
             qPrintable(QStringLiteral("%1 s, decoded %2 s").arg(shown).arg(decoded)));
}

void tst_converter_probe::bitRateIsTheAudios_data() {
    QTest::addColumn<QString>("file");
    // 0 means that no exact rate exists, and the expected rate is instead worked out from the
    // packet bytes over the decoded length.
    QTest::addColumn<int>("kbps"); // the encoder's own, where it is exact
    QTest::newRow("32 kbit/s CBR MP3 with an Info header") << "cbr 32.mp3" << 32;
    QTest::newRow("FLAC of 0.5 s with a 3 MB picture") << "short picture.flac" << 0;
    QTest::newRow("FLAC of 0.5 s") << "short.flac" << 0;
    QTest::newRow("FLAC of 20 s with a 3 MB picture") << "long picture.flac" << 0;
    QTest::newRow("Opus") << "rate.opus" << 0;
    QTest::newRow("WMA at 128 kbit/s") << "tone.wma" << 128;
}

// The bit rate shown (Item Properties' "Bitrate") is the audio's: its bytes,
// without tags, pictures and headers, over its length; here the audio
// packets ffprobe finds over the length ffmpeg decodes.
void tst_converter_probe::bitRateIsTheAudios() {
    // A file whose encoder rate is exact (CBR MP3, WMA) must report that rate exactly. Other files
    // take the measured path below.
    QFETCH(QString, file);
    QFETCH(int, kbps);
    cAudioConverter c;
    QCOMPARE(c.OpenSource(fx(file)), qint32(cAudioConverter::OpenOk));
    if (kbps > 0) {
        QCOMPARE(c.BitRate(), kbps);
        return;
    }
    QByteArray out;
    QVERIFY(Run(
        m_ffprobe,
        {"-v", "error", "-select_streams", "a:0", "-show_entries", "packet=size", "-of", "csv=p=0", fx(file)},
        &out));
    qint64 bytes = 0;
    // csv=p=0 prints one packet size per line. The empty last line adds 0.
    for (const QByteArray& line : out.split('\n'))
        bytes += line.trimmed().toLongLong();
    const double seconds = double(testsupport::decodedFrames(fx(file))) / 44100.0;
    QVERIFY(bytes > 0 && seconds > 0);
    // Kilobits per second. For example, 240000 bytes over 20 s give 240000 × 8 / 20 / 1000 = 96
    // kbit/s, with an allowed error of max(1, 96/50) = 1.92.
    const double expected = double(bytes) * 8 / seconds / 1000;
    QVERIFY2(std::abs(c.BitRate() - expected) <= std::max(1.0, expected / 50),
             qPrintable(QStringLiteral("%1 kbit/s, the audio %2").arg(c.BitRate()).arg(expected)));
}

// Expected rate, channels and bits per sample for each fixture. Every MP3, Ogg, WMA and APE row
// expects 16 bits.
void tst_converter_probe::probe_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::newRow("wav 16-bit") << "tone16.wav" << 22050 << 2 << 16;
    QTest::newRow("wav 8-bit") << "tone8.wav" << 8000 << 1 << 8;
    QTest::newRow("wav 24-bit") << "tone24.wav" << 44100 << 1 << 24;
    QTest::newRow("mp3 with VBR header") << "id3v24.mp3" << 44100 << 2 << 16;
    QTest::newRow("mp3 CBR, no VBR header") << "cbr_noxing.mp3" << 44100 << 2 << 16;
    QTest::newRow("mp3 VBR, no VBR header") << "vbr_noxing.mp3" << 32000 << 1 << 16;
    QTest::newRow("mp3 ID3v1") << "id3v1.mp3" << 44100 << 2 << 16;
    QTest::newRow("mp3 cut in half") << "cut_half.mp3" << 44100 << 2 << 16;
    QTest::newRow("ogg") << "tone.ogg" << 44100 << 2 << 16;
    QTest::newRow("wma") << "tone.wma" << 44100 << 2 << 16;
    QTest::newRow("ape") << "tone.ape" << 44100 << 2 << 16;
    QTest::newRow("colon in name") << "odd:name.wav" << 22050 << 2 << 16;
}

// Format first, then the length against the reference. Closing must reset duration and rate to 0.
void tst_converter_probe::probe() {
    QFETCH(QString, file);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bits);
    const QString path = fx(file);
    cAudioConverter c;
    QCOMPARE(c.OpenSource(path), qint32(cAudioConverter::OpenOk));
    QCOMPARE(c.SampleRate(), rate);
    QCOMPARE(int(c.Channels()), channels);
    QCOMPARE(c.BitsPerSample(), bits);

    // ffprobe is the reference for the length (the list shows whole seconds),
    // except for the file cut short, whose VBR header it believes, and the
    // VBR file without one, whose length it guesses from the bit rate: there
    // the audio ffmpeg decodes from it is.
    QString probePath = path;
    // The "file:" prefix makes ffprobe take the whole string as a local path, colon included.
    if (file.contains(':')) probePath = "file:" + path;
    const QHash<QString, QString> st = ffprobe(probePath);
    const double expected = file == QLatin1String("cut_half.mp3") || file == QLatin1String("vbr_noxing.mp3")
                                ? double(testsupport::decodedFrames(path)) / 44100.0
                                : st.value("duration").toDouble();
    QVERIFY2(expected > 0, qPrintable(file));
    const qint32 ms = c.Duration();
    // Held to 1 ms. The length is compared in milliseconds, not in the whole seconds the list
    // shows.
    QVERIFY2(
        qAbs(ms - expected * 1000.0) <= 1.0,
        qPrintable(QStringLiteral("%1: %2 ms, ffprobe %3 s").arg(file).arg(ms).arg(expected, 0, 'f', 6)));
    // The rate and channel count are compared with ffprobe too, not only with the table above.
    QCOMPARE(c.SampleRate(), st.value("sample_rate").toInt());
    QCOMPARE(int(c.Channels()), st.value("channels").toInt());
    c.CloseSource();
    QCOMPARE(c.Duration(), 0);
    QCOMPARE(c.SampleRate(), 0);
}

// Expected tags as seven strings, in the order TagsOf returns them. An empty string means the
// field is absent.
void tst_converter_probe::tags_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected"); // title, artist, album, year, track, genre, comment
    QTest::newRow("ID3v2.4") << "id3v24.mp3" << QStringList{QStringLiteral("Grüße aus Köln"),
                                                            "The Artist",
                                                            "First Album",
                                                            "2001",
                                                            "3/9",
                                                            "Rock",
                                                            "hello there"};
    QTest::newRow("ID3v2.3 by mutagen")
        << "id3v23.mp3"
        << QStringList{"Mutagen Title", "M Artist", "M Album", "1999", "4/12", "Rock", "m comment"};
    QTest::newRow("ID3v1 only")
        << "id3v1.mp3"
        << QStringList{
               QStringLiteral("Café Song"), "V1 Artist", "V1 Album", "1987", "7", "Rock", "v1 comment"};
    QTest::newRow("Vorbis comments") << "tone.ogg"
                                     << QStringList{"Ogg Title", "Ogg Artist", "Ogg Album",  "2003",
                                                    "5",         "Ambient",    "ogg comment"};
    QTest::newRow("ASF") << "tone.wma" << QStringList{"Wma Title", "Wma Artist", "Wma Album",  "2004",
                                                      "6",         "Jazz",       "wma comment"};
    QTest::newRow("APE") << "tone.ape" << QStringList{"Ape Title", "Ape Artist", "Ape Album",  "2005",
                                                      "8",         "Blues",      "ape comment"};
    // A WAV with no INFO list and no ID3 chunk: every field must come back empty.
    QTest::newRow("no tags") << "tone16.wav" << QStringList{"", "", "", "", "", "", ""};
    // Each field from the first tag that holds it: ID3v2, APE, ID3v1.
    const QStringList apeTags{"Ape Title", "Ape Artist", QStringLiteral("Album ★ 7"), "2005", "8",
                              "Blues",     "ape comment"};
    QTest::newRow("MP3 with an APE tag alone") << "ape.mp3" << apeTags;
    QTest::newRow("MP3 with an APE tag before ID3v1") << "ape v1.mp3" << apeTags;
    QTest::newRow("MP3 with an APE tag after ID3v1") << "v1 ape.mp3" << apeTags;
    QTest::newRow("MP3 with ID3v2, APE and ID3v1, each holding some")
        << "v2 ape v1.mp3"
        << QStringList{"V2 Title", "Ape Artist", "Ape Album", "1999", "3", "Blues", "v1 comment"};
    // Title, album, year, track, genre and comment come from the ID3 chunk. Artist falls back to
    // the INFO list, since mutagen wrote none there.
    QTest::newRow("WAV with an ID3v2 chunk after its samples, over its INFO list")
        << "id3 chunk.wav"
        << QStringList{"Wav Title", "Info Artist", "Wav Album", "2011", "2", "Folk", "wav comment"};
    // The two items that claim their true length are read. The item claiming 50 MB and every later
    // field stay empty.
    QTest::newRow("APE tag whose last item claims past its end")
        << "item past its tag.ape" << QStringList{"Ape Title", "Ape Artist", "", "", "", "", ""};
    QTest::newRow("WAV with an \"ID3 \" chunk")
        << "ID3 chunk.wav"
        << QStringList{"Wav Title", "Info Artist", "Wav Album", "2011", "2", "Folk", "wav comment"};
    // The title and artist are the FLAC's own. Album stays empty even though the ID3v2 tag in
    // front has one, so that tag is not read.
    QTest::newRow("FLAC with an ID3v2 tag in front: its own comments")
        << "id3 in front.flac" << QStringList{"Flac Title", "Flac Artist", "", "", "", "", ""};
}

void tst_converter_probe::tags() {
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    cAudioConverter c;
    // As the list reader does it: open, read the tags of the open file, close.
    QCOMPARE(c.OpenSource(fx(file)), 0);
    QVERIFY(c.ReadTags(fx(file)));
    const Tags t = TagsOf(c);
    const QStringList got{t.title, t.artist, t.album, t.year, t.track, t.genre, t.comment};
    QCOMPARE(got, expected);
    c.CloseSource();
    // And without an open file, as the Add Files window may.
    cAudioConverter d;
    // A new converter that was never opened must read the same tags, so ReadTags cannot depend on
    // OpenSource.
    QVERIFY(d.ReadTags(fx(file)));
    const Tags u = TagsOf(d);
    QCOMPARE((QStringList{u.title, u.artist, u.album, u.year, u.track, u.genre, u.comment}), expected);
}

void tst_converter_probe::badInput_data() {
    QTest::addColumn<QString>("file");
    // A code such as OpenNoFile must be matched exactly. Any other failure is only required to be
    // nonzero.
    QTest::addColumn<int>("result"); // -1: any failure
    // What the examination found, as examination() says it (Ok: any failure).
    QTest::addColumn<Examination>("examined");
    QTest::newRow("missing") << "no such file.mp3" << int(cAudioConverter::OpenNoFile) << Examination::NoFile;
    // fx("") is the temporary directory, a path that exists but is not a file, and the expected
    // result is OpenNoFile.
    QTest::newRow("folder") << "" << int(cAudioConverter::OpenNoFile) << Examination::NoFile;
    QTest::newRow("text file") << "text.txt" << -1 << Examination::Ok;
    QTest::newRow("text named mp3") << "text.mp3" << -1 << Examination::Ok;
    QTest::newRow("empty file") << "empty.mp3" << int(cAudioConverter::OpenNotMedia) << Examination::NotMedia;
    QTest::newRow("cut inside the ID3v2 tag") << "cut_in_tag.mp3" << -1 << Examination::Ok;
    QTest::newRow("ID3v2 size past the end") << "damaged_id3.mp3" << -1 << Examination::Ok;
}

// Whatever the failure, the format fields must be zero and the tags empty afterwards. Only after
// Close does examination go back to NoFile.
void tst_converter_probe::badInput() {
    QFETCH(QString, file);
    QFETCH(int, result);
    QFETCH(Examination, examined);
    cAudioConverter c;
    const qint32 rc = c.OpenSource(fx(file));
    if (result >= 0) {
        QCOMPARE(rc, result);
        QCOMPARE(c.examination(), examined);
    } else {
        QVERIFY2(rc != 0, qPrintable(QString::number(rc)));
        QVERIFY(c.examination() != Examination::Ok);
    }
    QCOMPARE(c.Duration(), 0);
    QCOMPARE(c.SampleRate(), 0);
    QCOMPARE(c.Channels(), qint16(0));
    QCOMPARE(c.BitsPerSample(), 0);
    // The return value is ignored: only the empty fields matter here, whether the read failed or
    // found nothing.
    c.ReadTags(fx(file));
    QVERIFY(AllEmpty(c));
    c.CloseSource();
    c.Close();
    QCOMPARE(c.examination(), Examination::NoFile);
}

// Alternates good reads with failed and tagless ones. A failed read or a tagless file must clear
// every field the previous read set.
void tst_converter_probe::tagsNeverCarryOver() {
    cAudioConverter c;
    QVERIFY(c.ReadTags(fx("id3v24.mp3")));
    QCOMPARE(c.TagArtist(), QStringLiteral("The Artist"));
    // A failed read leaves no tag of the previous file behind...
    QVERIFY(!c.ReadTags(fx("text.txt")));
    QVERIFY(AllEmpty(c));
    QVERIFY(c.ReadTags(fx("tone.ogg")));
    QVERIFY(!c.ReadTags(fx("no such file.mp3")));
    QVERIFY(AllEmpty(c));
    // ...and neither does a readable file without tags.
    QVERIFY(c.ReadTags(fx("id3v1.mp3")));
    QVERIFY(c.ReadTags(fx("tone8.wav")));
    QVERIFY(AllEmpty(c));
    // A damaged tag frame gives no garbage: whatever is read is valid text.
    c.ReadTags(fx("damaged_frame.mp3"));
    for (const QString& s : {c.TagTitle(), c.TagArtist(), c.TagAlbum(), c.TagComment()})
        QVERIFY(!s.contains(QChar::ReplacementCharacter));
}

// A failed open must clear the format of the file opened before it, and repeated open, close and
// reopen cycles must keep working.
void tst_converter_probe::openReplacesAndCloseReopens() {
    cAudioConverter c;
    QCOMPARE(c.OpenSource(fx("tone16.wav")), 0);
    QCOMPARE(c.SampleRate(), 22050);
    // The next open replaces the file, without CloseSource (as Add Files does).
    QCOMPARE(c.OpenSource(fx("tone8.wav")), 0);
    QCOMPARE(c.SampleRate(), 8000);
    // 2.25 s of audio at 8000 Hz gives 2250 ms.
    QCOMPARE(c.Duration(), 2250);
    // A failed open leaves nothing of the previous file.
    QVERIFY(c.OpenSource(fx("text.txt")) != 0);
    QCOMPARE(c.Duration(), 0);
    // Close after every row, and open again (as Item Properties does).
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(c.OpenSource(fx("tone.ogg")), 0);
        QCOMPARE(int(c.Channels()), 2);
        c.CloseSource();
        c.Close();
    }
}

// Reading another file's tags must leave the open file's format alone, and reading the open file
// again must bring its own tags back.
void tst_converter_probe::readTagsOfAnotherFileThanTheOpenOne() {
    cAudioConverter c;
    QCOMPARE(c.OpenSource(fx("tone.wma")), 0);
    QVERIFY(c.ReadTags(fx("tone.ogg")));
    QCOMPARE(c.TagTitle(), QStringLiteral("Ogg Title"));
    QCOMPARE(c.SampleRate(), 44100); // still the open file
    QVERIFY(c.ReadTags(fx("tone.wma")));
    QCOMPARE(c.TagTitle(), QStringLiteral("Wma Title"));
}

void tst_converter_probe::secondsToTime_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00:00:00";
    QTest::newRow("59") << 59 << "00:00:59";
    QTest::newRow("93") << 93 << "00:01:33";
    QTest::newRow("hour") << 3600 << "01:00:00";
    // 86399 is the largest value checked, one second short of a day.
    QTest::newRow("last second of a day") << 86399 << "23:59:59";
}

void tst_converter_probe::secondsToTime() {
    QFETCH(int, seconds);
    QFETCH(QString, text);
    // The result is a QTime, so only values below 86400 can be represented.
    const QTime t = cAudioConverter::SecondsToTime(seconds);
    QVERIFY(t.isValid());
    QCOMPARE(t.toString("HH:mm:ss"), text);
}

// The enumerations report through signals, and each name arrives as the first signal argument.
// names() collects those names and clears the spy, so every check sees only the last call's
// output.
void tst_converter_probe::acmLists() {
    cAudioConverter c;
    QSignalSpy tags(&c, &cAudioConverter::ACMTagItem);
    QSignalSpy formats(&c, &cAudioConverter::ACMFormatItem);
    auto names = [](QSignalSpy& spy) {
        QStringList l;
        for (const auto& args : spy)
            l << args.at(0).toString();
        spy.clear();
        return l;
    };

    // Every tag, raised before the call returns, in a fixed order.
    c.EnumACMTags(1, 44100, 2, 16, 0);
    const QStringList all = names(tags);
    QVERIFY(all.contains("PCM"));
    QVERIFY(all.contains("IMA ADPCM"));
    QVERIFY(all.contains("MS ADPCM"));
    QVERIFY(all.contains("CCITT A-Law"));
    QVERIFY(all.contains("CCITT u-Law"));
    c.EnumACMTags(1, 8000, 1, 8, 0);
    QCOMPARE(names(tags), all);

    // Only what a 44.1 kHz stereo source converts to: GSM takes 8 kHz mono only.
    c.EnumACMTags(1, 44100, 2, 16, cAudioConverter::ACM_FORMATENUMF_CONVERT);
    QStringList convertible = names(tags);
    QVERIFY(convertible.contains("PCM"));
    QVERIFY(!convertible.contains("GSM 6.10"));
    c.EnumACMTags(1, 8000, 1, 16, cAudioConverter::ACM_FORMATENUMF_CONVERT);
    QCOMPARE(names(tags), all);
    // Nothing converts from an unknown source or a non-PCM tag.
    c.EnumACMTags(1, 0, 0, 0, cAudioConverter::ACM_FORMATENUMF_CONVERT);
    c.EnumACMTags(2, 44100, 2, 16, 0);
    QCOMPARE(tags.count(), 0);

    c.EnumACMFormats("PCM");
    const QStringList pcm = names(formats);
    QVERIFY(pcm.contains("44100 Hz, 16 Bit, Stereo"));
    QVERIFY(pcm.contains("8000 Hz, 8 Bit, Mono"));
    // Every format name leads back to its format.
    for (const QString& tag : all) {
        c.EnumACMFormats(tag);
        const QStringList fs = names(formats);
        QVERIFY2(!fs.isEmpty(), qPrintable(tag));
        for (const QString& f : fs)
            QVERIFY2(audio::codecs::FindAcmFormat(tag, f, nullptr, nullptr), qPrintable(f));
    }
    // An unknown tag and an empty tag emit nothing. The spy was cleared by the last names() call,
    // so the count covers only these two calls.
    c.EnumACMFormats("No such codec");
    c.EnumACMFormats("");
    QCOMPARE(formats.count(), 0);
}

// Each offered format must be one the encoder accepts, or a conversion chosen
// in the settings would fail only when it runs.
void tst_converter_probe::acmTablesOpenTheirEncoders() {
    // Tries to open an encoder with the given rate, channel count and bit rate, using the codec's
    // first listed sample format, or S16 when it lists none. An encoder absent from the linked
    // libavcodec counts as failure. The context is freed whether or not the open worked.
    auto opens = [](const QString& encoder, int rate, int channels, qint64 bitRate) {
        const AVCodec* codec = avcodec_find_encoder_by_name(encoder.toLatin1().constData());
        if (!codec) return false;
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        ctx->sample_rate = rate;
        av_channel_layout_default(&ctx->ch_layout, channels);
        ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        ctx->bit_rate = bitRate;
        const bool ok = avcodec_open2(ctx, codec, nullptr) >= 0;
        avcodec_free_context(&ctx);
        return ok;
    };
    // ACM formats give no bit rate, so 0 is passed and the encoder picks its default.
    for (const auto& tag : audio::codecs::AcmTags())
        for (const auto& f : tag.formats)
            QVERIFY2(opens(tag.encoder, f.sampleRate, f.channels, 0),
                     qPrintable(tag.name + ": " + audio::codecs::AcmFormatName(tag, f)));
    for (const auto& codec : audio::codecs::WmaCodecs())
        for (const auto& f : codec.formats)
            QVERIFY2(opens(codec.encoder, f.sampleRate, f.channels, f.bitRate),
                     qPrintable(codec.name + ": " + audio::codecs::WmaFormatName(f)));
}

// Two WMA codecs, version 2 first. The first format of codec 0 is the 128 kbit/s 44.1 kHz stereo
// entry.
void tst_converter_probe::wmaLists() {
    cAudioConverter c;
    QCOMPARE(c.WMACodecCount(), 2);
    QCOMPARE(c.WMACodecName(0), QStringLiteral("WMA version 2"));
    QCOMPARE(c.WMACodecName(1), QStringLiteral("WMA version 1"));
    QVERIFY(c.WMAFormatCount(0) > 0);
    QCOMPARE(c.WMAFormatName(0, 0), QStringLiteral("128 kbps, 44100 Hz, Stereo"));
    // The same order every time (the settings store positions).
    cAudioConverter d;
    // A second converter must list the same names in the same positions, since a stored index must
    // mean the same format every time.
    for (int i = 0; i < c.WMACodecCount(); ++i)
        for (int j = 0; j < c.WMAFormatCount(i); ++j)
            QCOMPARE(d.WMAFormatName(i, j), c.WMAFormatName(i, j));
    // Indices out of range on either side give an empty name or a count of 0.
    QCOMPARE(c.WMACodecName(-1), QString());
    QCOMPARE(c.WMACodecName(2), QString());
    QCOMPARE(c.WMAFormatCount(5), 0);
    QCOMPARE(c.WMAFormatName(0, c.WMAFormatCount(0)), QString());
    QCOMPARE(c.WMAFormatName(0, -1), QString());
}

QTEST_MAIN(tst_converter_probe)
#include "tst_converter_probe.moc"
