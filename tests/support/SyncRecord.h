// What was on the disk when an output was reported done: the syncs noted
// (files::SyncLogForTesting) from the making of a SyncsAtSignal up to the first
// time the given signal comes.
#pragma once

#include "files/PartialFiles.h"

#include <QFileInfo>
#include <QObject>
#include <QStringList>

namespace testsupport {

class SyncsAtSignal {
public:
    template <class Sender, class Signal> SyncsAtSignal(Sender* sender, Signal signal) {
        files::StartSyncLogForTesting();
        QObject::connect(sender, signal, &m_context, [this] {
            if (!m_came) m_atSignal = files::SyncLogForTesting();
            m_came = true;
        });
    }
    bool came() const { return m_came; }
    // What was synced before the signal came, in order.
    QStringList log() const { return m_atSignal; }
    // The file's data was synced, then its folder, before the signal came.
    bool synced(const QString& file) const {
        const qsizetype data = m_atSignal.indexOf("file " + file);
        const qsizetype folder = m_atSignal.lastIndexOf("folder " + QFileInfo(file).absolutePath());
        return m_came && data >= 0 && folder > data;
    }

private:
    QObject m_context;
    bool m_came = false;
    QStringList m_atSignal;
};

} // namespace testsupport
