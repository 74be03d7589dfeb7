// How every tool window on the batch tool frame opens: its item job (the
// launch's stand-in, else the tool's own), the window made over it and known
// by its program-wide pointer while it is open, its load, the main window's
// end-of-job hooks (ConnectToMainWindow), what it is handed of the main grid,
// then the modal show (ShowToolModal). A tool with an item job of its own
// passes that job's factory; nothing here changes for it.
#pragma once

#include "toolframe/ToolLaunch.h"

#include <QApplication>
#include <QPointer>

#include <functional>
#include <memory>

class cGrid;

namespace toolframe {

// Where the tool windows differ in how they open.
template <class Window> struct BatchToolOpen {
    // The tool's item job; empty for a window whose jobs are its own.
    ItemJobFactory job;
    // Makes the window over that job (null without one).
    std::function<std::unique_ptr<Window>(std::unique_ptr<core::ItemJob> job)> make;
    // What the loaded window is handed of the main grid; skipped without one.
    std::function<void(Window& window, cGrid& mainGrid)> handOver;
    // Nothing opens without the main grid.
    bool needsGrid = false;
    // The hourglass shows over every window while this one is made and loaded.
    bool hourglassWhileLoading = false;
    // Keep: the main window's hourglass stays while the window is open.
    dialogs::OwnerPointer ownerPointer = dialogs::OwnerPointer::Reset;
};

template <class Window>
void OpenBatchTool(const ToolLaunch& launch, QPointer<Window>& current, const BatchToolOpen<Window>& how) {
    if (how.needsGrid && !launch.mainGrid) return;
    if (how.hourglassWhileLoading) QApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<core::ItemJob> job;
    if (how.job) job = launch.makeJob ? launch.makeJob() : how.job();
    std::unique_ptr<Window> window = how.make(std::move(job));
    current = window.get();
    ConnectToMainWindow(*window, launch);
    window->Form_Load();
    if (how.handOver && launch.mainGrid) how.handOver(*window, *launch.mainGrid);
    if (how.hourglassWhileLoading) QApplication::restoreOverrideCursor();
    ShowToolModal(launch, window.get(), how.ownerPointer);
    current = nullptr;
}

} // namespace toolframe
