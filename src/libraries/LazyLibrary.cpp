/*
 * Opens a library's files with dlopen and finds symbols across every handle that opened.
 */
#include "libraries/LazyLibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace libraries::lazy {

Library::Library(const QStringList& files) {
    const QString folder = qEnvironmentVariable("CORVANE_LIBRARY_DIR");
    for (const QString& name : files) {
        const QString file = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
        // RTLD_LOCAL keeps these symbols out of the global namespace, so they are reachable only
        // through dlsym on the handles kept here.
        void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_LAZY | RTLD_LOCAL);
        if (!handle) {
            // The first file that fails stops the loop. Handles opened before it stay in
            // m_handles, but m_standIns makes Resolve ignore them.
            m_openError = QString::fromLocal8Bit(dlerror());
            m_standIns = true;
            return;
        }
        m_handles.push_back(handle);
    }
}

QString Library::Error() const {
    if (!m_openError.isEmpty()) return m_openError;
    if (!m_unresolved.isEmpty()) return QStringLiteral("missing functions: ") + m_unresolved.join(", ");
    return {};
}

void* Library::find(const char* symbol) const {
    // Handles are searched in opening order, so a symbol in an earlier file wins.
    for (void* handle : m_handles)
        if (void* address = dlsym(handle, symbol)) return address;
    return nullptr;
}

} // namespace libraries::lazy
