// Paths, names, sizes, durations, folders and documents.
#include "TestEnv.h"

#include "core/ProgramCall.h"
#include "core/mdlFileSystem.h"
#include "core/mdlFunctions.h"
#include "core/mdlModes.h"

#include <QtTest>

#include <functional>
#include <optional>

using namespace core;

namespace {
// Drive resolver handed to ShellOpen by the shellOpen test. A path starting with "E:" in either
// case has those two characters replaced by "/media/disc-e", so "E:/" becomes "/media/disc-e/".
// Any other path, "F:" included, is returned unchanged.
QString resolveTestDrive(const QString& path) {
    if (path.startsWith(QLatin1String("E:"), Qt::CaseInsensitive)) return "/media/disc-e" + path.mid(2);
    return path;
}
} // namespace

class tst_functions : public QObject {
    Q_OBJECT
private slots:
    // Each row names one path helper, its input and the expected result. pathHelpers looks the
    // helper up by that name, so a row's fn must match a key of its map.
    void pathHelpers_data() {
        QTest::addColumn<QString>("fn");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Rows are titled "fn(input)", e.g. "GetFileName(/home/u/a.mp3)", so a failing row names
        // both the helper and the input.
        auto row = [](const char* fn, const char* input, const char* expected) {
            QTest::addRow("%s(%s)", fn, input) << QString(fn) << QString(input) << QString(expected);
        };
        row("GetFileName", "/home/u/a.mp3", "a.mp3");
        // A path ending in a slash has no file name, and a bare name is its own file name.
        row("GetFileName", "/home/u/", "");
        row("GetFileName", "a.mp3", "a.mp3");
        row("GetFileName", "", "");
        // The folder keeps its root: never a relative path.
        row("GetFolderPath", "/home/u/a.mp3", "/home/u/");
        row("GetFolderPath", "/a.mp3", "/");
        row("GetFolderPath", "/home//u/a.mp3", "/home//u/");
        // GetFolderPath keeps everything up to and including the last slash. A path that already
        // ends in one comes back unchanged, and doubled slashes survive.
        row("GetFolderPath", "/home/u/", "/home/u/");
        row("GetFolderPath", "song.mp3", "");
        row("GetFolderPath", "", "");
        row("GetParentFolder", "/home/u/a.mp3", "/home/u/");
        row("GetParentFolder", "/a/b/a", "/a/b/");
        row("GetParentFolder", "/a", "/");
        // Unlike GetFolderPath, a path that ends in a slash has no parent here, and neither does a
        // bare name. In "/a/b/a" only the final "a" is cut, not the first one.
        row("GetParentFolder", "/home/u/", "");
        row("GetParentFolder", "song.mp3", "");
        // GetFileExt returns the whole text after the last dot of the file name, however long; a
        // trailing dot or no dot gives "".
        row("GetFileExt", "x.abcdefghijklmnop", "abcdefghijklmnop");
        row("GetFileExt", "/m/a.b.mp3", "mp3");
        row("GetFileExt", "song", "");
        row("GetFileExt", "song.", "");
        // A dot in a folder name is no extension of the file.
        row("GetFileExt", "/my.dir/file", "");
        // GetExtension keeps at most the first 12 characters of that text: the 16 letters
        // "abcdefghijklmnop" become "abcdefghijkl". Letter case is kept.
        row("GetExtension", "x.abcdefghijklmnop", "abcdefghijkl");
        row("GetExtension", "a.MP3", "MP3");
        row("GetExtension", "/my.dir/file", "");
        // GetBaseName drops the last extension and then every remaining dot. "a.b.c" loses ".c",
        // then the dot in "a.b", giving "ab". A name without any dot gives "", while "song." gives
        // "song".
        row("GetBaseName", "a.b.c", "ab");
        row("GetBaseName", "my.song.mp3", "mysong");
        row("GetBaseName", "song", "");
        row("GetBaseName", "song.", "song");
        row("GetBaseName", ".mp3", "");
    }
    void pathHelpers() {
        QFETCH(QString, fn);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // Built once for all rows. value() of a name not in the map would give an empty function,
        // so each data row must use one of these six names.
        static const QMap<QString, std::function<QString(const QString&)>> fns{
            {"GetFileName", GetFileName},         {"GetFolderPath", GetFolderPath},
            {"GetParentFolder", GetParentFolder}, {"GetFileExt", GetFileExt},
            {"GetExtension", GetExtension},       {"GetBaseName", GetBaseName},
        };
        QCOMPARE(fns.value(fn)(input), expected);
    }

