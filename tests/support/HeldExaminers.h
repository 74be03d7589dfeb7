// Examining workers that take a request and answer nothing until the test
// lets them go (tests/support/fake_worker.cpp, "hold"): every worker
// started while this lives is one, and the notes they leave in their folder
// tell which of them was handed which file. At its end the held requests go,
// the pool's workers are stopped and the real worker program comes back.
#pragma once

#include "ListFixtures.h"

#include "workerhost/MediaWorkers.h"
#include "workerhost/SourceFile.h"
#include "workerhost/WorkerProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <thread>
#include <vector>

namespace testsupport {

class HeldExaminers {
public:
    // `folder`: where the workers leave their notes (made here).
    explicit HeldExaminers(const QString& folder) : m_folder(folder) {
        QDir().mkpath(m_folder);
        workerhost::WorkerProcess::SetProgramForTesting(
            QCoreApplication::applicationDirPath() + "/fake_worker", {"hold", m_folder});
        workerhost::media::StopIdleWorkers();
    }
    ~HeldExaminers() {
        release();
        workerhost::media::StopIdleWorkers();
        workerhost::WorkerProcess::SetProgramForTesting(QString());
    }
    HeldExaminers(const HeldExaminers&) = delete;
    HeldExaminers& operator=(const HeldExaminers&) = delete;

    // Fills the pool with as many workers as it may run, each idle, having
    // answered a file named "warm ..." (made in `folder`): sent ahead
    // together, each such file finds the workers before it busy and starts
    // one of its own. False when the pool is not full.
    bool fill(const QString& folder) {
        QDir().mkpath(folder);
        QStringList warm;
        for (int i = 0; i < workerhost::media::ExaminerCount(); ++i) {
            warm << folder + QStringLiteral("/warm %1.wav").arg(i);
            if (!writeSilentWav(warm.last(), 0.1)) return false;
        }
        std::thread([&warm] {
            std::vector<workerhost::SourceFile> files;
            for (const QString& path : warm)
                files.push_back(workerhost::OpenSourceFile(path));
            workerhost::media::ExamineAhead(std::move(files));
            for (const QString& path : warm)
                workerhost::media::Examine(path);
        }).join();
        return int(workerhost::media::ExaminerPids().size()) == workerhost::media::ExaminerCount();
    }

    // The names of the files held now or before, by the worker handed each
    // (process id): a file asked again shows under two.
    QMultiHash<qint64, QString> held() const {
        QMultiHash<qint64, QString> out;
        for (const QString& note : QDir(m_folder).entryList(QDir::Files)) {
            bool number = false;
            const qint64 pid = note.section(QLatin1Char(' '), 0, 0).toLongLong(&number);
            if (number) out.insert(pid, note.section(QLatin1Char(' '), 1));
        }
        return out;
    }
    // How many workers were handed a file that they hold.
    int workers() const {
        const QMultiHash<qint64, QString> notes = held();
        return int(QSet<qint64>(notes.keyBegin(), notes.keyEnd()).size());
    }

    // Lets a worker handed a file named "kill ..." end on it.
    void letKill() {
        QFile let(m_folder + "/let kill");
        if (!let.exists() && let.open(QIODevice::WriteOnly)) let.close();
    }

    // Lets every request go, those held now and those to come.
    void release() {
        letKill();
        QFile go(m_folder + "/go");
        if (!go.exists() && go.open(QIODevice::WriteOnly)) go.close();
    }

private:
    QString m_folder;
};

} // namespace testsupport
