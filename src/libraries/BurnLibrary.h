/*
 * Declares the libburn functions the components use as one X-macro list,
 * CORVANE_LIBBURN_FUNCTIONS, and the table LibburnApi that holds them. The list is expanded twice
 * from the same source: here into one function-pointer member per name, and in BurnLibrary.cpp
 * into one Resolve call per name, so adding a function takes a single line in the list. libburn.h
 * is included for its declarations only, while the library itself is opened at run time. Callers
 * reach the table through libburn(), which loads the library on first use, and learn from
 * LibburnLoadError() why it could not be loaded.
 */
#pragma once

// libburn, loaded when a writer is first asked for (see LazyLibrary.h).
// Its C++ face puts everything into namespace burn.

#include "libraries/LazyLibrary.h"

#include <libburn/libburn.h>

// Every libburn function the components call.
#define CORVANE_LIBBURN_FUNCTIONS(X)                                                                         \
    X(burn_disc_add_session)                                                                                 \
    X(burn_disc_available_space)                                                                             \
    X(burn_disc_create)                                                                                      \
    X(burn_disc_free)                                                                                        \
    X(burn_disc_get_status)                                                                                  \
    X(burn_disc_track_lba_nwa)                                                                               \
    X(burn_disc_write)                                                                                       \
    X(burn_drive_cancel)                                                                                     \
    X(burn_drive_free_speedlist)                                                                             \
    X(burn_drive_get_speedlist)                                                                              \
    X(burn_drive_get_status)                                                                                 \
    X(burn_drive_info_free)                                                                                  \
    X(burn_drive_release)                                                                                    \
    X(burn_drive_scan_and_grab)                                                                              \
    X(burn_drive_set_speed)                                                                                  \
    X(burn_drive_wrote_well)                                                                                 \
    X(burn_fifo_source_new)                                                                                  \
    X(burn_file_source_new)                                                                                  \
    X(burn_initialize)                                                                                       \
    X(burn_msgs_obtain)                                                                                      \
    X(burn_msgs_set_severities)                                                                              \
    X(burn_precheck_write)                                                                                   \
    X(burn_session_add_track)                                                                                \
    X(burn_session_create)                                                                                   \
    X(burn_session_free)                                                                                     \
    X(burn_set_signal_handling)                                                                              \
    X(burn_source_free)                                                                                      \
    X(burn_track_create)                                                                                     \
    X(burn_track_define_data)                                                                                \
    X(burn_track_free)                                                                                       \
    X(burn_track_set_source)                                                                                 \
    X(burn_write_opts_auto_write_type)                                                                       \
    X(burn_write_opts_free)                                                                                  \
    X(burn_write_opts_new)                                                                                   \
    X(burn_write_opts_set_multi)                                                                             \
    X(burn_write_opts_set_perform_opc)                                                                       \
    X(burn_write_opts_set_underrun_proof)                                                                    \
    X(burn_write_opts_set_write_type)

namespace libraries {

// One member per listed function, named as the function itself and in the list's order, so a call
// reads libburn().burn_initialize().
struct LibburnApi {
// Each member's type is decltype(&burn::name), the pointer type of libburn's own declaration, so
// calls through the table are checked against libburn.h's signatures at compile time;
// X(burn_disc_free) becomes decltype(&burn::burn_disc_free) burn_disc_free;.
#define CORVANE_LIBBURN_MEMBER(name) decltype(&burn::name) name;
    // Expands the list with the member macro, which is undefined right after so it does not spill
    // into later code; a listed name missing from libburn.h fails to compile here.
    CORVANE_LIBBURN_FUNCTIONS(CORVANE_LIBBURN_MEMBER)
#undef CORVANE_LIBBURN_MEMBER
};

// libburn's functions, loading the library on the first call.
const LibburnApi& libburn();

// Why libburn cannot be used (loads it on the first call); empty when it can.
QString LibburnLoadError();

} // namespace libraries