    void makeSafeFileName_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Space, ampersand and brackets each become one dash. " & " gives three dashes, " (" two
        // and ")" one, while the letters and ".mp3" stay.
        QTest::newRow("spaces, ampersand, brackets") << "Rock & Roll (Live).mp3"
                                                     << "Rock---Roll--Live-.mp3";
        const QString all = QString::fromUtf16(
            u"!/\\;:, $+&[](){}?*|<>\u05D6\uF893\u20AC@\u00A8~\u00B4`=%\u00BD#\u00A3'\"\u05D9");
        // The string holds 37 characters, and each must become exactly one dash, so the result is
        // as long as the input.
        QTest::newRow("all 37 replaced") << all << QString(37, '-');
        // Letters, digits, dot, dash, underscore and the accented letters of this row pass through
        // untouched.
        QTest::newRow("kept") << QString::fromUtf16(u"a.b-c_D9\u00C4\u00E9")
                              << QString::fromUtf16(u"a.b-c_D9\u00C4\u00E9");
    }
    void makeSafeFileName() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(MakeSafeFileName(input), expected);
    }

    void isLegalFileName() {
        // An empty name counts as legal, and spaces, dots, brackets and semicolons are allowed.
        QVERIFY(IsLegalFileName(""));
        QVERIFY(IsLegalFileName("My list.1 (b);x"));
        // Each of the nine characters is put between "ab" and "c"; the failure message names the
        // character that was wrongly accepted.
        for (QChar c : QString("/\\:?*<>|\""))
            QVERIFY2(!IsLegalFileName("ab" + QString(c) + "c"), qPrintable(c));
    }

    void formatByteSize_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("expected");
        // A negative size gives an empty string; zero gives a bare "0".
        QTest::newRow("negative") << qint64(-1) << "";
        QTest::newRow("zero") << qint64(0) << "0";
        // These rows pin three significant digits: 5 gives "5.00", 512 "512", 1.5 KB "1.50 KB", 10
        // KB "10.0 KB" and 100 KB "100 KB". Below 1000 bytes no unit is shown.
        QTest::newRow("5 bytes, no unit") << qint64(5) << "5.00";
        QTest::newRow("512") << qint64(512) << "512";
        QTest::newRow("999") << qint64(999) << "999";
        // The unit switches at 1000 bytes, not at 1024: 1000 / 1024 = 0.9766, shown as "0.98 KB".
        QTest::newRow("1000 takes KB") << qint64(1000) << "0.98 KB";
        QTest::newRow("1536") << qint64(1536) << "1.50 KB";
        QTest::newRow("10 KB") << qint64(10240) << "10.0 KB";
        QTest::newRow("100 KB") << qint64(102400) << "100 KB";
        QTest::newRow("1 MB") << qint64(1048576) << "1.00 MB";
        // 5 × 1024³ = 5,368,709,120 does not fit in 32 bits, so the size must stay a qint64
        // through the division.
        QTest::newRow("5 GB, past 32 bits") << qint64(5) * 1024 * 1024 * 1024 << "5.00 GB";
        QTest::newRow("1 TB") << (qint64(1) << 40) << "1.00 TB";
    }
    void formatByteSize() {
        // The environment's services supply the locale the formatting reads, as
        // sizesUseTheLocaleDecimalSeparator shows by fixing a German locale.
        testsupport::TestEnv env(false);
        QFETCH(qint64, size);
        QFETCH(QString, expected);
        QCOMPARE(FormatByteSize(size), expected);
    }

    void formatFileSize_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("expected");
        // Below 1000 bytes FormatFileSize differs from FormatByteSize: it writes the count with
        // "bytes". Its KB range also runs up to 999 KB.
        QTest::newRow("0") << qint64(0) << "0 bytes";
        QTest::newRow("999") << qint64(999) << "999 bytes";
        QTest::newRow("1000") << qint64(1000) << "0.98 KB";
        // 1022976 = 999 × 1024 is the last size shown in KB. One byte more gives 1022977 / 1048576
        // = 0.9756, so "0.98 MB".
        QTest::newRow("1022976 = 999 KB") << qint64(1022976) << "999 KB";
        QTest::newRow("one more takes MB") << qint64(1022977) << "0.98 MB";
        QTest::newRow("15 KB") << qint64(15360) << "15.0 KB";
        // 102912 is 100.5 KB and 103936 is 101.5 KB: each half rounds to its even neighbour, 100
        // and 102.
        QTest::newRow("100.5 KB to even") << qint64(102912) << "100 KB";
        QTest::newRow("101.5 KB to even") << qint64(103936) << "102 KB";
        QTest::newRow("5 GB") << qint64(5) * 1024 * 1024 * 1024 << "5.00 GB";
        // 9 × 512 × 1024³ = 4.5 × 1024⁴, so "4.50 TB".
        QTest::newRow("4.5 TB") << qint64(9) * 512 * 1024 * 1024 * 1024 << "4.50 TB";
    }
    void formatFileSize() {
        testsupport::TestEnv env(false);
        QFETCH(qint64, size);
        QFETCH(QString, expected);
        QCOMPARE(FormatFileSize(size), expected);
    }

    void sizesUseTheLocaleDecimalSeparator() {
        testsupport::TestEnv env(false);
        // Only the decimal separator follows the locale: "1.50" becomes "1,50", while the unit
        // words stay as they are.
        env.services().fixedLocale = QLocale(QLocale::German, QLocale::Germany);
        QCOMPARE(FormatByteSize(1536), QString("1,50 KB"));
        QCOMPARE(FormatFileSize(1536), QString("1,50 KB"));
        QCOMPARE(FormatFileSize(999), QString("999 bytes"));
    }

    void secondsToTime_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // The hours field is neither padded nor wrapped at 24: 100000 s = 27 × 3600 + 46 × 60 +
        // 40, so "27:46:40".
        QTest::newRow("0") << qint64(0) << "0:00:00";
        QTest::newRow("59") << qint64(59) << "0:00:59";
        QTest::newRow("3600") << qint64(3600) << "1:00:00";
        QTest::newRow("3661") << qint64(3661) << "1:01:01";
        QTest::newRow("100000") << qint64(100000) << "27:46:40";
        QTest::newRow("100 hours") << qint64(360000) << "100:00:00";
    }
    void secondsToTime() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        // Each row is checked in both directions, so any text SecondsToTime writes must parse back
        // to the same count.
        QCOMPARE(SecondsToTime(seconds), text);
        // What is written reads back, within a day and beyond.
        QCOMPARE(TimeToSeconds(text), seconds);
    }

    void timeToSeconds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("time of day") << "1:02:03" << qint64(3723);
        // Two fields are read as hours and minutes: 3 × 3600 + 20 × 60 = 12000.
        QTest::newRow("hours and minutes") << "3:20" << qint64(12000);
        // A PM suffix adds twelve hours: 13 × 3600 + 2 × 60 + 3.
        QTest::newRow("afternoon") << "1:02:03 PM" << qint64(13 * 3600 + 123);
        QTest::newRow("not a time of day") << "100:00:00" << qint64(360000);
        // Fields are not held to clock ranges: 75 minutes give 75 × 60 = 4500 s.
        QTest::newRow("minutes past 59 stay") << "0:75:00" << qint64(4500);
        // Text that is empty, has a single field or holds a non-number in any field yields 0
        // rather than an error.
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("one field") << "5" << qint64(0);
        QTest::newRow("word") << "abc" << qint64(0);
        QTest::newRow("field not a number") << "1:xx:00" << qint64(0);
    }
    void timeToSeconds() {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        QCOMPARE(TimeToSeconds(text), seconds);
    }

    void createFolderTree() {
        testsupport::TestEnv env(false);
        const QString deep = env.root() + "/a/b/c";
        // CreateFolderTree returns 0 on success and accepts a trailing slash. It returns 0 again
        // when the whole tree already exists.
        QCOMPARE(CreateFolderTree(deep + "/"), 0);
        QVERIFY(IsFolder(deep));
        QCOMPARE(CreateFolderTree(deep), 0); // already there
        QVERIFY(!IsFolder(env.root() + "/missing"));

        // A file in the way stops the walk; nothing below it is made.
        QFile blocker(env.root() + "/a/file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!IsFolder(blocker.fileName()));
        // The file at "a/file" blocks the walk, so the call returns non-zero and "x" below it is
        // never made.
        QVERIFY(CreateFolderTree(env.root() + "/a/file/x/y") != 0);
        QVERIFY(!QFileInfo::exists(env.root() + "/a/file/x"));
        // An empty path is no error: 0 is returned.
        QCOMPARE(CreateFolderTree(QString()), 0);
    }

    void shellOpen_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("url"); // "" = nothing opened; "{home}" = the program folder
        QTest::newRow("folder") << "/home/u/Music/"
                                << "file:///home/u/Music/";
        QTest::newRow("document") << "/home/u/a b.mp3"
                                  << "file:///home/u/a b.mp3";
        QTest::newRow("web address") << "https://example.org/x?y=1"
                                     << "https://example.org/x?y=1";
        QTest::newRow("www address") << "www.example.org"
                                     << "http://www.example.org";
        // A relative target is resolved against the program folder. The row writes that folder as
        // "{home}", which shellOpen replaces with env.home() as a file URL.
        QTest::newRow("relative: program folder") << "help/index.html"
                                                  << "{home}/help/index.html";
        // "E:/" goes through resolveTestDrive to "/media/disc-e/". "F:" comes back unchanged, and
        // for it the test expects nothing to be opened.
        QTest::newRow("drive root") << "E:/"
                                    << "file:///media/disc-e/";
        QTest::newRow("drive unknown") << "F:"
                                       << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void shellOpen() {
        testsupport::TestEnv env(false);
        QFETCH(QString, target);
        QFETCH(QString, url);
        // The resolver is cleared straight after the call and before any check, so a failing row
        // cannot leave it in place for later rows or tests.
        SetShellDriveResolver(resolveTestDrive);
        ShellOpen(nullptr, target);
        SetShellDriveResolver(nullptr);
        if (url.isEmpty()) {
            // An empty expected URL means the call must not hand anything to the services at all.
            QVERIFY(env.services().openedUrls.isEmpty());
            return;
        }
        url.replace("{home}", QUrl::fromLocalFile(env.home()).toString());
        // Exactly one URL must reach the services, and its text must match the row.
        QCOMPARE(env.services().openedUrls.size(), 1);
        QCOMPARE(env.services().openedUrls[0].toString(), url);
    }

    // What the desktop cannot open is told, with its reason, in a message box
    // (after the event that asked): a folder, a document and a web address.
    void shellOpenTellsWhyItCannot_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("shown");
        QTest::newRow("folder") << "/home/u/Music/"
                                << "/home/u/Music/";
        QTest::newRow("document") << "/home/u/a b.mp3"
                                  << "/home/u/a b.mp3";
        QTest::newRow("web address") << "https://example.org/x"
                                     << "https://example.org/x";
    }
    void shellOpenTellsWhyItCannot() {
        testsupport::TestEnv env(false);
        QFETCH(QString, target);
        QFETCH(QString, shown);
        // With a failure reason set, the services' open fails with that text, yet the attempt is
        // still recorded in openedUrls.
        env.services().openUrlFailure = "No program opens it.";
        ShellOpen(nullptr, target);
        QCOMPARE(env.services().openedUrls.size(), 1);
        // The message arrives later, so QTRY_COMPARE spins the event loop until it appears.
        QTRY_COMPARE(env.services().messages.size(), 1);
        // The prompt is "Cannot open ", then the target as given, two CRLFs and the reason.
        QCOMPARE(env.services().messages[0].prompt, "Cannot open " + shown + "\r\n\r\nNo program opens it.");
        QCOMPARE(env.services().messages[0].style, int(vbInformation));
    }

    // The desktop's opener is run as a program and waited for: its end says
    // whether the address was opened. One that starts but cannot open it
    // (xdg-open without a program for folders ends with 3) is a failure,
    // with the reason; so is a desktop without an opener.
    void desktopOpenerAnswersWhenItHasEnded_data() {
        QTest::addColumn<int>("exitCode"); // -1: no opener on PATH
        QTest::addColumn<QString>("failure");
        QTest::newRow("opened") << 0 << "";
        QTest::newRow("no method available") << 3
                                             << "This desktop has no program set up to open it (xdg-open "
                                                "ended with code 3: no method available).";
        QTest::newRow("action failed")
            << 4 << "The program that opens it failed (xdg-open ended with code 4: the action failed).";
        QTest::newRow("no opener")
            << -1 << "This desktop has no program to open it with (xdg-open is not installed).";
    }
    void desktopOpenerAnswersWhenItHasEnded() {
        QFETCH(int, exitCode);
        QFETCH(QString, failure);
        testsupport::TestEnv env(false);
        // chopped(1) drops the trailing "x", leaving a folder path with its final slash and a
        // space inside it.
        const QString folder = env.path("Music/My Songs/x").chopped(1);
        std::optional<testsupport::FakeOpener> opener;
        const QByteArray oldPath = qgetenv("PATH");
        // A non-negative code installs a fake opener that ends with that code. For -1, PATH
        // instead points at the environment's "empty" folder (env.path("empty/x") less its last
        // two characters), so no opener is found.
        if (exitCode >= 0)
            opener.emplace(env, exitCode);
        else
            qputenv("PATH", QFile::encodeName(env.path("empty/x").chopped(2)));
        std::optional<QString> answer;
        // The callback receives the failure text, which is "" when the opener ended with 0.
        RunDesktopOpener(QUrl::fromLocalFile(folder), [&](const QString& why) { answer = why; });
        QVERIFY(!answer); // never from inside the call
        QTRY_VERIFY(answer.has_value());
        // PATH is put back before the answer is compared.
        qputenv("PATH", oldPath);
        QCOMPARE(*answer, failure);
        // Only an installed fake opener can report calls; it must have been run exactly once, with
        // the folder path.
        if (opener) QCOMPARE(opener->Calls(), QStringList{folder});
    }

    // ShellOpen waits for the opener without holding up the caller, and says
    // what the opener could not open once it has ended.
    void shellOpenTellsWhatTheOpenerCouldNotOpen() {
        testsupport::TestEnv env(false);
        // With realOpener set, the test expects ShellOpen to run the fake opener. The third
        // FakeOpener argument makes the test hold the opener until Release is called.
        env.services().realOpener = true;
        testsupport::FakeOpener opener(env, 3, true);
        const QString folder = env.path("Music/x").chopped(1);
        ShellOpen(nullptr, folder);
        QTRY_COMPARE(opener.Calls(), QStringList{folder}); // it runs, and we are not waiting for it
        // One more pass of the event loop, so that a message queued while the opener is held would
        // show up before the check.
        QCoreApplication::processEvents();
        QVERIFY(env.services().messages.isEmpty());
        // Letting the opener end with code 3 is what brings the message.
        opener.Release();
        QTRY_COMPARE(env.services().messages.size(), 1);
        QCOMPARE(env.services().messages[0].prompt,
                 "Cannot open " + folder +
                     "\r\n\r\nThis desktop has no program set up to open it "
                     "(xdg-open ended with code 3: no method available).");
        QCOMPARE(env.services().messages[0].style, int(vbInformation));
        // The box carries the program's title.
        QCOMPARE(env.services().messages[0].title, AppTitle());
    }
};

QTEST_MAIN(tst_functions)
#include "tst_functions.moc"
