/*
 * Builds the program's libcdio and paranoia function tables, each loaded once through lazy::Load
 * inside a function-local static and then handed to every caller by reference, together with its
 * load error text. The libcdio load also sends libcdio's own messages into a Qt logging category.
 * The paranoia table is resolved from the cdda and paranoia libraries named together.
 */
#include "libraries/CdioLibrary.h"

#include <QLoggingCategory>

#include <cdio/logging.h>

namespace libraries {

// Stand-ins must not report success: zero is success for these.
template <> driver_return_code_t lazy::MissingValue<driver_return_code_t>() {
    return DRIVER_OP_ERROR;
}
template <> track_format_t lazy::MissingValue<track_format_t>() {
    return TRACK_FORMAT_ERROR;
}

namespace {

Q_LOGGING_CATEGORY(lcCdio, "corvane.cdio", QtWarningMsg)

// libcdio reports through this instead of writing to the terminal.
void cdioLog(cdio_log_level_t level, const char* message) {
    // Errors and worse become warnings. Lower levels become debug messages, which the category's
    // QtWarningMsg default hides unless logging rules enable them.
    if (level >= CDIO_LOG_ERROR)
        qCWarning(lcCdio, "%s", message);
    else
        qCDebug(lcCdio, "%s", message);
}

const lazy::Loaded<LibcdioApi>& loadedCdio() {
    static const auto* const instance = [] {
        const auto* loaded = lazy::Load<LibcdioApi>({QStringLiteral(CORVANE_LIBCDIO_SONAME)},
                                                    [](lazy::Library& library, LibcdioApi& api) {
// This macro stays defined past this function because loadedParanoia resolves its table with it.
// It is undefined only after that, so the two functions must keep this order.
#define CORVANE_LIBCDIO_RESOLVE(name) library.Resolve(api.name, #name);
                                                        CORVANE_LIBCDIO_FUNCTIONS(CORVANE_LIBCDIO_RESOLVE)
                                                    });
        loaded->api.cdio_log_set_handler(cdioLog);
        return loaded;
    }();
    return *instance;
}

const lazy::Loaded<LibparanoiaApi>& loadedParanoia() {
    static const auto* const instance = lazy::Load<LibparanoiaApi>(
        {QStringLiteral(CORVANE_LIBCDIO_CDDA_SONAME), QStringLiteral(CORVANE_LIBCDIO_PARANOIA_SONAME)},
        [](lazy::Library& library, LibparanoiaApi& api) {
            CORVANE_LIBPARANOIA_FUNCTIONS(CORVANE_LIBCDIO_RESOLVE)
        });
#undef CORVANE_LIBCDIO_RESOLVE
    return *instance;
}

} // namespace

const LibcdioApi& libcdio() {
    return loadedCdio().api;
}

QString LibcdioLoadError() {
    return loadedCdio().error;
}

const LibparanoiaApi& libparanoia() {
    return loadedParanoia().api;
}

QString LibparanoiaLoadError() {
    return loadedParanoia().error;
}

} // namespace libraries
