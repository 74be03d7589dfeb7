// What a killed run leaves is swept by the next one: its hidden partial file
// goes when the next partial file is made in its folder, its temporary
// folder when the next one is made beside it; only ours, only when no
// running writer holds it, and never what a link leads to.
#include "OutputFolders.h"
#include "files/PartialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

using testsupport::FilesIn;
using testsupport::Touch;

class tst_partialfiles : public QObject {
    Q_OBJECT

private slots:
    // A run killed mid-write leaves its partial file; the next partial file
    // made in that folder removes it, and nothing else: not the partial file
    // of a writer still at work, not names merely like ours.
    void killedRunsPartialFileIsSweptByTheNextRun() {
        QTemporaryDir dir;
        const QString folder = dir.path();
        QString running; // a writer still at work
        int error = 0;
        const int runningFd = files::CreatePartialFile(folder, "running.wav", &running, &error);
        QVERIFY(runningFd >= 0);
        QVERIFY(files::IsPartialFileName(QFileInfo(running).fileName()));
        // A run that dies without cleaning up: its lock dies with it.
        const pid_t child = ::fork();
        if (child == 0) {
            QString dying;
            ::_exit(files::CreatePartialFile(folder, "killed.mp3", &dying, &error) >= 0 ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        Touch(folder + "/.older.wav.part-Ab12Cd"); // left by an earlier version's killed run

        const QStringList lookAlikes{".song.mp3.part-Ab12C", "song.mp3.part-Ab12Cd",
                                     ".song.mp3.part-Ab12Cd.bak", ".notes", "target.txt"};
        for (const QString& name : lookAlikes)
            Touch(folder + '/' + name);
        QVERIFY(QDir().mkdir(folder + "/.folder.part-Ab12Cd"));
        QVERIFY(QFile::link(folder + "/target.txt", folder + "/.link.part-Ab12Cd"));
        const QStringList before = FilesIn(folder);
        QCOMPARE(before.filter(".killed.mp3.part-").size(), 1);

        QString made;
        const int madeFd = files::CreatePartialFile(folder, "new.wav", &made, &error);
        QVERIFY(madeFd >= 0);
        QStringList expected = lookAlikes;
        expected << ".folder.part-Ab12Cd"
                 << ".link.part-Ab12Cd" << QFileInfo(running).fileName() << QFileInfo(made).fileName();
        expected.sort();
        QCOMPARE(FilesIn(folder), expected);
        ::close(madeFd);
        ::close(runningFd);
    }

    // A burn's cache folder that a killed run left ("burntmp-" and six
    // letters or digits) goes when the next run makes its own, with what is
    // in it; a link in it goes as a link, so the user's file it leads to
    // stays. A link named like a cache folder, a folder a running burn holds
    // and names merely like ours stay too. The new folder goes when its
    // run removes it.
    void killedRunsTempFolderIsSweptByTheNextRun() {
        QTemporaryDir dir;
        const QString parent = dir.filePath("program");
        QVERIFY(QDir().mkpath(parent));
        const QString userFolder = dir.filePath("user");
        QVERIFY(QDir().mkpath(userFolder));
        const QString userFile = userFolder + "/album.wav";
        Touch(userFile);

        QString running; // a burn still at work
        int error = 0;
        const int runningFd = files::CreateTempFolder(parent, "burntmp-", &running, &error);
        QVERIFY(runningFd >= 0);
        Touch(running + "/track01.pcm");
        const QString stale = parent + "/burntmp-Ab12Cd";
        QVERIFY(QDir().mkdir(stale));
        Touch(stale + "/track01.pcm");
        Touch(stale + "/.hidden");
        QVERIFY(QFile::link(userFile, stale + "/track02.pcm"));
        QVERIFY(QFile::link(userFolder, parent + "/burntmp-Zz9876"));
        const QStringList lookAlikes{"burntmp-Ab12C", "burntmp-Ab12Cd7", "burntmp-Ab-2Cd", "datacdtmp"};
        for (const QString& name : lookAlikes)
            QVERIFY(QDir().mkdir(parent + '/' + name));

        QString made;
        const int madeFd = files::CreateTempFolder(parent, "burntmp-", &made, &error);
        QVERIFY(madeFd >= 0);
        Touch(made + "/track01.pcm");
        QStringList expected = lookAlikes;
        expected << "burntmp-Zz9876" << QFileInfo(running).fileName() << QFileInfo(made).fileName();
        expected.sort();
        QCOMPARE(FilesIn(parent), expected);
        QVERIFY(files::RemoveTempFolder(made));
        ::close(madeFd);
        QVERIFY(!QFileInfo::exists(made));
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(QFileInfo::exists(running + "/track01.pcm"));
        QCOMPARE(FilesIn(userFolder), QStringList{"album.wav"});
        QVERIFY(QFileInfo(parent + "/burntmp-Zz9876").isSymLink());
        ::close(runningFd);
    }
};

QTEST_GUILESS_MAIN(tst_partialfiles)
#include "tst_partialfiles.moc"
