/*
 * Loads the FFTW shared library on first use and resolves each function listed in
 * CORVANE_FFTW_FUNCTIONS into an FftwApi. fftw() and FftwLoadError() share one Loaded result. An
 * error found on the first call is therefore reported on every later call, and loading is never
 * tried again.
 */
#include "controls/FftwLibrary.h"

#include <QFile>
#include <QStringList>

#include <dlfcn.h>

namespace controls {

namespace {

struct Loaded {
    FftwApi api;
    QString error;
};

Loaded load() {
    Loaded result;
    // CORVANE_LIBRARY_DIR loads it from that folder only (the tests use it
    // to see the program without it).
    const QString folder = qEnvironmentVariable("CORVANE_LIBRARY_DIR");
    const QString name = QStringLiteral(CORVANE_FFTW_SONAME);
    const QString file = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    // The handle is never closed, so every resolved pointer stays valid for the rest of the
    // program.
    void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_LAZY | RTLD_LOCAL); // kept loaded
    if (!handle) {
        result.error = QString::fromLocal8Bit(dlerror());
        return result;
    }
    QStringList unresolved;
#define CORVANE_FFTW_RESOLVE(name)                                                                           \
    result.api.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                             \
    if (!result.api.name) unresolved << QStringLiteral(#name);
    CORVANE_FFTW_FUNCTIONS(CORVANE_FFTW_RESOLVE)
#undef CORVANE_FFTW_RESOLVE
    if (!unresolved.isEmpty()) result.error = QStringLiteral("missing functions: ") + unresolved.join(", ");
    return result;
}

const Loaded& loaded() {
    // Built once, as a function-local static that C++ initialises once even across threads, and
    // never freed.
    static const Loaded* const instance = new Loaded(load());
    return *instance;
}

} // namespace

const FftwApi& fftw() {
    return loaded().api;
}

QString FftwLoadError() {
    return loaded().error;
}

} // namespace controls
