// The main window in a private world, as the main-window tests drive it: a
// TestEnv, the lists folder "Main/" in it with the paths of the lists "Songs"
// and "Void" (a test writes the ones it needs), the settings dialogs when
// asked, and the main window once loaded, with what those tests read and do
// through it. At the end everything is unloaded (unloadAll) and the stand-ins
// the main window's tools, FreeDB window, exit and tray were given go.
#pragma once

#include "ScriptedServices.h"
#include "TestEnv.h"
#include "WindowFixtures.h"

#include "controls/cTreeView.h"
#include "core/mdlModes.h"
#include "mainwindow/frmMain.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace testsupport {

// A main window made and loaded as start-up makes it, with the tools of
// `edition` (none: the build's), in the world the test has made, once its
// first list is read. The main window's tests use MainWindowWorld, which is
// that world.
frmMain* loadMainWindow(std::optional<core::Edition> edition = std::nullopt);

struct MainWindowWorld : SettingsDialogs {
    // The tools follow the table of `edition` (none: the build's).
    explicit MainWindowWorld(std::optional<core::Edition> edition = std::nullopt);
    ~MainWindowWorld();
    MainWindowWorld(const MainWindowWorld&) = delete;
    MainWindowWorld& operator=(const MainWindowWorld&) = delete;

    // Makes and loads the main window (loadMainWindow), with the settings
    // dialogs loaded first when asked.
    frmMain* load(bool withDialogs = false);

    // The tree: the node of `list`, a node selected and clicked, the key of the selected one.
    cTreeViewNode listNode() const;
    void select(const cTreeViewNode& node);
    void selectList(const QString& path);
    void selectCD(); // the first CD drive
    QString selectedKey() const;
    // The list files in the lists folder, by name.
    QStringList listFiles() const;

    // The items grid.
    void markRows(const QList<bool>& marks); // rows 1, 2, ... marked or not
    void markAll(bool on);
    void selectRows(const QList<qint32>& rows); // the first becomes the selected row
    QString cell(qint32 row, const QString& column) const;
    void setCell(qint32 row, const QString& column, const QString& text);
    // The item names in row order, "*" after a marked one.
    QStringList gridItems() const;
    // The rows drawn bold, by number.
    QList<qint32> boldRows() const;

    // The status bar's "Main" panel.
    QString panel() const;
    qint32 panelIcon() const;
    // The player's toolbar.
    void press(const QString& key);
    void pressPause(bool down);

    // The menu.
    qint32 menuIndex(const QString& key) const;
    bool checked(const QString& key) const;
    QString openCaption() const; // the tray menu's "RC Open"

    QList<ShownMessage>& messages() { return env.services().messages; }

    // Runs the tool with the key; `use` drives its window and returns when done with it.
    template <class Window> bool run(const QString& key, const std::function<void(Window*)>& use) {
        bool opened = false;
        env.services().modalHandler = [&](QDialog* dialog) {
            auto* window = qobject_cast<Window*>(dialog);
            if (!window) return int(QDialog::Rejected);
            opened = true;
            dialog->show();
            use(window);
            dialog->close();
            return int(QDialog::Accepted);
        };
        main->RunCommand(key);
        env.services().modalHandler = {};
        return opened;
    }

    TestEnv env;
    QPointer<frmMain> main;
    QString list;                // the list "Songs"
    const QString& songs = list; // the same, by its name
    QString empty;               // the list "Void"
    QStringList files;           // the files a test put in "Songs", when it keeps them
};

} // namespace testsupport
