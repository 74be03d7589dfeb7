// File-name and tag templates, output paths, the progress caption and the
// time-left estimate.
#include "core/mdlSupportedDestination.h"
#include "jobs/BatchTemplates.h"

#include <QtTest>

using namespace core;
using namespace jobs;

// Qt Test case for the batch naming helpers. Every test builds its contexts by hand, using the
// fixed instant from at() and, where a locale matters, QLocale::c(), so expected strings do not
// depend on the machine's clock or settings. The time 09:05:07 also shows whether hours, minutes
// and seconds are zero-padded.
class tst_BatchTemplates : public QObject {
    Q_OBJECT

    static QDateTime at() { return QDateTime(QDate(2026, 8, 12), QTime(9, 5, 7)); }

private slots:
    // Each row feeds one CreateDestFileName call: the template, the row number for [123], the
    // source path, the item's name, a destination format text, and the expected name. The rows
    // show where each token reads from. [file_name] comes from the source path: row "dots in the
    // name" ignores item "x". [item_name] and [source_extension] come from the item name: row
    // "item without extension" yields no "ogg".
    void fileNames_data() {
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // Format texts follow "NAME - description (*.ext)", and the rows expect DestExtensionOf to
        // give "mp3" and "wav" from these two.
        const QString mp3 = "MP3 - MPEG-1 Audio Layer 3 (*.mp3)";
        const QString wav = "WAV - Waveform Audio Format (*.wav)";
        QTest::newRow("plain") << "[file_name].[dest_extension]" << 1 << "/m/Song.wma"
                               << "Song.wma" << mp3 << "Song.mp3";
        QTest::newRow("row and both extensions")
            << "[file_name]_[123].[source_extension].[dest_extension]" << 3 << "/m/Intro.wav"
            << "Intro.WAV" << wav << "Intro_3.wav.wav";
        // The extension "mp3" is dropped and the remaining dots are removed, so "my.song.live"
        // becomes "mysonglive".
        QTest::newRow("dots in the name") << "[file_name]" << 1 << "/m/my.song.live.mp3"
                                          << "x" << mp3 << "mysonglive";
        // Without any dot, [file_name] comes out empty, leaving only ".mp3".
        QTest::newRow("no dot") << "[file_name].[dest_extension]" << 1 << "/m/noext"
                                << "noext" << mp3 << ".mp3";
        QTest::newRow("convert extension") << "[item_name].[convert_extension]" << 1 << "/m/a.wav"
                                           << "A b" << mp3 << "A b.mp3";
        // A format text with no " - " part gives no extension, and the unresolved token then stays
        // in the name literally.
        QTest::newRow("format without dash") << "[file_name].[dest_extension]" << 1 << "/m/a.wav"
                                             << "a"
                                             << "MP3"
                                             << "a.[dest_extension]";
        // Time is zero-padded and uses dashes, so 9:05:07 becomes "09-05-07".
        QTest::newRow("time") << "[time]" << 1 << "/m/a.wav"
                              << "a" << mp3 << "09-05-07";
        // File-name tokens are matched case-sensitively, so upper-case forms are left as written,
        // the reverse of the tag tokens in tags().
        QTest::newRow("upper case stays") << "[DATE]-[FILE_NAME]" << 1 << "/m/a.wav"
                                          << "a" << mp3 << "[DATE]-[FILE_NAME]";
        // A CD track's ".cda" is no format: it never reaches an output name.
        QTest::newRow("CD track, both extensions")
            << "[file_name].[source_extension].[dest_extension]" << 1 << "E:/Track01.cda"
            << "Track01.cda" << wav << "Track01.wav";
        // With an empty source extension, the dot that followed it is dropped too, so the name
        // does not start with ".".
        QTest::newRow("CD track, extension first")
            << "[source_extension].[file_name]" << 2 << "E:/Track02.cda"
            << "Track02.cda" << wav << "Track02";
        // [item_name] also loses the item's ".cda", so a looked-up title "First Song.cda" yields
        // "First Song.mp3".
        QTest::newRow("CD track named by FreeDB") << "[item_name].[dest_extension]" << 4 << "E:/Track04.cda"
                                                  << "First Song.cda" << mp3 << "First Song.mp3";
        QTest::newRow("item without extension")
            << "[file_name].[source_extension].[dest_extension]" << 1 << "/m/Intro.ogg"
            << "Intro" << wav << "Intro.wav";
        // Slash, tab and NUL are stripped from values, so "AC/DC", tab, "live", NUL, "x" gives
        // "ACDClivex", and a value cannot add a folder level.
        QTest::newRow("values lose slashes and control characters")
            << "[item_name]" << 1 << "/m/a.wav" << QString("AC/DC\tlive") + QChar(0) + "x" << mp3
            << "ACDClivex";
    }
    void fileNames() {
        QFETCH(QString, tmpl);
        QFETCH(int, row);
        QFETCH(QString, source);
        QFETCH(QString, item);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        FileNameContext c;
        c.row = row;
        c.sourcePath = source;
        c.itemName = item;
        c.destExtension = DestExtensionOf(format);
        c.now = at();
        c.locale = QLocale::c();
        QCOMPARE(CreateDestFileName(tmpl, c), expected);
    }

