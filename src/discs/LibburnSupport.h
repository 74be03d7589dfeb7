// What every libburn user of the program shares: the library's one-time
// set-up and its message queue.
#pragma once

#include "libraries/BurnLibrary.h"

#include <QString>

namespace discs {

// libburn initialised once per process, with its own signal handling off and
// its messages queued rather than printed; false when it could not start.
bool libburnReady();
// The last message libburn queued (the queue drained); "" when none. Why
// libburn could not be loaded, when it could not. With `osError`, the
// system's error number that the latest message carrying one gave (0: none),
// as a failed write of an image file gives ENOSPC.
QString libburnLastMessage(int* osError = nullptr);
// Why a write that did not go well failed: the last message, with the
// system's reason when one came ("... (No space left on device)").
QString libburnWriteFailure(int* osError = nullptr);
// Starts libburn's write of the disc. libburn lets a finished write's worker
// go a moment after its drive reads idle, and a write asked for in that
// moment is refused with a message only ("A drive operation is still going
// on"), as if it had been written: such a write is asked for again until it
// starts, for ten seconds at most. False, with the reason, when it does not.
bool libburnStartWrite(burn::burn_write_opts* opts, burn::burn_disc* disc, QString* why);

} // namespace discs
