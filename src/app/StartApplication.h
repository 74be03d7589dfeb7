// The program's entry procedure: installation check, splash, the settings
// dialogs, the main window, in that order.
#pragma once

#include <QString>

namespace app {

// Runs the start-up sequence with the command line (the text after the
// program path). False when the main window was not loaded (the installation
// check failed): the process then ends.
bool StartApplication(const QString& commandLine);

// Asks for what the desktop gives slowly, on this thread, before the
// application object is built: the font configuration (the files and font
// caches the splash's first text needs) and the session bus (the first
// window asks for it, for accessibility). The connection, or the answer that
// there is none, is kept for the run. Where the environment names no bus,
// none is launched.
void AskDesktopAhead();

} // namespace app
