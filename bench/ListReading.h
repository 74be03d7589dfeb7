// A list read as the window reads it: the list file written as the program
// writes it, then itemlists::ListEngine's threads examining every record's
// file (length and tags) while this thread takes the rows in order, until
// the last is taken. For the examining benchmarks, whose figure is the time
// a user waits for a list of such files.
#pragma once

#include "itemlists/ListEngine.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace bench {

// Writes a list of `files`, every item marked and whole; false on failure.
inline bool WriteList(const QString& listPath, const QStringList& files) {
    itemlists::ListFileWriter writer(listPath);
    if (!writer.Open()) return false;
    for (const QString& f : files) {
        const QString name = QFileInfo(f).fileName();
        const QStringView values[itemlists::kListFieldCount] = {u"1", u"Audio", name, f,  u"1", {}, {},
                                                                {},   {},       {},   {}, {},   {}, {}};
        itemlists::AppendListRecordBytes(writer.Buffer(), values, false);
        writer.Flush();
    }
    writer.Buffer() += "\r\n";
    return writer.Commit();
}

// Reads the list with its tags taken from the files; the microseconds per
// record from the start to the last row taken, and the rows shown.
inline double ReadListMicros(const QString& listPath, int* shown) {
    QElapsedTimer t;
    t.start();
    itemlists::ListEngine loader(listPath, true, QLocale());
    std::mutex m;
    std::condition_variable cv;
    bool woken = false;
    loader.SetWake([&] {
        {
            const std::lock_guard lock(m);
            woken = true;
        }
        cv.notify_all();
    });
    loader.start();
    *shown = 0;
    while (!loader.AllTaken()) {
        if (const itemlists::ListEngine::Result* r = loader.Next()) {
            *shown += r->shown;
            loader.Release();
            continue;
        }
        // Woken when the last row is ready; the rows before it are taken
        // as the window takes them, a few milliseconds apart.
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::milliseconds(5), [&] { return woken; });
        woken = false;
    }
    const qint32 records = loader.RecordCount();
    return double(t.nsecsElapsed()) / 1000.0 / double(records > 0 ? records : 1);
}

} // namespace bench
