// The ID3v2 class on its own: the frame store, the reader's rules and the
// writer's exact bytes, rooms and in-place boundary, and that a file it
// cannot or must not rewrite stays as it was.
#include "TagFixtures.h"
#include "id3/ID3v2Format.h"
#include "id3/TagError.h"
#include "id3/cMP3ID3v2.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace id3;
using namespace tagtests;

namespace {

// Returns 3000 bytes whose values run i*7+1 modulo 256 (1, 8, 15, …), so a lost, shifted or
// duplicated stretch of audio shows up when a test compares the file's tail with it.
QByteArray Audio() {
    QByteArray a;
    for (int i = 0; i < 3000; ++i)
        a.append(char(i * 7 + 1));
    // The first two bytes become 0xFF 0xFB, so the data starts like an MPEG audio frame header
    // rather than with a tag.
    a[0] = char(0xFF);
    a[1] = char(0xFB);
    return a;
}

} // namespace

class tst_id3v2 : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Counts the files made so far; file() numbers each one f1.mp3, f2.mp3, … so a test never
    // overwrites a file it made earlier.
    int m_n = 0;
    QString file(const QByteArray& bytes) {
        const QString p = m_dir.filePath(QStringLiteral("f%1.mp3").arg(++m_n));
        WriteAll(p, bytes);
        return p;
    }
    // Returns the object by value after it has read the file, so tests can assign it over an
    // existing cMP3ID3v2, as frameStore does.
    cMP3ID3v2 read(const QByteArray& bytes) {
        cMP3ID3v2 t;
        t.setMP3File(file(bytes));
        return t;
    }

