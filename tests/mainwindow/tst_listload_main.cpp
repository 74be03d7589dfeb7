// Reading a list in the main window while its examining workers fail: the
// rows that were there are shown, and what is not shown says why.
#include "ListFixtures.h"
#include "MainWindowWorld.h"
#include "TestEnv.h"
#include "components/MediaWorkers.h"
#include "components/WorkerProcess.h"
#include "controls/cGrid.h"
#include "controls/cStatusBar.h"
#include "itemlists/ItemRows.h"
#include "mainwindow/frmMain.h"
#include "settings/SettingsVariables.h"

#include <QDir>
#include <QtTest>

namespace media = components::media;
using components::WorkerProcess;
using World = testsupport::MainWindowWorld;

namespace {

QString listStatus(const World& w) {
    return w.main->cStatusBar1->PanelText("Items List Properties");
}

QStringList itemNames(const World& w) {
    QStringList out;
    const cGrid& g = *w.main->cGrid1;
    for (qint32 r = 1; r <= g.Rows(); ++r)
        out << g.CellText(r, g.ColumnIndex(itemlists::COL_ITEM_NAME));
    return out;
}

} // namespace

class tst_listload_main : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        WorkerProcess::SetProgramForTesting(QString());
        WorkerProcess::SetDeadlineForTesting(0);
        media::StopIdleWorkers();
    }

    // A long list read while its examining workers are killed, stopped and
    // aborted, each in the middle of a file, ten times: every file is shown
    // and none is said to be missing, as each examination lost with its
    // worker is asked again of another. The workers are scripted ones
    // (fake_worker "once"), which end at the first request about a file
    // named for it and examine every other file as one second of sound.
    void workerFaultsHideNoFile() {
        World w;
        QVERIFY(QDir().mkpath(w.env.path("audio")));
        QVERIFY(QDir().mkpath(w.env.path("ended")));
        const QString one = w.env.path("one.wav");
        QVERIFY(testsupport::writeSilentWav(one, 0.1));
        const QStringList faults = {"kill", "stop", "abort"};
        const int kFiles = 300;
        QStringList files, names;
        for (int i = 0; i < kFiles; ++i) {
            // Every thirtieth file ends its worker, the kinds of end in turn.
            const QString name = (i % 30 == 29 ? faults[(i / 30) % 3] : QString("song")) +
                                 QString(" %1.wav").arg(i, 3, 10, QChar('0'));
            QVERIFY(QFile::copy(one, w.env.path("audio/" + name)));
            files << w.env.path("audio/" + name);
            names << name;
        }
        // "Songs", the first list, is what the window shows first; the files are in "Void".
        QVERIFY(testsupport::writeMarkedList(w.list, {}));
        QVERIFY(testsupport::writeMarkedList(w.empty, files));
        WorkerProcess::SetProgramForTesting(QCoreApplication::applicationDirPath() + "/fake_worker",
                                            {"once", w.env.path("ended")});
        // A stopped worker is caught by its deadline: a short one keeps the
        // test short, and a scripted answer takes no time at all.
        WorkerProcess::SetDeadlineForTesting(3000);
        media::StopIdleWorkers();
        w.load();
        w.selectList(w.empty);

        // Each of the ten ended a worker once.
        QCOMPARE(QDir(w.env.path("ended")).entryList(QDir::Files).size(), kFiles / 30);
        QCOMPARE(itemNames(w), names);
        QVERIFY2(!listStatus(w).contains("not shown"), qPrintable(listStatus(w)));
        QVERIFY2(listStatus(w).startsWith(QString("%1 Items,").arg(kFiles)), qPrintable(listStatus(w)));
    }
};

QTEST_MAIN(tst_listload_main)
#include "tst_listload_main.moc"
