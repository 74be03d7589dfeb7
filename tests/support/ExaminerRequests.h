// What the program asks of its examining workers, as a test sees it
// (media::SetRequestWatchForTesting) from this watch's making to its end:
// the files asked about before and after a moment the test marks, whether
// anything asked is still under way, and every call and request as it came.
#pragma once

#include "workerhost/MediaWorkers.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <mutex>

namespace testsupport {

class ExaminerRequests {
public:
    ExaminerRequests() {
        using workerhost::media::RequestEvent;
        workerhost::media::SetRequestWatchForTesting([this](RequestEvent event, const QString& path) {
            const std::lock_guard lock(m_mutex);
            m_log.append({event, path});
            switch (event) {
            case RequestEvent::Asked:
            case RequestEvent::Sent:
                note(path);
                ++m_underWay[path];
                break;
            case RequestEvent::Answered:
            case RequestEvent::Done: {
                // Only what began while this watches is counted.
                const auto at = m_underWay.find(path);
                if (at != m_underWay.end() && --*at == 0) m_underWay.erase(at);
                break;
            }
            }
        });
    }
    ~ExaminerRequests() { workerhost::media::SetRequestWatchForTesting({}); }
    ExaminerRequests(const ExaminerRequests&) = delete;
    ExaminerRequests& operator=(const ExaminerRequests&) = delete;

    // Files asked about from now on are after the mark.
    void mark() {
        const std::lock_guard lock(m_mutex);
        m_marked = true;
    }
    // How many files were asked about before the mark.
    qsizetype askedBeforeMark() const {
        const std::lock_guard lock(m_mutex);
        return m_before.size();
    }
    // The files first asked about after the mark, in order. One asked about
    // again then (its worker lost, its tags read, a higher limit) is an
    // examination that was under way, not a new one.
    QStringList newSinceMark() const {
        const std::lock_guard lock(m_mutex);
        return m_new;
    }
    // True while an Examine or ReadTags has not returned, or a request sent
    // to a worker is neither answered nor lost with it.
    bool underWay() const {
        const std::lock_guard lock(m_mutex);
        return !m_underWay.isEmpty();
    }

    struct Event {
        workerhost::media::RequestEvent event;
        QString path;
    };
    // Every call and request told so far, in order.
    QList<Event> log() const {
        const std::lock_guard lock(m_mutex);
        return m_log;
    }

private:
    void note(const QString& path) {
        if (!m_marked)
            m_before.insert(path);
        else if (!m_before.contains(path) && !m_new.contains(path))
            m_new << path;
    }

    mutable std::mutex m_mutex;
    bool m_marked = false;
    QSet<QString> m_before;
    QStringList m_new;
    QHash<QString, int> m_underWay; // calls and requests not yet ended, by file
    QList<Event> m_log;
};

} // namespace testsupport
