/*
 * Loads libburn once, on the first call of either libburn() or LibburnLoadError(), resolving each
 * function of CORVANE_LIBBURN_FUNCTIONS into one static LibburnApi that both then share.
 */
#include "libraries/BurnLibrary.h"

namespace libraries {

namespace {

const lazy::Loaded<LibburnApi>& loaded() {
    static const auto* const instance = lazy::Load<LibburnApi>(
        {QStringLiteral(CORVANE_LIBBURN_SONAME)}, [](lazy::Library& library, LibburnApi& api) {
#define CORVANE_LIBBURN_RESOLVE(name) library.Resolve(api.name, #name);
            CORVANE_LIBBURN_FUNCTIONS(CORVANE_LIBBURN_RESOLVE)
#undef CORVANE_LIBBURN_RESOLVE
        });
    return *instance;
}

} // namespace

const LibburnApi& libburn() {
    return loaded().api;
}

QString LibburnLoadError() {
    return loaded().error;
}

} // namespace libraries