    // Every built-in template, for a CD track and for a file, with every
    // format offered: no token and no ".cda" is left in the name.
    void builtInTemplatesLeaveNoToken() {
        // Seven templates, each run with every format text and two sources (a CD track and an
        // ordinary file), so the loops check 14 names per format.
        const QStringList templates{"[file_name].[dest_extension]",
                                    "[file_name].[source_extension].[dest_extension]",
                                    "[file_name]_[123].[dest_extension]",
                                    "[file_name]_[123].[source_extension].[dest_extension]",
                                    "[123].[dest_extension]",
                                    "[123].[source_extension].[dest_extension]",
                                    "[item_name]_[date]_[time].[convert_extension]"};
        for (const QString& format : core::DestinationFormatTexts())
            for (const QString& tmpl : templates)
                for (const auto& [source, item] :
                     {std::pair<QString, QString>{"D:/Track07.cda", "Track07.cda"},
                      {"/music/Song.ogg", "Song.ogg"}}) {
                    FileNameContext c;
                    c.row = 7;
                    c.sourcePath = source;
                    c.itemName = item;
                    c.destExtension = DestExtensionOf(format);
                    c.now = at();
                    c.locale = QLocale::c();
                    const QString name = CreateDestFileName(tmpl, c);
                    // A ".." in the name would mean an empty part between two dots, such as an
                    // empty [source_extension] whose dot was kept.
                    QVERIFY2(!name.contains('[') && !name.contains(']') && !name.contains("cda") &&
                                 !name.contains(".."),
                             qPrintable(tmpl + " -> " + name));
                }
    }

    void dateInFileNameHasNoSlash() {
        FileNameContext c;
        c.now = at();
        c.locale = QLocale(QLocale::English, QLocale::UnitedStates); // M/d/yy
        const QString name = CreateDestFileName("[date]", c);
        QVERIFY(!name.contains('/'));
        // Under that pattern the date renders as 8/12/26, and each slash has to come out as a
        // dash.
        QCOMPARE(name, QString("8-12-26"));
    }

    // Tag tokens are upper case and [YEAR] takes its year from now, 2026 here. The lower-case
    // "[date]" is left alone, and an empty template gives an empty QString.
    void tags() {
        TagContext t;
        t.now = at();
        t.locale = QLocale::c();
        t.trackNum = "1";
        t.itemName = "Intro";
        t.range = "00:00:05 - 00:00:10";
        t.sourceName = "Intro.wav";
        t.productName = "Corvane";
        t.productVersion = "1.2";
        QCOMPARE(CreateID3TagsString("Track [TRACK_NUM]", t), QString("Track 1"));
        QCOMPARE(CreateID3TagsString("[ITEM_NAME] ([RANGE])", t), QString("Intro (00:00:05 - 00:00:10)"));
        QCOMPARE(CreateID3TagsString("[PROG_NAME] [PROG_VERSION] [YEAR] [SOURCE_NAME]", t),
                 QString("Corvane 1.2 2026 Intro.wav"));
        QCOMPARE(CreateID3TagsString("[date] stays", t), QString("[date] stays"));
        QCOMPARE(CreateID3TagsString("", t), QString());
        // The short token set leaves the item's own tokens as written.
        t.itemName.reset();
        t.range.reset();
        t.sourceName.reset();
        // Once the three optionals are reset, only [TRACK_NUM] is still replaced.
        QCOMPARE(CreateID3TagsString("[ITEM_NAME] [RANGE] [SOURCE_NAME] [TRACK_NUM]", t),
                 QString("[ITEM_NAME] [RANGE] [SOURCE_NAME] 1"));
    }

