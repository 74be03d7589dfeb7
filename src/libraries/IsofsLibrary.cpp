/*
 * Builds the libisofs function table once, from the file named by CORVANE_LIBISOFS_SONAME. Both
 * accessors share that one table and its error.
 */
#include "libraries/IsofsLibrary.h"

namespace libraries {

namespace {

const lazy::Loaded<LibisofsApi>& loaded() {
    // A function-local static, so the load runs on the first call only, and only once even across
    // threads.
    static const auto* const instance = lazy::Load<LibisofsApi>(
        {QStringLiteral(CORVANE_LIBISOFS_SONAME)}, [](lazy::Library& library, LibisofsApi& api) {
#define CORVANE_LIBISOFS_RESOLVE(name) library.Resolve(api.name, #name);
            CORVANE_LIBISOFS_FUNCTIONS(CORVANE_LIBISOFS_RESOLVE)
#undef CORVANE_LIBISOFS_RESOLVE
        });
    return *instance;
}

} // namespace

const LibisofsApi& libisofs() {
    return loaded().api;
}

QString LibisofsLoadError() {
    return loaded().error;
}

} // namespace libraries
