// Saving the tags of an MP3 file as one change: a save killed at any point of
// its way, or stopped by a full disk, leaves the file with both old tags or
// both new ones, never one of each; and the hidden copy a killed save leaves
// goes with the next save into that folder, whatever kind of save it is,
// while a copy a running save still writes stays.
#include "TagFixtures.h"
#include "files/PartialFiles.h"
#include "id3/TagError.h"
#include "id3/TagFile.h"
#include "id3/cMP3ID3v1.h"
#include "id3/cMP3ID3v2.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace id3;
using namespace tagtests;

namespace {

QByteArray Audio() {
    QByteArray a("\xFF\xFB\x90\x00", 4);
    for (int i = 0; i < 6000; ++i)
        a.append(char(i * 11 + 3));
    return a;
}

// An ID3v2 tag with no room to spare, and one with room for a longer one.
QByteArray TightTag() {
    return Tag(3, Frame("TIT2", Text("Old title")));
}
QByteArray RoomyTag(const QByteArray& title = "Old title") {
    return Tag(3, Frame("TIT2", Text(title)), 600);
}
const QString kLongTitle = QStringLiteral("A title far too long for the room the old tag had");

// A cover picture of 2 MB, more than a tag holds of one frame: its bytes
// differ all along, so a copy that shifts or drops any shows.
QByteArray BigPicture() {
    QByteArray picture("\0image/png\0\x03\0", 13);
    quint32 x = 12345;
    while (picture.size() < (2 << 20)) {
        x = x * 1103515245u + 12345u;
        picture.append(char(x >> 23));
    }
    return picture;
}
QByteArray TagWithBigPicture() {
    return Tag(3,
               Frame("TIT2", Text("Old title")) + Frame("APIC", BigPicture()) +
                   Frame("PRIV", QByteArray("me\0\x01\x02", 5)),
               600);
}
// A version 2.2 frame: a three-letter id and a three-byte size.
QByteArray FrameV22(const char* id, const QByteArray& body) {
    return QByteArray(id) + BE32(quint32(body.size())).mid(1) + body;
}

QByteArray V1Record(const QString& title) {
    cMP3ID3v1 v1;
    v1.setTitle(title);
    v1.setArtist(QStringLiteral("Artist"));
    v1.setGenre(255);
    return v1.RenderTag();
}

// One save as the tag editor makes it: the chosen tags read, edited, written.
struct Save {
    bool v1 = true, v2 = true;
    QString title;     // into both tags
    QString copyright; // into the ID3v2 tag only; empty leaves it
};

void RunSave(const Save& s, const QString& path) {
    cMP3ID3v1 v1;
    cMP3ID3v2 v2;
    if (s.v1) v1.setMP3File(path);
    if (s.v2) v2.setMP3File(path);
    v1.setTitle(s.title);
    if (!s.v2) {
        v1.Update();
        return;
    }
    v2.setTitle(s.title);
    if (!s.copyright.isEmpty()) v2.setCopyright(s.copyright);
    v2.Update(s.v1 ? &v1 : nullptr);
}

// The hidden names in a folder: what a save may leave behind.
QStringList HiddenIn(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden | QDir::System)
        .filter(QRegularExpression("^\\."));
}

QStringList s_steps;
void RecordStep(const char* step) {
    s_steps << QString::fromLatin1(step);
}

char s_killAt[64];
void KillAtStep(const char* step) {
    if (std::strcmp(step, s_killAt) == 0) ::raise(SIGKILL);
}