    void outputPaths_data() {
        QTest::addColumn<QString>("dest");
        QTest::addColumn<QString>("under");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // empty: refused
        // A destination without a trailing slash still gets one before the name.
        QTest::newRow("plain") << "/out"
                               << ""
                               << "a.mp3"
                               << "/out/a.mp3";
        QTest::newRow("sub-folder") << "/out/"
                                    << "Rock/"
                                    << "a.mp3"
                                    << "/out/Rock/a.mp3";
        // Each ".." level, whether in the sub-folder or in the name, becomes "-", so the joined
        // path stays under "/out/".
        QTest::newRow("dot-dot levels") << "/out/"
                                        << "../"
                                        << "../a.mp3"
                                        << "/out/-/-/a.mp3";
        // A lone "." is replaced by "-" in the same way.
        QTest::newRow("dot level") << "/out/"
                                   << ""
                                   << "."
                                   << "/out/-";
        // Empty levels are collapsed rather than refused.
        QTest::newRow("doubled slash") << "/out/"
                                       << ""
                                       << "x//a.mp3"
                                       << "/out/x/a.mp3";
        // An empty name, a name ending in a slash, or an empty destination each yield
        // std::nullopt, which the test reads back as an empty string.
        QTest::newRow("no name") << "/out/"
                                 << "Rock/"
                                 << ""
                                 << "";
        QTest::newRow("ends with slash") << "/out/"
                                         << ""
                                         << "a/"
                                         << "";
        QTest::newRow("no destination") << ""
                                        << ""
                                        << "a.mp3"
                                        << "";
    }
    void outputPaths() {
        QFETCH(QString, dest);
        QFETCH(QString, under);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const std::optional<QString> p = JoinOutputPath(dest, under, name);
        // value_or turns a refusal into the empty string that the refused rows expect.
        QCOMPARE(p.value_or(QString()), expected);
    }

    // A typed sub-folder is cleaned level by level: nothing climbs out of the
    // destination, starts at the root or is hidden.
    void subFolders_data() {
        // "under" is the cleaned folder with a trailing slash, or empty when no level is left.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("under");
        QTest::newRow("plain") << "Rock"
                               << "Rock/";
        QTest::newRow("two levels") << "Rock/70s"
                                    << "Rock/70s/";
        QTest::newRow("up one level") << "../x"
                                      << "-/x/";
        // The leading slash is dropped, so "/etc/cron.d" becomes the relative "etc/cron.d/", and a
        // dot inside a level is kept.
        QTest::newRow("absolute") << "/etc/cron.d"
                                  << "etc/cron.d/";
        // Levels are mapped one at a time rather than resolved, so "a/../../b" keeps all four
        // levels as "a/-/-/b/".
        QTest::newRow("down and further up") << "a/../../b"
                                             << "a/-/-/b/";
        // A level made only of dots, three here, becomes a single "-".
        QTest::newRow("dots only") << "..."
                                   << "-/";
        // A leading dot gets a "-" in front of it instead of being removed.
        QTest::newRow("hidden") << ".cache"
                                << "-.cache/";
        QTest::newRow("control characters") << QString("new\nline\t") << "newline/";
        // With no non-empty level left, the result is empty, and the join puts the file straight
        // under the destination.
        QTest::newRow("slashes only") << "//"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void subFolders() {
        QFETCH(QString, typed);
        QFETCH(QString, under);
        // With the first argument false, the typed text is ignored and an empty string comes back
        // in every row.
        QCOMPARE(GetUnderFolder(true, typed), under);
        QCOMPARE(GetUnderFolder(false, typed), QString());
        // The cleaned folder must pass through JoinOutputPath unchanged, since the expected path
        // is simply "/out/" + under + "a.mp3".
        const std::optional<QString> p = JoinOutputPath("/out/", GetUnderFolder(true, typed), "a.mp3");
        QCOMPARE(p.value_or(QString()), "/out/" + under + "a.mp3");
    }

    // Titles that clean down to nothing or to dots give no hidden file, and a
    // title of tens of thousands of characters (as a CDDB answer may hold)
    // gives a name within the file system's limit that keeps its extension.
    void namesFromTitles_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected"); // empty: only checked for length and form
        // "/" is stripped to nothing and replaced by "-", giving "-.mp3".
        QTest::newRow("slash") << "/"
                               << "/out/-.mp3";
        // "." becomes "-." by the leading-dot rule, and ".mp3" is then appended, hence the double
        // dot.
        QTest::newRow("dot") << "."
                             << "/out/-..mp3";
        QTest::newRow("dots") << ".."
                              << "/out/-...mp3";
        QTest::newRow("leading dot") << ".hidden"
                                     << "/out/-.hidden.mp3";
        // Alternates ASCII 'a' with U+00E9, which takes two UTF-8 bytes, so a cut at an arbitrary
        // byte count could split a character.
        QString longTitle;
        for (int i = 0; i < 20000; ++i)
            longTitle += (i % 2) ? QChar(0x00E9) : QChar(u'a');
        QTest::newRow("very long") << longTitle << "";
        QString notes; // four bytes each
        for (int i = 0; i < 10000; ++i)
            notes += QStringLiteral("\U0001F3B5");
        QTest::newRow("very long, four bytes each") << notes << "";
    }
    void namesFromTitles() {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        FileNameContext c;
        c.row = 1;
        c.sourcePath = "D:/Track01.cda";
        c.itemName = title;
        c.destExtension = QString("mp3");
        c.now = at();
        c.locale = QLocale::c();
        const QString name = CreateDestFileName("[item_name].[dest_extension]", c);
        // An empty sub-folder puts the name directly under "/out/".
        const std::optional<QString> path = JoinOutputPath("/out/", QString(), name);
        QVERIFY(path);
        if (!expected.isEmpty()) {
            QCOMPARE(*path, expected);
            return;
        }
        // mid(5) drops the five characters of "/out/".
        const QString file = path->mid(5);
        QVERIFY(!file.contains(u'/'));
        QVERIFY(file.endsWith(".mp3"));
        const QByteArray bytes = file.toUtf8();
        QVERIFY(bytes.size() <= kMaxOutputNameBytes);
        // A UTF-8 character takes at most four bytes, so a name cut at a character boundary must
        // end within four bytes of the limit.
        QVERIFY(bytes.size() > kMaxOutputNameBytes - 4); // cut, not emptied
        QCOMPARE(QString::fromUtf8(bytes), file);        // no character cut in two
        // The kept text must be a prefix of the title with ".mp3" put back after the cut, so
        // truncation removes characters only from the title's end.
        QVERIFY(title.startsWith(file.chopped(4)));
    }

