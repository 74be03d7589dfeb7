// Items-list files without a grid: the escaping of values, reading one
// field of a record, the bytes the writer makes, and what a killed save left
// beside the list.
#include "ListFixtures.h"
#include "OutputFolders.h"
#include "TestEnv.h"
#include "itemlists/ItemsListFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace itemlists;
using testsupport::FilesIn;
using testsupport::ModeOf;
using testsupport::oldRecord;
using testsupport::Touch;

namespace {

const auto readAll = testsupport::fileBytes;

} // namespace

class tst_itemslistfile : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TestEnv> m_env;

private slots:
    void init() { m_env = std::make_unique<testsupport::TestEnv>(false); }
    void cleanup() { m_env.reset(); }

    void escaping_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("plain") << "Intro"
                               << "Intro";
        QTest::newRow("record tag") << "<ITEM>"
                                    << "&lt;ITEM>";
        QTest::newRow("closing field tag") << "a</COL_FILE>b"
                                           << "a&lt;/COL_FILE>b";
        QTest::newRow("ampersand") << "Rock & Roll"
                                   << "Rock &amp; Roll";
        QTest::newRow("looks escaped already") << "&lt;&amp;"
                                               << "&amp;lt;&amp;amp;";
        QTest::newRow("greater-than stays") << "a > b"
                                            << "a > b";
    }
    void escaping() {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        QCOMPARE(EncodeListValue(value), encoded);
        QCOMPARE(DecodeListValue(encoded), value);
        // Written and read back as a list is.
        ListRecord r;
        r.tags.title = value;
        r.itemName = value;
        const QString path = m_env->path("escaped.flst");
        QVERIFY(WriteListBytes(path, ComposeListBytes({r})));
        const QStringList records = testsupport::listRecords(path);
        QCOMPARE(records.size(), 1);
        QCOMPARE(ParseRecord(records[0]), r);
    }

    void getTagValue_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("value");
        QTest::newRow("found") << "<ITEM><K>v</K></ITEM>"
                               << "v";
        QTest::newRow("first of two") << "<K>one</K><K>two</K>"
                                      << "one";
        QTest::newRow("no closing tag") << "<K>v"
                                        << "";
        QTest::newRow("closing before opening") << "</K><K>v"
                                                << "";
        QTest::newRow("no opening tag") << "v</K>"
                                        << "";
        QTest::newRow("other case") << "<k>v</k>"
                                    << "";
        QTest::newRow("unknown entity stays") << "<K>AT&T &gt;</K>"
                                              << "AT&T &gt;";
    }
    void getTagValue() {
        QFETCH(QString, record);
        QFETCH(QString, value);
        QCOMPARE(GetTagValue("K", record), value);
    }

    // A record's fields, read in one pass, are each what a search for that
    // field alone finds, however the tags of the fields mix.
    void parseRecordReadsEachFieldAlone_data() {
        QTest::addColumn<QString>("record");
        QTest::newRow("every field")
            << "<ITEM><Inc>1</Inc><Type>Audio</Type><Item Name>a &amp; b</Item Name>"
               "<COL_FILE>/m/a.mp3</COL_FILE><COL_RANGE_ALL>0</COL_RANGE_ALL>"
               "<COL_RANGE_START_TIME>1.5</COL_RANGE_START_TIME>"
               "<COL_RANGE_LENGTH_TIME>2</COL_RANGE_LENGTH_TIME>"
               "<COL_TAG_ALBUM>al</COL_TAG_ALBUM><COL_TAG_ARTIST>ar</COL_TAG_ARTIST>"
               "<COL_TAG_COMMENT>c</COL_TAG_COMMENT><COL_TAG_GEN>g</COL_TAG_GEN>"
               "<COL_TAG_YEAR>1999</COL_TAG_YEAR><COL_TAG_TITLE>t</COL_TAG_TITLE>"
               "<COL_TAG_TRACK>3</COL_TAG_TRACK><COL_TAG_EDITED>1</COL_TAG_EDITED></ITEM>";
        QTest::newRow("first of two, both ways") << "<Inc>1</Inc><Inc>2</Inc></Type><Type>A</Type>";
        QTest::newRow("closing before opening") << "</COL_FILE><COL_FILE>/a</COL_FILE>";
        QTest::newRow("interleaved") << "<COL_FILE>/a<Type>b</COL_FILE>c</Type>";
        QTest::newRow("inside another's value") << "<COL_TAG_TITLE><Inc>5</Inc></COL_TAG_TITLE>";
        QTest::newRow("doubled brackets") << "<<Inc>>1<</Inc>><//Type>";
        QTest::newRow("longer names alike")
            << "<COL_TAG_TITLE_X>x</COL_TAG_TITLE_X><COL_TAG_TITLE>t</COL_TAG_TITLE>"
               "<COL_FILEX>/x</COL_FILE>";
        QTest::newRow("names cut short") << "<COL_FILE>/a</COL_FIL><Type>A</Typ";
        QTest::newRow("spaced and cased") << "< Inc>1</Inc><inc>2</inc><Item Name >n</Item Name>";
        QTest::newRow("ends in a bracket") << "<Inc>1</Inc><";
        QTest::newRow("ends in a slash") << "<Inc>1</";
        QTest::newRow("empty values") << "<Inc></Inc><COL_TAG_EDITED></COL_TAG_EDITED>";
        QTest::newRow("edit mark not 1") << "<COL_TAG_EDITED>01</COL_TAG_EDITED>";
        QTest::newRow("no tags") << "plain text";
        QTest::newRow("empty") << "";
    }
    void parseRecordReadsEachFieldAlone() {
        QFETCH(QString, record);
        const QStringList& keys = ListFieldKeys();
        ListRecord alone;
        QString* fields[] = {&alone.inc,         &alone.type,         &alone.itemName,    &alone.file,
                             &alone.rangeAll,    &alone.rangeStart,   &alone.rangeLength, &alone.tags.album,
                             &alone.tags.artist, &alone.tags.comment, &alone.tags.genre,  &alone.tags.year,
                             &alone.tags.title,  &alone.tags.track};
        QCOMPARE(qsizetype(std::size(fields)), keys.size());
        for (qsizetype i = 0; i < keys.size(); ++i)
            *fields[i] = GetTagValue(keys[i], record);
        alone.tagsEdited = GetTagValue(kTagsEditedField, record) == QLatin1String("1");
        QCOMPARE(ParseRecord(record), alone);
    }

    // The bytes a list is written as, which lists saved before must still
    // read as: the fields in their order (the tags as the columns are, not as
    // a tag record keeps them), escapes, UTF-8 beyond the BMP, every line
    // break CR LF but a lone CR, the edit mark, the records held back put
    // back before the row their anchor names, and the closing CR LF.
    void writtenBytes() {
        ListRecord a;
        a.inc = "1";
        a.itemName = QString::fromUtf8("Caf\xc3\xa9 & <Friends>");
        a.file = QString::fromUtf8("/m\xc3\xbcsik/\xf0\x9f\x8e\xb5.mp3");
        a.rangeAll = "1";
        a.tags = {"Ti", "Ar", "Al", "1999", "7", "Ge", "line one\r\nline two\nline three\rend"};
        a.tagsEdited = true;
        const QByteArray aBytes =
            "<ITEM><Inc>1</Inc><Type>Audio</Type><Item Name>Caf\xc3\xa9 &amp; &lt;Friends></Item Name>"
            "<COL_FILE>/m\xc3\xbcsik/\xf0\x9f\x8e\xb5.mp3</COL_FILE><COL_RANGE_ALL>1</COL_RANGE_ALL>"
            "<COL_RANGE_START_TIME></COL_RANGE_START_TIME><COL_RANGE_LENGTH_TIME></COL_RANGE_LENGTH_TIME>"
            "<COL_TAG_ALBUM>Al</COL_TAG_ALBUM><COL_TAG_ARTIST>Ar</COL_TAG_ARTIST>"
            "<COL_TAG_COMMENT>line one\r\nline two\r\nline three\rend</COL_TAG_COMMENT>"
            "<COL_TAG_GEN>Ge</COL_TAG_GEN><COL_TAG_YEAR>1999</COL_TAG_YEAR><COL_TAG_TITLE>Ti</COL_TAG_TITLE>"
            "<COL_TAG_TRACK>7</COL_TAG_TRACK><COL_TAG_EDITED>1</COL_TAG_EDITED></ITEM>";
        ListRecord b;
        b.inc = "0";
        b.itemName = "Plain";
        b.file = "/x/y.wav";
        b.rangeAll = "0";
        b.rangeStart = "65";
        b.rangeLength = "30";
        const QByteArray bBytes =
            "<ITEM><Inc>0</Inc><Type>Audio</Type><Item Name>Plain</Item Name><COL_FILE>/x/y.wav</COL_FILE>"
            "<COL_RANGE_ALL>0</COL_RANGE_ALL><COL_RANGE_START_TIME>65</COL_RANGE_START_TIME>"
            "<COL_RANGE_LENGTH_TIME>30</COL_RANGE_LENGTH_TIME><COL_TAG_ALBUM></COL_TAG_ALBUM>"
            "<COL_TAG_ARTIST></COL_TAG_ARTIST><COL_TAG_COMMENT></COL_TAG_COMMENT><COL_TAG_GEN></COL_TAG_GEN>"
            "<COL_TAG_YEAR></COL_TAG_YEAR><COL_TAG_TITLE></COL_TAG_TITLE><COL_TAG_TRACK></COL_TAG_TRACK>"
            "</ITEM>";
        const QString away = oldRecord("1", "Audio", "Away", "/gone.wav");
        const QString odd = QString::fromUtf8("<ITEM><Inc>1</Inc><Item Name>\xc3\x9f\nx</Item Name></ITEM>");
        const QString last = oldRecord("0", "Data", "Last", "/last.wav");
        const QList<KeptRecord> kept{{0, away}, {1, odd}, {9, last}};

        QCOMPARE(ComposeListBytes({a, b}), aBytes + bBytes + "\r\n");
        QCOMPARE(ComposeListBytes({a, b}, kept),
                 away.toUtf8() + aBytes +
                     QByteArray("<ITEM><Inc>1</Inc><Item Name>\xc3\x9f\r\nx</Item Name></ITEM>") + bBytes +
                     last.toUtf8() + "\r\n");
        QCOMPARE(ComposeListBytes({}, kept), (away + odd + last).toUtf8().replace("\n", "\r\n") + "\r\n");
        QCOMPARE(ComposeListBytes({}), QByteArray("\r\n"));
        const QString path = m_env->path("written.flst");
        QVERIFY(WriteListBytes(path, ComposeListBytes({a, b}, kept)));
        QCOMPARE(readAll(path), ComposeListBytes({a, b}, kept));
        // Read back: the rows as they were, their line breaks CR LF, and the
        // kept records as they were held.
        const QStringList records = testsupport::listRecords(path);
        QCOMPARE(records.size(), 5);
        QCOMPARE(records[0], away);
        ListRecord aRead = a;
        aRead.tags.comment = "line one\r\nline two\r\nline three\rend";
        QCOMPARE(ParseRecord(records[1]), aRead);
        QCOMPARE(records[2], QString(odd).replace("\n", "\r\n"));
        QCOMPARE(ParseRecord(records[3]), b);
        QCOMPARE(records[4], last);
    }

    // A list under a megabyte is read once and its records taken from
    // memory; a longer one has them read again one by one. The same records,
    // the first and last of the file and those either side of the
    // megabyte, read the same either way.
    void recordsReadTheSameKeptOrReadAgain() {
        QList<ListRecord> rows;
        for (int i = 0; i < 40; ++i) {
            ListRecord r;
            r.inc = QString::number(i % 2);
            r.itemName = QString::fromUtf8("Caf\xc3\xa9 %1 & <\xf0\x9f\x8e\xb5>").arg(i);
            r.file = QStringLiteral("/music/%1.mp3").arg(i);
            r.rangeAll = "1";
            r.tags = {"Ti", "Ar", "Al", "1999", QString::number(i), "Ge", "one\r\ntwo"};
            rows << r;
        }
        const QString small = m_env->path("small.flst");
        QVERIFY(WriteListBytes(small, ComposeListBytes(rows)));
        QList<ListRecord> many = rows;
        ListRecord filler = rows.first();
        filler.tags.comment = QString(3000, QLatin1Char('x'));
        while (many.size() < 1200)
            many.insert(many.size() / 2, filler);
        const QString large = m_env->path("large.flst");
        QVERIFY(WriteListBytes(large, ComposeListBytes(many)));
        QVERIFY(QFileInfo(large).size() > (1 << 20));
        const QStringList fromSmall = testsupport::listRecords(small);
        const QStringList fromLarge = testsupport::listRecords(large);
        QCOMPARE(fromSmall.size(), rows.size());
        QCOMPARE(fromLarge.size(), many.size());
        for (int i = 0; i < rows.size(); ++i) {
            const int at = i < rows.size() / 2 ? i : many.size() - (rows.size() - i);
            QCOMPARE(fromLarge[at], fromSmall[i]);
            ListRecord read = ParseRecord(fromSmall[i]);
            QCOMPARE(read, rows[i]);
        }
        for (const QString& text : fromLarge)
            QVERIFY(text.startsWith("<ITEM>") && text.endsWith("</ITEM>"));
    }

    // A list save killed mid-write left its partial file beside the list;
    // the next save of any list in that folder removes it. The list itself
    // keeps its permissions.
    void killedListSaveIsSweptByTheNextSave() {
        QTemporaryDir dir;
        const QString list = dir.filePath("Main.flst");
        QVERIFY(itemlists::WriteListBytes(list, "old"));
        QVERIFY(QFile::setPermissions(list, QFile::ReadOwner | QFile::WriteOwner));
        Touch(dir.filePath(".Main.flst.part-Ab12Cd"));
        QString reason;
        QVERIFY2(itemlists::WriteListBytes(list, "new", &reason), qPrintable(reason));
        QCOMPARE(FilesIn(dir.path()), QStringList{"Main.flst"});
        QCOMPARE(ModeOf(list), mode_t(0600));
        QFile f(list);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("new"));
    }

    // A list kept as a link to a file in another folder (a synced one, say)
    // is saved into that file, and stays a link.
    void listKeptAsALinkIsSavedThroughIt() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("synced"));
        const QString target = dir.filePath("synced/Shared.flst");
        const QString list = dir.filePath("Shared.flst");
        QVERIFY(itemlists::WriteListBytes(target, "old"));
        QVERIFY(QFile::link(target, list));
        QString reason;
        QVERIFY2(itemlists::WriteListBytes(list, "new", &reason), qPrintable(reason));
        QVERIFY(QFileInfo(list).isSymLink());
        QCOMPARE(QFileInfo(list).symLinkTarget(), target);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("new"));
        QCOMPARE(FilesIn(dir.filePath("synced")), QStringList{"Shared.flst"});
    }
};

QTEST_GUILESS_MAIN(tst_itemslistfile)
#include "tst_itemslistfile.moc"