// Runs the save in a child process killed at the step; true when the kill came.
bool KilledAt(const Save& s, const QString& path, const QString& step) {
    qstrncpy(s_killAt, step.toLatin1().constData(), sizeof s_killAt);
    const pid_t child = ::fork();
    if (child == 0) {
        SetSaveStepHook(KillAtStep);
        try {
            RunSave(s, path);
        } catch (const TagError&) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Runs the save in a child process whose files may not grow past `limit`
// bytes, as a full disk stops them; the error it raised, number and text.
QPair<int, QString> FailedWithFileSizeLimit(const Save& s, const QString& path, rlim_t limit) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {-1, QString()};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit r{};
        ::getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &r);
        QByteArray out = "0\n";
        try {
            RunSave(s, path);
        } catch (const TagError& e) {
            out = QByteArray::number(e.Number) + '\n' + e.Description.toUtf8();
        }
        (void)!::write(pipeFds[1], out.constData(), size_t(out.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray got;
    char buf[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
        got.append(buf, n);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    const qsizetype nl = got.indexOf('\n');
    return {got.left(nl).toInt(), QString::fromUtf8(got.mid(nl + 1))};
}

// Both tags as mutagen reads them: the ID3v2 title and the ID3v1 title.
const char* kTitles = R"PY(
import sys, json
from mutagen.id3 import ID3, ParseID3v1
path = sys.argv[1]
out = {}
try:
    out['v2'] = str(ID3(path, load_v1=False).get('TIT2', ''))
except Exception:
    out['v2'] = None
with open(path, 'rb') as fh:
    fh.seek(-128, 2)
    v1 = ParseID3v1(fh.read(128))
out['v1'] = str(v1.get('TIT2', '')) if v1 else None
print(json.dumps(out))
)PY";

} // namespace

Q_DECLARE_METATYPE(Save)

class tst_tags_save : public QObject {
    Q_OBJECT

    // The files and saves the tests run on: a tag that must grow, a tag that
    // has room, only one of the two parts changing, one tag only.
    void saves() {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<Save>("save");
        QTest::addColumn<bool>("rebuilt"); // through the hidden copy, else in place
        const QByteArray a = Audio(), tight = TightTag(), roomy = RoomyTag();
        QTest::newRow("both tags, the ID3v2 tag grows")
            << tight + a + V1Record("Old title") << Save{true, true, kLongTitle, {}} << true;
        QTest::newRow("both tags into a file without any")
            << a << Save{true, true, QStringLiteral("New"), {}} << true;
        QTest::newRow("both tags, both change in the room")
            << roomy + a + V1Record("Old title") << Save{true, true, QStringLiteral("New"), {}} << true;
        QTest::newRow("both tags, a record added beside a tag in its room")
            << roomy + a << Save{true, true, QStringLiteral("Old title"), {}} << false;
        QTest::newRow("both tags, only the ID3v2 tag changes")
            << roomy + a + V1Record("Old title")
            << Save{true, true, QStringLiteral("Old title"), QStringLiteral("(c) now")} << false;
        QTest::newRow("ID3v2 only, the tag grows")
            << tight + a + V1Record("Old title") << Save{false, true, kLongTitle, {}} << true;
        QTest::newRow("ID3v2 only, in its room")
            << roomy + a << Save{false, true, QStringLiteral("New"), {}} << false;
        QTest::newRow("ID3v1 only") << tight + a + V1Record("Old title")
                                    << Save{true, false, QStringLiteral("New"), {}} << false;
        QTest::newRow("both tags, a large picture copied from the file")
            << TagWithBigPicture() + a + V1Record("Old title") << Save{true, true, QStringLiteral("New"), {}}
            << true;
        QTest::newRow("a large picture, a record added beside it")
            << TagWithBigPicture() + a << Save{true, true, QStringLiteral("Old title"), {}} << false;
    }

private slots:
    void killedAtAnyStep_data() { saves(); }
    // Killed (SIGKILL) at each point the save passes, the file holds exactly
    // its old bytes, or once the change is made exactly the new ones; a next
    // save into the folder, in place, leaves no hidden copy behind.
    void killedAtAnyStep() {
        QFETCH(QByteArray, original);
        QFETCH(Save, save);
        QFETCH(bool, rebuilt);

        // The whole save once, for the new bytes and the steps it passes.
        QTemporaryDir reference;
        const QString refPath = reference.filePath("song.mp3");
        QVERIFY(WriteAll(refPath, original));
        s_steps.clear();
        SetSaveStepHook(RecordStep);
        RunSave(save, refPath);
        SetSaveStepHook(nullptr);
        const QByteArray updated = ReadAll(refPath);
        QVERIFY(updated != original);
        const QStringList steps = s_steps;
        const QString commit = rebuilt ? QStringLiteral("replaced") : QStringLiteral("written");
        QVERIFY2(steps.contains(commit), qPrintable(steps.join(' ')));
        QCOMPARE(steps.contains("copy-made"), rebuilt);
        // Both tags hold the new title, as another reader sees them.
        const QJsonObject titles = QJsonDocument::fromJson(RunPython(kTitles, {refPath})).object();
        if (save.v2) QCOMPARE(titles.value("v2").toString(), save.title);
        if (save.v1) QCOMPARE(titles.value("v1").toString(), save.title.left(30));

        QTemporaryDir folder;
        const QString path = folder.filePath("song.mp3");
        const QString next = folder.filePath("next.mp3");
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QString& step = steps.at(i);
            QVERIFY(WriteAll(path, original));
            QVERIFY2(KilledAt(save, path, step), qPrintable(step));
            const QByteArray after = ReadAll(path);
            const bool changed = i >= steps.indexOf(commit);
            QVERIFY2(after == (changed ? updated : original),
                     qPrintable(QStringLiteral("killed at %1: %2 bytes, old %3, new %4")
                                    .arg(step)
                                    .arg(after.size())
                                    .arg(original.size())
                                    .arg(updated.size())));
            // Killed while building its copy, it leaves the copy; any other
            // save into the folder, in place, takes it away.
            QCOMPARE(HiddenIn(folder.path()).size(),
                     rebuilt && !changed && i >= steps.indexOf("copy-made") ? 1 : 0);
            QVERIFY(WriteAll(next, RoomyTag("Next") + Audio()));
            RunSave(Save{false, true, QStringLiteral("Next %1").arg(i), {}}, next);
            QVERIFY2(HiddenIn(folder.path()).isEmpty(),
                     qPrintable(step + ": " + HiddenIn(folder.path()).join(' ')));
        }
    }

    // A frame larger than a tag holds (a picture) is left in the file while
    // the tag is open: asked for, it is read from there, and saving copies it
    // from there byte for byte, also on a second save of the same tag (from
    // where the first put it) and from a version 2.2 tag (its image format
    // made a MIME type). A file changed since its tag was read is not saved
    // from the frames left in it.
    void largeFramesStayInTheFile() {
        QTemporaryDir folder;
        const QString path = folder.filePath("song.mp3");
        const QByteArray audio = Audio();
        const QByteArray picture = BigPicture();
        QVERIFY(WriteAll(path, TagWithBigPicture() + audio + V1Record("Old title")));
        auto readBack = [&](const QString& file) {
            cMP3ID3v2 again;
            again.setMP3File(file);
            const QByteArray priv = again.TagsInFrame("PRIV") ? again.GetFrameData("PRIV", 1).body : "";
            return QStringList{again.Title(), QString::fromLatin1(Sha1(again.GetFrameData("APIC", 1).body)),
                               QString::fromLatin1(Sha1(priv))};
        };
        cMP3ID3v2 v2;
        v2.setMP3File(path);
        QCOMPARE(v2.GetFrameData("APIC", 1).body, picture);
        for (const QString title : {"New", "Newer title, longer than the room of the old tag"}) {
            cMP3ID3v1 v1;
            v1.setMP3File(path);
            v1.setTitle(title);
            v2.setTitle(title);
            v2.Update(&v1);
            QCOMPARE(readBack(path), (QStringList{title, QString::fromLatin1(Sha1(picture)),
                                                  QString::fromLatin1(Sha1(QByteArray("me\0\x01\x02", 5)))}));
            const QByteArray saved = ReadAll(path);
            QVERIFY(saved.endsWith(audio + V1Record(title)));
        }

        const QString old = folder.filePath("old.mp3");
        const QByteArray pic = QByteArray("\0JPG\x03\0", 6) + picture.mid(13);
        QVERIFY(WriteAll(old, Tag(2, FrameV22("TT2", Text("Old")) + FrameV22("PIC", pic)) + audio));
        cMP3ID3v2 v22;
        v22.setMP3File(old);
        const QByteArray asV23 = QByteArray("\0image/jpeg\0\x03\0", 14) + picture.mid(13);
        QCOMPARE(v22.GetFrameData("APIC", 1).body, asV23);
        v22.setTitle("New");
        v22.Update();
        QCOMPARE(readBack(old).mid(0, 2), (QStringList{"New", QString::fromLatin1(Sha1(asV23))}));

        QVERIFY(WriteAll(old, Tag(3, Frame("TIT2", Text("Old")) + Frame("APIC", picture)) + audio));
        cMP3ID3v2 stale;
        stale.setMP3File(old);
        const QByteArray changed =
            Tag(3, Frame("TIT2", Text("Other")) + Frame("APIC", picture)) + audio + audio;
        QVERIFY(WriteAll(old, changed));
        stale.setTitle("Mine");
        const TagError refused = Raised([&] { stale.Update(); });
        QCOMPARE(refused.Number, kErrCannotRewrite);
        QVERIFY2(refused.Description.contains("was changed since its tags were read"),
                 qPrintable(refused.Description));
        QCOMPARE(ReadAll(old), changed);
    }

    void fullDisk_data() {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<Save>("save");
        QTest::addColumn<qint64>("limit"); // bytes a file may hold
        const QByteArray a = Audio(), tight = TightTag(), roomy = RoomyTag();
        // Room for an appended record, not for the copy with the grown tag.
        QTest::newRow("both tags, the ID3v2 tag grows")
            << tight + a << Save{true, true, kLongTitle, {}} << qint64(tight.size() + a.size() + 200);
        QTest::newRow("both tags, both change in the room")
            << roomy + a << Save{true, true, QStringLiteral("New"), {}}
            << qint64(roomy.size() + a.size() + 60);
        QTest::newRow("both tags, a record added beside a tag in its room")
            << roomy + a << Save{true, true, QStringLiteral("Old title"), {}}
            << qint64(roomy.size() + a.size() + 60);
        // Even the tag written where it stands is cut short.
        QTest::newRow("ID3v2 only, in its room")
            << roomy + a << Save{false, true, QStringLiteral("New"), {}} << qint64(300);
    }
    // A save the disk cannot take raises the system's reason and leaves the
    // file with its old bytes, no hidden copy beside it.
    void fullDisk() {
        QFETCH(QByteArray, original);
        QFETCH(Save, save);
        QFETCH(qint64, limit);
        QTemporaryDir folder;
        const QString path = folder.filePath("song.mp3");
        QVERIFY(WriteAll(path, original));
        const auto [number, text] = FailedWithFileSizeLimit(save, path, rlim_t(limit));
        QCOMPARE(number, EFBIG);
        QCOMPARE(text, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(ReadAll(path), original);
        QCOMPARE(HiddenIn(folder.path()), QStringList());
    }

    void leftoversGo_data() { saves(); }
    // The copy a killed save left goes with any save into its folder; a copy
    // a save at work holds stays, and so do names merely like one.
    void leftoversGo() {
        QFETCH(QByteArray, original);
        QFETCH(Save, save);
        QTemporaryDir folder;
        const QString path = folder.filePath("song.mp3");
        QVERIFY(WriteAll(path, original));
        QString livePath;
        int error = 0;
        const int live =
            files::CreatePartialFile(folder.path(), QStringLiteral("live.mp3"), &livePath, &error);
        QVERIFY(live >= 0);
        // Left after the live one was made, whose making sweeps the folder too.
        QVERIFY(WriteAll(folder.filePath(".song.mp3.part-Ab12Cd"), original.left(100)));
        QVERIFY(WriteAll(folder.filePath(".other.mp3.part-Zz9876"), "killed"));
        QVERIFY(WriteAll(folder.filePath(".song.mp3.part-short"), "not ours"));
        QCOMPARE(HiddenIn(folder.path()).size(), 4);
        RunSave(save, path);
        QCOMPARE(HiddenIn(folder.path()),
                 QStringList({QFileInfo(livePath).fileName(), ".song.mp3.part-short"}));
        ::unlink(QFile::encodeName(livePath).constData());
        ::close(live);
    }
};

QTEST_GUILESS_MAIN(tst_tags_save)
#include "tst_tags_save.moc"