    void numberedPaths() {
        // The number goes before the last extension, or at the end when there is none.
        QCOMPARE(NumberedPath("/o/a.mp3", 2), QString("/o/a (2).mp3"));
        QCOMPARE(NumberedPath("/o/a", 3), QString("/o/a (3)"));
        // The dot in the folder "o.d" is not taken as an extension.
        QCOMPARE(NumberedPath("/o.d/a", 2), QString("/o.d/a (2)"));
        // The first two candidates are taken, so UniqueOutputPath moves on to " (3)". The lambda
        // is its only view of which paths exist.
        QStringList taken{"/o/a.mp3", "/o/a (2).mp3"};
        QCOMPARE(UniqueOutputPath("/o/a.mp3", [&](const QString& p) { return taken.contains(p); }),
                 QString("/o/a (3).mp3"));
    }

    void progressAndTime() {
        // The second percentage is the second argument over the third: 50 / 300 × 100 = 16.666…,
        // printed to 15 significant digits, and 130 / 400 × 100 = 32.5.
        QCOMPARE(ProgressCaption(50, 50, 300, QLocale::c()),
                 QString("Converting... [ 50% / 16.6666666666667% ]"));
        QCOMPARE(ProgressCaption(30, 130, 400, QLocale::c()), QString("Converting... [ 30% / 32.5% ]"));
        // The locale sets the decimal separator, which is a comma in German.
        QCOMPARE(ProgressCaption(30, 130, 400, QLocale(QLocale::German)),
                 QString("Converting... [ 30% / 32,5% ]"));
        // 93 = 31 × (600 − 100 − 50) / (100 + 50). In the next check, a zero second argument gives
        // 0.
        QCOMPARE(TimeLeftSeconds(31, 50, 100, 600), qint64(93));
        QCOMPARE(TimeLeftSeconds(31, 0, 100, 600), qint64(0));
        // Here 600 + 50 already exceeds 600, so the result is held at 0.
        QCOMPARE(TimeLeftSeconds(10, 50, 600, 600), qint64(0)); // never negative
        // By the same arithmetic, 5 × (3 − 2) / 2 = 2.5 and 7 × 1 / 2 = 3.5.
        QCOMPARE(TimeLeftSeconds(5, 2, 0, 3), qint64(2));       // 2.5 to even
        QCOMPARE(TimeLeftSeconds(7, 2, 0, 3), qint64(4));       // 3.5 to even
        // ItemSecondsAt rounds the same way: 50% of 5 is 2.5, giving 2, and 50% of 7 is 3.5,
        // giving 4.
        QCOMPARE(ItemSecondsAt(50, 5), 2);
        QCOMPARE(ItemSecondsAt(50, 7), 4);
        // 93 seconds is 00:01:33. Hours do not wrap at a day, so 90000 seconds shows as 25:00:00.
        QCOMPARE(TimeLeftText(93), QString("Time Left: 00:01:33"));
        QCOMPARE(TimeLeftText(90000), QString("Time Left: 25:00:00"));
    }
};

// QTEST_GUILESS_MAIN runs the case without a GUI application object, and the .moc include supplies
// Q_OBJECT's meta-object code because the class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_BatchTemplates)
#include "tst_batchtemplates.moc"
