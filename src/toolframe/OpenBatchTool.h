// How every tool window on the batch tool frame opens: its item job (the
// launch's stand-in, else the tool's own factory), the window made over it and
// known by its program-wide pointer while it is open (where it has one), its
// load, the main window's end-of-job hooks (ConnectToMainWindow), what it is
// handed of the main grid, then the modal show (ShowToolModal). A tool with an
// item job of its own passes that job's factory; nothing here changes for it.
// A window whose jobs are its own names no factory and is made as
// `Window(imgMenu, owner)`.
#pragma once

#include "toolframe/ToolLaunch.h"

#include <QApplication>
#include <QPointer>

#include <functional>
#include <memory>
#include <type_traits>

class cGrid;
class cImageList;
class QWidget;

namespace toolframe {

// Where the tool windows differ in how they open.
template <class Window> struct BatchToolOpen {
    // The window's program-wide pointer, set while it is open; none: it has no such name.
    QPointer<Window>* current = nullptr;
    // The tool's item job; empty for a window whose jobs are its own.
    ItemJobFactory job{};
    // Makes the window over that job; empty: `Window(imgMenu, owner)`, for a window without one.
    std::function<std::unique_ptr<Window>(std::unique_ptr<jobs::ItemJob> job)> make{};
    // What the loaded window is handed of the main grid; skipped without one.
    std::function<void(Window& window, cGrid& mainGrid)> handOver{};
    // Nothing opens without the main grid.
    bool needsGrid = false;
    // The hourglass shows over every window while this one is made and loaded.
    bool hourglassWhileLoading = false;
    // Keep: the main window's hourglass stays while the window is open.
    dialogs::OwnerPointer ownerPointer = dialogs::OwnerPointer::Reset;
};

template <class Window> void OpenBatchTool(const ToolLaunch& launch, const BatchToolOpen<Window>& how) {
    if (how.needsGrid && !launch.mainGrid) return;
    if (how.hourglassWhileLoading) QApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<jobs::ItemJob> job;
    if (how.job) job = launch.makeJob ? launch.makeJob() : how.job();
    std::unique_ptr<Window> window;
    if (how.make)
        window = how.make(std::move(job));
    else if constexpr (std::is_constructible_v<Window, cImageList*, QWidget*>)
        window = std::make_unique<Window>(launch.imgMenu, launch.owner);
    if (!window) return;
    if (how.current) *how.current = window.get();
    ConnectToMainWindow(*window, launch);
    window->Form_Load();
    if (how.handOver && launch.mainGrid) how.handOver(*window, *launch.mainGrid);
    if (how.hourglassWhileLoading) QApplication::restoreOverrideCursor();
    ShowToolModal(launch, window.get(), how.ownerPointer);
    if (how.current) *how.current = nullptr;
}

} // namespace toolframe
