/*
 * Declares the libisofs function table and its two accessors. The X-macro list names each function
 * once, and it expands twice. Here it expands into one pointer member per name; in the source it
 * expands into one Resolve call per name. Adding a name to the list therefore both declares the
 * member and loads it. A name left out of the list cannot be called through libisofs().
 */
#pragma once

// libisofs, loaded when a data disc is first made (see LazyLibrary.h).

#include "libraries/LazyLibrary.h"

#include <libisofs/libisofs.h>

// Every libisofs function the components call.
#define CORVANE_LIBISOFS_FUNCTIONS(X)                                                                        \
    X(iso_error_to_msg)                                                                                      \
    X(iso_image_create_burn_source)                                                                          \
    X(iso_image_get_root)                                                                                    \
    X(iso_image_new)                                                                                         \
    X(iso_image_set_application_id)                                                                          \
    X(iso_image_set_data_preparer_id)                                                                        \
    X(iso_image_set_publisher_id)                                                                            \
    X(iso_image_unref)                                                                                       \
    X(iso_init_with_flag)                                                                                    \
    X(iso_set_local_charset)                                                                                 \
    X(iso_set_msgs_severities)                                                                               \
    X(iso_tree_add_new_node)                                                                                 \
    X(iso_tree_set_follow_symlinks)                                                                          \
    X(iso_write_opts_free)                                                                                   \
    X(iso_write_opts_new)                                                                                    \
    X(iso_write_opts_set_iso_level)                                                                          \
    X(iso_write_opts_set_joliet)                                                                             \
    X(iso_write_opts_set_joliet_long_names)                                                                  \
    X(iso_write_opts_set_joliet_utf16)                                                                       \
    X(iso_write_opts_set_output_charset)                                                                     \
    X(iso_write_opts_set_relaxed_vol_atts)                                                                   \
    X(iso_write_opts_set_rockridge)

namespace libraries {

// Holds one pointer per listed function. After Load, each pointer goes either to the library's
// function or to Missing<Fn>::call, which returns MissingValue for the return type. The api is
// value-initialised, so members are null only before Load has filled them.
struct LibisofsApi {
// decltype(&::name) copies the exact pointer type from the declaration in libisofs.h, noexcept
// included, so calls are checked against libisofs. The :: reaches the global function rather than
// the member being declared.
#define CORVANE_LIBISOFS_MEMBER(name) decltype(&::name) name;
    CORVANE_LIBISOFS_FUNCTIONS(CORVANE_LIBISOFS_MEMBER)
#undef CORVANE_LIBISOFS_MEMBER
};

// libisofs's functions, loading the library on the first call.
const LibisofsApi& libisofs();
// Why libisofs cannot be used (loads it on the first call); empty when it can.
QString LibisofsLoadError();

} // namespace libraries
