// The program's entry procedure: installation check, splash, the settings
// dialogs, the main window, in that order.
#pragma once

#include "core/Installer.h"
#include "dialogs/mdlMain.h"

#include <QString>

#include <memory>
#include <thread>

namespace core {
struct StoreConnection;
}

namespace app {

// The start's first look at the settings store and the installation, made
// on a thread of its own while the application object is built: whether the
// store can be used (its connection, opened and checked, goes on to the GUI
// thread) and what the installer's part still has to do. Nothing is written
// here: StartApplication writes what is missing once this copy is known to
// be the only one on its program folder. Made before the QApplication; its
// end waits for the thread.
class StartupCheck {
public:
    struct Result {
        bool storeUsable = false;
        QString storeMessage;
        core::InstallPlan plan;
        std::shared_ptr<core::StoreConnection> connection;
    };

    StartupCheck();
    ~StartupCheck();
    StartupCheck(const StartupCheck&) = delete;
    StartupCheck& operator=(const StartupCheck&) = delete;

    // Waits for the check, then hands its result over (once).
    Result Take();

private:
    Result m_result;
    std::thread m_thread;
};

// Runs the start-up sequence with the command line (the text after the
// program path). False when the main window was not loaded (the installation
// check failed): the process then ends. Without `check` the store and the
// installation are looked at here, on the GUI thread.
bool StartApplication(const QString& commandLine, StartupCheck* check = nullptr);

// What the desktop gives slowly, asked for on threads of their own while the
// application object is built: the font configuration (the files and font
// caches the splash's first text needs) and the session bus (the first
// window asks for it, for accessibility; where there is none, finding that
// out means starting a helper program). Made before the QApplication; its
// end waits for the threads.
class DesktopPreload {
public:
    DesktopPreload();
    ~DesktopPreload();
    DesktopPreload(const DesktopPreload&) = delete;
    DesktopPreload& operator=(const DesktopPreload&) = delete;

private:
    std::thread m_fonts;
    std::thread m_bus;
};

} // namespace app