private slots:
    void numbers() {
        using namespace v2;
        // Each synchsafe byte carries 7 bits: 0x08 in the third byte is 8 << 7 = 1024, and 2038 =
        // 15*128 + 118 gives 0x0F 0x76.
        QCOMPARE(DecodeSynchsafe("\x00\x00\x08\x00"), 1024u);
        QCOMPARE(EncodeSynchsafe(2038), QByteArray("\x00\x00\x0F\x76", 4));
        QCOMPARE(EncodeSynchsafe(kMaxSynchsafe), QByteArray("\x7F\x7F\x7F\x7F", 4));
        // Only a zero byte that follows 0xFF is dropped: FF 00 E0 FF 00 00 FF loses the first 00
        // of each pair and keeps the second, giving FF E0 FF 00 FF.
        QCOMPARE(RemoveUnsync(QByteArray("\xFF\x00\xE0\xFF\x00\x00\xFF", 7)),
                 QByteArray("\xFF\xE0\xFF\x00\xFF", 5));
    }

    // The room is the smallest multiple of 2048 strictly above the tag's length: 2047 gives 2048,
    // 2048 itself gives 4096, and 4097 gives 6144.
    void room_data() {
        QTest::addColumn<qint64>("tagBytes");
        QTest::addColumn<qint64>("room");
        QTest::newRow("empty store, 14 bytes") << qint64(14) << qint64(2048);
        QTest::newRow("28 bytes") << qint64(28) << qint64(2048);
        QTest::newRow("2047 bytes") << qint64(2047) << qint64(2048);
        QTest::newRow("2048 bytes") << qint64(2048) << qint64(4096);
        QTest::newRow("4097 bytes") << qint64(4097) << qint64(6144);
    }
    void room() { QCOMPARE(v2::TagRoom(FETCHED(qint64, tagBytes)), FETCHED(qint64, room)); }

    // ------------------------------------------------------------ the store

    void frameStore() {
        cMP3ID3v2 t;
        // Before any file is assigned, FrameCount and setters raise kErrNoObject, while
        // TagsInFrame just answers 0.
        QCOMPARE(Raised([&] { t.FrameCount(); }).Number, kErrNoObject);
        QCOMPARE(t.TagsInFrame("TIT2"), 0);
        QCOMPARE(Raised([&] { t.setTitle("x"); }).Number, kErrNoObject);

        t = read(Audio());
        QVERIFY(!t.HasID3v2Tag());
        QCOMPARE(t.FrameCount(), 0);
        // Frame ids are matched regardless of case, so "txxx" joins the TXXX frame: three values
        // under two ids.
        t.AddTag("TXXX", "one");
        t.AddTag("TIT2", "a");
        t.AddTag("txxx", "two");
        t.AddTag("TXXX", "three");
        QCOMPARE(t.FrameCount(), 2);
        // Frame() is 1-based in the order ids were first added, so index 0 and index
        // FrameCount()+1 raise kErrOutOfRange.
        QCOMPARE(t.Frame(1), QStringLiteral("TXXX"));
        QCOMPARE(t.TagsInFrame("Txxx"), 3);
        QCOMPARE(t.GetFrameValue("TIT2", 1), QStringLiteral("a"));
        QCOMPARE(Raised([&] { t.Frame(0); }).Number, kErrOutOfRange);
        QCOMPARE(Raised([&] { t.Frame(3); }).Number, kErrOutOfRange);

        // Removing value 2 ("two") renumbers the rest, so "three" becomes value 2. Each body
        // starts with an encoding byte (0) before the text.
        t.RemoveTag("TXXX", 2);
        QCOMPARE(t.TagsInFrame("TXXX"), 2);
        QCOMPARE(t.GetFrameData("TXXX", 1).body, QByteArray("\0one", 4));
        QCOMPARE(t.GetFrameData("TXXX", 2).body, QByteArray("\0three", 6));
        const TagError e = Raised([&] { t.RemoveTag("TXXX", 3); });
        // An index beyond the frame's values, or an id that is not in the store, raises
        // kErrInvalidCall rather than kErrOutOfRange.
        QCOMPARE(e.Number, kErrInvalidCall);
        QVERIFY(e.Source.endsWith(".cMP3ID3v2"));
        QCOMPARE(Raised([&] { t.RemoveFrame("TPE1"); }).Number, kErrInvalidCall);
        QCOMPARE(t.FrameCount(), 2);

        // Removing a frame's only value also drops the id, so FrameCount falls from 2 to 1.
        t.RemoveTag("TIT2", 1);
        QCOMPARE(t.FrameCount(), 1);
        t.RemoveFrame("txxx");
        QCOMPARE(t.FrameCount(), 0);
    }

    void settersRewriteOnlyChangedValues() {
        // A UTF-16 TIT2 body: encoding byte 1, byte-order mark FF FE, then "AB" in little-endian
        // code units.
        const QByteArray tit2 = Frame("TIT2", "\x01\xFF\xFE" + QByteArray("A\0B\0", 4));
        const QByteArray talb = Frame("TALB", Text("LP"));
        cMP3ID3v2 t = read(Tag(3, tit2 + talb, 100) + Audio());
        QCOMPARE(t.Title(), QStringLiteral("AB"));
        // Setting a value equal to what was read keeps the frame's bytes and its position. A
        // different value, as below, rewrites the body and moves the frame to the end of the
        // store.
        t.setTitle("AB"); // the same value: the UTF-16 frame stays as it is
        QCOMPARE(t.GetFrameData("TIT2", 1).body, tit2.mid(10));
        QCOMPARE(t.Frame(1), QStringLiteral("TIT2"));

        t.setTitle("New");
        QCOMPARE(t.Frame(t.FrameCount()), QStringLiteral("TIT2"));
        QCOMPARE(t.GetFrameData("TIT2", 1).body, Text("New"));
        // Text outside Latin-1 is written as encoding 1 with the FF FE mark and little-endian
        // units, e.g. U+041D becomes 1D 04.
        t.setTitle(QString::fromUtf8("Новый"));
        QCOMPARE(t.GetFrameData("TIT2", 1).body,
                 QByteArray("\x01\xFF\xFE\x1D\x04\x3E\x04\x32\x04\x4B\x04\x39\x04", 13));
        t.setAlbum("");
        QCOMPARE(t.TagsInFrame("TALB"), 0);

        // Genre and other name share one TCON frame: "(17)" plus the free text. Genre 255 means
        // none, leaving only the text. With both empty the frame is removed, not written as
        // "(255)".
        t.setGenre(17);
        t.setOtherGenreName("Rock");
        QCOMPARE(t.GetFrameData("TCON", 1).body, Text("(17)Rock"));
        t.setGenre(255);
        QCOMPARE(t.GetFrameData("TCON", 1).body, Text("Rock"));
        t.setOtherGenreName("");
        QCOMPARE(t.TagsInFrame("TCON"), 0); // no genre: no frame, not "(255)"

        t.setPlayCounter("258");
        // The counter is written as a 4-byte big-endian number: 258 = 0x0102.
        QCOMPARE(t.GetFrameData("PCNT", 1).body, QByteArray("\0\0\x01\x02", 4));
        t.setAudioURL("http://a.example/x");
        // WOAF holds the bare URL bytes. WXXX starts with encoding byte 0 and an empty, zero-ended
        // description: 2 + 16 = 18 bytes.
        QCOMPARE(t.GetFrameData("WOAF", 1).body, QByteArray("http://a.example/x"));
        t.setLinkTo("http://b.example");
        QCOMPARE(t.GetFrameData("WXXX", 1).body, QByteArray("\0\0http://b.example", 18));
    }

    void commentsAndLyrics() {
        // COMM bodies: encoding byte, 3-byte language, zero-ended description, text. Only the
        // frame with an empty description is "the" comment, so Comment() gives "main" although
        // "desc" comes first.
        const QByteArray described = Frame("COMM", QByteArray("\0engdesc\0other", 14));
        const QByteArray plain = Frame("COMM", QByteArray("\0eng\0main", 9));
        const QByteArray oldLyrics = Frame("USLT", QByteArray("\0\0Old lyrics", 12));
        const QByteArray oldComment = Frame("COMM", QByteArray("\0\0nt\0Older", 10));
        cMP3ID3v2 t = read(Tag(3, described + plain + oldLyrics) + Audio());
        QCOMPARE(t.Comment(), QStringLiteral("main"));
        QCOMPARE(t.Lyrics(), QStringLiteral("Old lyrics"));
        t.setComment(QString::fromUtf8("main ✓"));
        // setComment replaces only the empty-description COMM. The "desc" frame stays first and
        // byte for byte.
        QCOMPARE(t.TagsInFrame("COMM"), 2);
        QCOMPARE(t.GetFrameData("COMM", 1).body, described.mid(10));
        // The new body: encoding 1, "eng", an empty description as FF FE plus 00 00, then FF FE
        // and the six UTF-16LE units of "main ✓" (✓ is 13 27): 22 bytes.
        QCOMPARE(t.GetFrameData("COMM", 2).body, QByteArray("\x01"
                                                            "eng\xFF\xFE\0\0\xFF\xFEm\0a\0i\0n\0 \0\x13\x27",
                                                            22));
        t.setLyrics("New");
        // setLyrics writes encoding 0, language "eng", an empty description and the text.
        QCOMPARE(t.GetFrameData("USLT", 1).body, QByteArray("\0eng\0New", 8));

        // A COMM whose language field holds a zero byte ("\0nt") is still read: its text follows
        // the empty description.
        QCOMPARE(read(Tag(3, oldComment) + Audio()).Comment(), QStringLiteral("Older"));
    }

    // ------------------------------------------------------------ the reader

    void readerRules_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("tag");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("frames");
        const QByteArray a = Audio();
        const QByteArray tit2 = Frame("TIT2", Text("Song"));
        QTest::newRow("v2.3") << Tag(3, tit2, 20) + a << true << 3 << "Song" << 1;
        // A 256-character text makes a 257-byte body, which is past 127 and so where synchsafe and
        // plain big-endian sizes differ; version 4 frame sizes must be read as synchsafe.
        QTest::newRow("v2.4 synchsafe frame size") << Tag(4, Frame("TIT2", Text(QByteArray(256, 'x')), 4)) + a
                                                   << true << 4 << QString(256, 'x') << 1;
        QTest::newRow("last frame fills the tag exactly")
            << Tag(3, tit2 + tit2) + a << true << 3 << "Song" << 2;
        // Version 2.2 uses 3-byte ids and 3-byte sizes: 6 + 5 for TT2, 6 + 3 for TP2, plus 30
        // padding bytes give 50. TT2 is counted as TIT2.
        QTest::newRow("v2.2 TT2 and unknown TP2")
            << QByteArray("ID3\x02\x00\x00", 6) + syncSafe(6 + 5 + 6 + 3 + 30) + "TT2" +
                   QByteArray("\0\0\x05", 3) + Text("Song") + "TP2" + QByteArray("\0\0\x03", 3) + Text("ab") +
                   QByteArray(30, '\0') + a
            << true << 2 << "Song" << 1;
        QTest::newRow("UTF-16 BE, UTF-8")
            << Tag(4, Frame("TIT2", QByteArray("\x02\0S\0o", 5), 4) + Frame("TPE1", Text("x"), 4)) + a << true
            << 4 << "So" << 1;
        // With the header's unsync flag (0x80) set, the zero after FF is removed before frames are
        // parsed, so the frame's size field must say 3, not 4. The result FF FE is Latin-1 text,
        // not a byte-order mark.
        QTest::newRow("unsynchronised v2.3 tag")
            << Tag(3,
                   Frame("TIT2", QByteArray("\0\xFF\x00\xFE", 4))
                       .replace("\x00\x00\x00\x04", 4, "\x00\x00\x00\x03", 4),
                   0, 0x80) +
                   a
            << true << 3 << QString::fromLatin1("\xFF\xFE") << 1;
        // The version 2.3 extended header's size (6) excludes its own 4-byte size field, so 10
        // bytes are skipped before TIT2.
        QTest::newRow("v2.3 extended header")
            << Tag(3, BE32(6) + QByteArray(6, '\0') + tit2, 0, 0x40) + a << true << 3 << "Song" << 1;
        QTest::newRow("v2.4 extended header")
            << Tag(4, syncSafe(6) + QByteArray("\x01\x00", 2) + Frame("TIT2", Text("Song"), 4), 0, 0x40) + a
            << true << 4 << "Song" << 1;
        QTest::newRow("version 5 is no tag") << Tag(5, tit2) + a << false << 0 << "" << 0;
        // A size byte with its top bit set cannot be synchsafe, so the header is rejected.
        QTest::newRow("size byte 0x80 is no tag")
            << QByteArray("ID3\x03\x00\x00\x00\x00\x80\x00", 10) + tit2 + a << false << 0 << "" << 0;
        QTest::newRow("tag longer than the file") << Tag(3, tit2, 100000).left(200) << false << 0 << "" << 0;
        // Only a header at the very start of the file counts. "ID3" inside the audio, or inside
        // the ID3v1 record at the end, is not taken as a tag.
        QTest::newRow("ID3 inside the audio") << a + Tag(3, tit2) + a << false << 0 << "" << 0;
        QTest::newRow("ID3 inside the v1 record")
            << a + "TAGID3" + QByteArray(122, ' ') << false << 0 << "" << 0;
    }
    void readerRules() {
        QFETCH(QByteArray, bytes);
        const cMP3ID3v2 t = read(bytes);
        QCOMPARE(t.HasID3v2Tag(), FETCHED(bool, tag));
        QCOMPARE(int(t.TagVersion()), FETCHED(int, version));
        QCOMPARE(t.Title(), FETCHED(QString, title));
        QCOMPARE(t.TagsInFrame("TIT2"), FETCHED(int, frames));
    }

    void genreRule_data() {
        QTest::addColumn<QString>("tcon");
        QTest::addColumn<int>("genre");
        QTest::addColumn<QString>("other");
        // "(n)" sets the genre only for n up to 255. Without text after it, OtherGenreName gives
        // the genre's name ((17) is "Rock"), or "" when n has none (200). Anything else, including
        // "(300)" and "()", is kept whole as free text with genre 255.
        QTest::newRow("(17)Rock") << "(17)Rock" << 17 << "Rock";
        QTest::newRow("(17)") << "(17)" << 17 << "Rock";
        QTest::newRow("(0)") << "(0)" << 0 << "Blues";
        QTest::newRow("(17)X") << "(17)X" << 17 << "X";
        QTest::newRow("(200)") << "(200)" << 200 << "";
        QTest::newRow("free text") << "Rock" << 255 << "Rock";
        QTest::newRow("(300)") << "(300)" << 255 << "(300)";
        QTest::newRow("()") << "()" << 255 << "()";
        QTest::newRow(")x(") << ")x(" << 255 << ")x(";
    }
    void genreRule() {
        QFETCH(QString, tcon);
        const cMP3ID3v2 t = read(Tag(3, Frame("TCON", Text(tcon.toLatin1()))) + Audio());
        QCOMPARE(int(t.Genre()), FETCHED(int, genre));
        QCOMPARE(t.OtherGenreName(), FETCHED(QString, other));
    }

    void readingResetsAndFails() {
        // Assigning another file clears what was read before. A failing assignment raises ENOENT
        // and leaves an empty store, not a missing object.
        cMP3ID3v2 t = read(Tag(3, Frame("USLT", QByteArray("\0eng\0words", 10))) + Audio());
        QCOMPARE(t.Lyrics(), QStringLiteral("words"));
        t.setMP3File(file(Audio()));
        QCOMPARE(t.Lyrics(), QString());
        const TagError e = Raised([&] { t.setMP3File(m_dir.filePath("missing.mp3")); });
        QCOMPARE(e.Number, ENOENT);
        QVERIFY(e.Source.endsWith(".cMP3ID3v2"));
        QCOMPARE(t.FrameCount(), 0);
    }

    // ------------------------------------------------------------ the writer

    void writesTheExactTag() {
        const QByteArray a = Audio();
        const QString path = file(a);
        cMP3ID3v2 t;
        t.setMP3File(path);
        t.setTitle("abc");
        t.Update();
        QByteArray bytes = ReadAll(path);
        // 10-byte header with synchsafe size 0x0F76 = 2038, so the region is 10 + 2038 = 2048; a
        // TIT2 frame of 4 bytes (00 "abc"); then 4 zero bytes: 28 bytes in all.
        const QByteArray expected("ID3\x03\x00\x00\x00\x00\x0F\x76TIT2\x00\x00\x00\x04\x00\x00\x00"
                                  "abc\x00\x00\x00\x00",
                                  28);
        QCOMPARE(bytes.left(28), expected);
        // Zero padding fills the room up to byte 2048, and the audio follows unchanged.
        QCOMPARE(bytes.mid(28, 2048 - 28), QByteArray(2048 - 28, '\0'));
        QCOMPARE(bytes.mid(2048), a);
        QVERIFY(!t.HasID3v2Tag()); // until read again

        // The same store again: in place, same size field, same length.
        t.Update();
        QCOMPARE(ReadAll(path), bytes);

        // An empty store is 14 bytes in a room of 2048.
        cMP3ID3v2 empty;
        const QString p2 = file(a);
        empty.setMP3File(p2);
        // An empty store still renders 14 bytes, the header plus the 4 zero end bytes, and gets
        // the room of 2048.
        QCOMPARE(empty.RenderTag().size(), 14);
        empty.Update();
        QCOMPARE(ReadAll(p2).size(), 2048 + a.size());
    }

    void inPlaceBoundary_data() {
        QTest::addColumn<int>("tagBytes");
        QTest::addColumn<int>("grownBy");
        QTest::addColumn<QByteArray>("sizeBytes");
        QTest::newRow("1033 bytes fit a room of 1034") << 1033 << 0 << QByteArray("\x00\x00\x08\x00", 4);
        QTest::newRow("1034 bytes do not") << 1034 << 1014 << QByteArray("\x00\x00\x0F\x76", 4);
    }
    void inPlaceBoundary() {
        QFETCH(int, tagBytes);
        const QByteArray a = Audio();
        // A region of 1034 bytes: size field 1024.
        const QByteArray old = Tag(3, Frame("TIT2", Text(QByteArray(500, 'o'))), 1024 - 511);
        QCOMPARE(old.size(), 1034);
        const QString path = file(old + a);
        cMP3ID3v2 t;
        t.setMP3File(path);
        // 10 header + 10 frame header + 1 encoding byte + text + 4 end bytes.
        t.setTitle(QString(tagBytes - 25, 'n'));
        // A tag is written in place only when it is strictly shorter than the region: 1033 keeps
        // size 1024. At 1034 it moves to TagRoom(1034) = 2048, growing the file by 1014, with size
        // field 2038.
        QCOMPARE(t.RenderTag().size(), tagBytes);
        t.Update();
        const QByteArray bytes = ReadAll(path);
        QCOMPARE(bytes.size() - (1034 + a.size()), FETCHED(int, grownBy));
        QCOMPARE(bytes.mid(6, 4), FETCHED(QByteArray, sizeBytes));
        const int region = 10 + int(v2::DecodeSynchsafe(bytes.constData() + 6));
        // Between the end of the rendered tag and the end of the region, only zero bytes remain.
        QCOMPARE(bytes.mid(tagBytes, region - tagBytes), QByteArray(region - tagBytes, '\0'));
        QCOMPARE(bytes.mid(region), a);
    }

    void writerDetails() {
        cMP3ID3v2 t = read(Audio());
        t.AddTag("TXXX", QString(69999 - 1, 'x'));
        // AddTag stores an encoding byte before the text, so 69998 characters make a 69999-byte
        // body.
        QCOMPARE(t.GetFrameData("TXXX", 1).body.size(), 69999);
        t.RemoveFrame("TXXX");
        t.AddTag("PRIV", QString());
        t.RemoveFrame("PRIV");
        t.setComposer(QString(69999, 'c'));
        QByteArray tag = t.RenderTag();
        // TCOM's body of 70000 bytes (0x00011170) is written as a plain big-endian size in version
        // 2.3; it sits at offset 14, because the removed TXXX and PRIV leave nothing in front of
        // it.
        QCOMPARE(tag.mid(14, 4), QByteArray("\x00\x01\x11\x70", 4));

        t.AddTag("xID3", "skipped");
        t.setTitle("last");
        tag = t.RenderTag();
        // An id that is not a valid frame id is left out of the rendered tag, while TIT2, set
        // after TCOM, follows it.
        QVERIFY(!tag.contains("xID3"));
        QCOMPARE(tag.indexOf("TCOM"), 10);
        QVERIFY(tag.indexOf("TIT2") > tag.indexOf("TCOM"));

        t.AddTag("TT2", "short id");
        // A three-letter id, unlike the skipped one, makes Update raise kErrInvalidCall.
        const TagError e = Raised([&] { t.Update(); });
        QCOMPARE(e.Number, kErrInvalidCall);
    }

    void shorterTagOverLongerReadsBackExactly() {
        const QByteArray frames = Frame("TIT2", Text("Title")) + Frame("TPE1", Text("Artist")) +
                                  Frame("TALB", Text(QByteArray(300, 'l')));
        const QString path = file(Tag(3, frames, 50) + Audio());
        cMP3ID3v2 t;
        t.setMP3File(path);
        // Removing TALB shrinks the tag, which is then written in place. The freed bytes are
        // zeros, so rereading finds exactly 2 frames and the file keeps its length.
        t.setAlbum("");
        t.Update();
        t.setMP3File(path);
        QCOMPARE(t.FrameCount(), 2);
        QCOMPARE(t.Album(), QString());
        QCOMPARE(t.Artist(), QStringLiteral("Artist"));
        QCOMPARE(ReadAll(path).size(), 10 + frames.size() + 50 + Audio().size());
    }

    void keepsVersion24AndItsFrames() {
        const QByteArray txxx = Frame("TXXX",
                                      QByteArray("\x03"
                                                 "desc\0\xC3\xA9t\xC3\xA9",
                                                 11),
                                      4);
        const QByteArray flagged =
            Frame("TPE1", QByteArray("\0\0\0\x02\0A", 6), 4, 0x0001); // data length indicator
        const QString path = file(Tag(4, txxx + flagged, 30) + Audio());
        cMP3ID3v2 t;
        t.setMP3File(path);
        QCOMPARE(t.Artist(), QStringLiteral("A"));
        t.setTitle("x");
        t.setYear("2024");
        t.Update();
        const QByteArray bytes = ReadAll(path);
        // The rewrite keeps version 4, keeps the UTF-8 TXXX unchanged and puts the year into TDRC.
        QCOMPARE(bytes.at(3), '\x04');
        QVERIFY(bytes.contains(txxx));
        QVERIFY(bytes.contains(flagged));
        QVERIFY(bytes.contains(Frame("TDRC", Text("2024"), 4)));
    }

    void version22BecomesVersion23() {
        const QByteArray comm("\0engdesc\0text", 13);
        // TT2 (6 + 5) and COM (6 + 13) with 20 padding bytes give a size of 50. After the rewrite
        // the tag is version 2.3, and the COM body reappears unchanged under COMM.
        const QByteArray v22 = QByteArray("ID3\x02\x00\x00", 6) + syncSafe(6 + 5 + 6 + 13 + 20) + "TT2" +
                               QByteArray("\0\0\x05", 3) + Text("Song") + "COM" + QByteArray("\0\0\x0D", 3) +
                               comm + QByteArray(20, '\0');
        const QString path = file(v22 + Audio());
        cMP3ID3v2 t;
        t.setMP3File(path);
        QCOMPARE(t.Title(), QStringLiteral("Song"));
        t.setArtist("Band");
        t.Update();
        t.setMP3File(path);
        QCOMPARE(int(t.TagVersion()), 3);
        QCOMPARE(t.GetFrameData("COMM", 1).body, comm);
        QCOMPARE(t.Artist(), QStringLiteral("Band"));
        QVERIFY(ReadAll(path).endsWith(Audio()));
    }

    void refusesWhatItCannotCarryOver_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray a = Audio();
        // Frames the reader cannot parse (a size running past the tag, a malformed id), an unknown
        // version or a size past the file's end: a header is present but not understood, so it is
        // refused rather than overwritten.
        QTest::newRow("frame past the tag end") << Tag(3, Frame("TIT2", Text("x")) + "TPE1" + BE32(5000) +
                                                              QByteArray(2, '\0') + QByteArray(20, 'z')) +
                                                       a;
        QTest::newRow("garbage frame id")
            << Tag(3, Frame("TIT2", Text("x")) + "t?t\x01" + QByteArray(30, 'z')) + a;
        QTest::newRow("header version 5") << Tag(5, Frame("TIT2", Text("x"))) + a;
        QTest::newRow("tag size past the file") << Tag(3, Frame("TIT2", Text("x")), 1 << 20).left(500);
    }
    void refusesWhatItCannotCarryOver() {
        QFETCH(QByteArray, bytes);
        const QString path = file(bytes);
        cMP3ID3v2 t;
        t.setMP3File(path);
        t.setTitle("changed");
        QCOMPARE(Raised([&] { t.CheckUpdate(); }).Number, kErrCannotRewrite);
        const TagError e = Raised([&] { t.Update(); });
        QCOMPARE(e.Number, kErrCannotRewrite);
        QVERIFY(e.Description.startsWith(path));
        QCOMPARE(ReadAll(path), bytes);
        // Hidden copies are named after the file with a leading dot (".f5.mp3.part-…"), so a count
        // of zero for ".f" shows that no copy was left behind.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Hidden | QDir::Files).filter(".f").size(), 0);
    }

    void failuresLeaveTheFile() {
        const QByteArray a = Audio();
        // A missing file is never created.
        cMP3ID3v2 t = read(a);
        const QString missing = m_dir.filePath("gone.mp3");
        QVERIFY(!Raised([&] { t.setMP3File(missing); }).Description.isEmpty());
        t.setMP3File(file(a));
        t.setTitle("x");
        // The file is removed after it was read; Update raises ENOENT and does not create it.
        QFile::remove(t.MP3File());
        QCOMPARE(Raised([&] { t.Update(); }).Number, ENOENT);
        QVERIFY(!QFile::exists(t.MP3File()));

        // No temporary file can be made beside the file, whatever the user's
        // rights (root too): after the read its folder was moved away and a
        // regular file took its name. Nothing is left behind.
        QVERIFY(QDir(m_dir.path()).mkdir("album"));
        const QString inAlbum = m_dir.filePath("album/song.mp3");
        WriteAll(inAlbum, a);
        t.setMP3File(inAlbum);
        QVERIFY(QDir(m_dir.path()).rename("album", "kept"));
        WriteAll(m_dir.filePath("album"), "not a folder");
        t.setTitle("x");
        QCOMPARE(Raised([&] { t.Update(); }).Number, ENOTDIR);
        QCOMPARE(ReadAll(m_dir.filePath("kept/song.mp3")), a);
        QCOMPARE(ReadAll(m_dir.filePath("album")), QByteArray("not a folder"));
        // The kept folder holds only song.mp3: no temporary copy was left beside it.
        QCOMPARE(
            QDir(m_dir.filePath("kept")).entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot).size(),
            1);

        // Where file permissions bind (they do not for root): a read-only file,
        // and a folder where no temporary file can be made.
        if (::geteuid() == 0) return;
        // Read-only file.
        const QString ro = file(a);
        // The file is read-only for its owner, so Update raises EACCES and leaves it unchanged.
        QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        t.setMP3File(ro);
        t.setTitle("x");
        const TagError e = Raised([&] { t.Update(); });
        QCOMPARE(e.Number, EACCES);
        QVERIFY(e.Source.endsWith(".cMP3ID3v2"));
        QCOMPARE(ReadAll(ro), a);

        // A folder where no temporary file can be made: the file stays, nothing is left behind.
        QDir(m_dir.path()).mkdir("locked");
        const QString inLocked = m_dir.filePath("locked/song.mp3");
        WriteAll(inLocked, a);
        // The folder can be read and entered but not written, so no copy can be created in it to
        // grow the file, which carries no tag yet.
        QFile::setPermissions(m_dir.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        t.setMP3File(inLocked);
        t.setTitle("x");
        QCOMPARE(Raised([&] { t.Update(); }).Number, EACCES);
        QCOMPARE(ReadAll(inLocked), a);
        QCOMPARE(QDir(m_dir.filePath("locked"))
                     .entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot)
                     .size(),
                 1);
        // Write permission is restored so that the temporary directory's cleanup can remove the
        // folder's entries.
        QFile::setPermissions(m_dir.filePath("locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void aCopyThatFailsLeavesTheOriginal() {
        // The disk "fills" while the grown file is written beside the original.
        QByteArray big = Audio();
        // Doubling from 3000 bytes ends at 384000 bytes, well above the 100 KiB limit, so the
        // grown copy cannot be completed.
        while (big.size() < 300 * 1024)
            big += big;
        const QString path = file(big);
        cMP3ID3v2 t;
        t.setMP3File(path);
        t.setTitle("x");
        const TagError e = RaisedWithFileSizeLimit(100 * 1024, [&] { t.Update(); });
        QCOMPARE(e.Number, EFBIG);
        QVERIFY(e.Source.endsWith(".cMP3ID3v2"));
        QCOMPARE(ReadAll(path), big);
        // The original is intact and no dot-named copy remains in the folder.
        QCOMPARE(QDir(m_dir.path())
                     .entryList(QDir::Hidden | QDir::Files)
                     .filter(QRegularExpression("^\\."))
                     .size(),
                 0);
    }

    // A rewrite killed mid-copy leaves its hidden copy beside the user's MP3;
    // the next rewrite in that folder removes it. A link that only looks like
    // such a copy is left alone, and so is the user's file it leads to.
    void aKilledRewritesCopyIsRemovedByTheNextOne() {
        QTemporaryDir folder;
        const QByteArray a = Audio();
        const QString song = folder.filePath("song.mp3");
        WriteAll(song, a);
        // Named like a copy left by a killed rewrite of song.mp3: a dot, the file name, ".part-"
        // and a suffix.
        const QString killed = folder.filePath(".song.mp3.part-Ab12Cd");
        WriteAll(killed, QByteArray(64 * 1024, 'k'));
        const QString userFile = folder.filePath("notes.txt");
        WriteAll(userFile, "the user's own");
        const QString lookAlike = folder.filePath(".notes.txt.part-Zz9876");
        // A symbolic link with the same naming pattern, pointing to the user's file.
        QVERIFY(QFile::link(userFile, lookAlike));

        cMP3ID3v2 t;
        t.setMP3File(song);
        t.setTitle("grown");
        t.Update();

        QStringList names = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.sort();
        // After the rewrite the stale copy is gone, while the link and notes.txt remain.
        QCOMPARE(names, QStringList({".notes.txt.part-Zz9876", "notes.txt", "song.mp3"}));
        QCOMPARE(ReadAll(userFile), QByteArray("the user's own"));
        QCOMPARE(ReadAll(song).right(a.size()), a);
    }

    void growingKeepsPermissionsAndLinks() {
        const QString path = file(Audio());
        ::chmod(QFile::encodeName(path).constData(), 0640);
        const QString link = m_dir.filePath("link.mp3");
        QVERIFY(QFile::link(path, link));
        cMP3ID3v2 t;
        t.setMP3File(link);
        t.setTitle("through the link");
        t.Update();
        // The rewrite replaced the link's target, not the link: it is still a symbolic link, the
        // target keeps mode 0640, and the target holds the new title.
        QVERIFY(QFileInfo(link).isSymLink());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
        t.setMP3File(path);
        QCOMPARE(t.Title(), QStringLiteral("through the link"));
        QCOMPARE(QDir(m_dir.path())
                     .entryList(QDir::Hidden | QDir::Files)
                     .filter(QRegularExpression("^\\."))
                     .size(),
                 0);
    }
};

// Runs every private slot, with each _data function supplying the rows for its test, using a
// non-GUI application object.
QTEST_GUILESS_MAIN(tst_id3v2)
#include "tst_id3v2.moc"
