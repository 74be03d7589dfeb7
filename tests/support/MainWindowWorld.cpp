/*
 * Builds the main window for the main-window tests, then reads and drives its tree, items grid,
 * status bar, player toolbar and menu. The constructor sets the edition's modes and points the
 * global lists folder into the test environment's home. It therefore has to run before load, which
 * makes the window and waits while the window reads its first list in the background. The grid
 * helpers count rows from 1 and keep the mark icon in column 1. The destructor unloads everything,
 * then clears the tools' and FreeDB open hooks, the exit hooks and the tray override.
 */
#include "MainWindowWorld.h"

#include "controls/cGrid.h"
#include "controls/cPopupMenu.h"
#include "controls/cStatusBar.h"
#include "controls/cSysTray.h"
#include "controls/cToolbar.h"
#include "itemlists/ItemRows.h"
#include "listviews/ItemsTree.h"
#include "mainwindow/ToolsTable.h"
#include "settings/SettingsVariables.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QtTest>

namespace testsupport {

namespace {

// Form_Load starts the first list reading. The wait polls for up to 600000 ms, ten minutes, and
// the window is returned even when the wait runs out, after only a warning.
frmMain* newMainWindow() {
    auto* main = new frmMain;
    main->Form_Load();
    // Its first list is read in the background, as at start-up: the window
    // is handed over once that is done.
    if (!QTest::qWaitFor([main] { return !main->m_cTree->IsLoading(); }, 600000))
        qWarning("the main window's first list is still being read");
    return main;
}

} // namespace

// Without an edition, InitModes is called with no argument.
frmMain* loadMainWindow(std::optional<core::Edition> edition) {
    if (edition)
        core::InitModes(*edition);
    else
        core::InitModes();
    return newMainWindow();
}

MainWindowWorld::MainWindowWorld(std::optional<core::Edition> edition) {
    if (edition)
        core::InitModes(*edition);
    else
        core::InitModes();
    // These are process-wide globals, so values left by an earlier test in the same process are
    // reset here.
    settings::g_bAppExiting = false;
    settings::g_bDisplayMSGWhenExit = false;
    settings::g_bClearOnExit = false;
    settings::g_sItemsListDir = env.home() + "/Main/";
    // mkpath also makes any missing parent folders. Only the folder is made here: the two list
    // files below are just paths.
    QDir().mkpath(settings::g_sItemsListDir);
    list = settings::g_sItemsListDir + "Songs.flst";
    empty = settings::g_sItemsListDir + "Void.flst";
}

// Unloading comes first, so nothing still loaded can call a hook after it has been emptied.
MainWindowWorld::~MainWindowWorld() {
    unloadAll();
    for (const mainwindow::ToolInfo& tool : mainwindow::Tools())
        mainwindow::SetToolOpen(tool.key, {});
    mainwindow::SetFreeDBOpen({});
    mainwindow::exitHooks() = {};
    cSysTray::OverrideAvailable(std::nullopt);
}

// The dialogs, when asked for, are loaded before the window is made. main is a QPointer, so it
// reads null if the window is later destroyed.
frmMain* MainWindowWorld::load(bool withDialogs) {
    if (withDialogs) loadDialogs();
    main = newMainWindow();
    return main;
}

// Looks the node up by its key, the list's path. main must already be loaded.
cTreeViewNode MainWindowWorld::listNode() const {
    return main->cTreeView1->Nodes().Item(list);
}

// On a null node, QVERIFY fails the test and returns from this function before the click.
// Otherwise the node is marked selected, then the click handler runs with it.
void MainWindowWorld::select(const cTreeViewNode& node) {
    QVERIFY(!node.isNull());
    cTreeViewNode n = node;
    n.setSelected(true);
    main->cTreeView1_NodeClick(n);
}

void MainWindowWorld::selectList(const QString& path) {
    select(main->cTreeView1->Nodes().Item(path));
}

// Item(1) is the first child of the audio CDs node.
void MainWindowWorld::selectCD() {
    select(listviews::g_cAudioCDsNode.Children().Item(1));
}

QString MainWindowWorld::selectedKey() const {
    return main->cTreeView1->SelectedItem().Key();
}

// Only files matching *.flst are listed, sorted by name.
QStringList MainWindowWorld::listFiles() const {
    return QDir(settings::g_sItemsListDir).entryList({"*.flst"}, QDir::Files, QDir::Name);
}

// marks[0] drives row 1. For example, {true, false} marks row 1 and unmarks row 2. Rows past the
// list's length keep their icon.
void MainWindowWorld::markRows(const QList<bool>& marks) {
    for (qint32 r = 1; r <= marks.size(); ++r)
        main->cGrid1->setCellIcon(r, 1, marks[r - 1] ? itemlists::ICON_MARKED : itemlists::ICON_UNMARKED);
}

void MainWindowWorld::markAll(bool on) {
    for (qint32 r = 1; r <= main->cGrid1->Rows(); ++r)
        main->cGrid1->setCellIcon(r, 1, on ? itemlists::ICON_MARKED : itemlists::ICON_UNMARKED);
}

// rows must not be empty. The grid counts rows from 1 and the model from 0, so row 3 selects model
// index (2, 0). The Select flag adds each row to the selection that setSelectedRow made.
void MainWindowWorld::selectRows(const QList<qint32>& rows) {
    cGrid* g = main->cGrid1;
    g->setSelectedRow(rows.first());
    for (qint32 r : rows)
        g->selectionModel()->select(g->model()->index(r - 1, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QString MainWindowWorld::cell(qint32 row, const QString& column) const {
    return main->cGrid1->CellText(row, main->cGrid1->ColumnIndex(column));
}

void MainWindowWorld::setCell(qint32 row, const QString& column, const QString& text) {
    main->cGrid1->CellDetails(row, main->cGrid1->ColumnIndex(column), text);
}

// A grid holding "A" marked and "B" unmarked gives {"A*", "B"}.
QStringList MainWindowWorld::gridItems() const {
    QStringList out;
    cGrid* g = main->cGrid1;
    const qint32 nameCol = g->ColumnIndex(itemlists::COL_ITEM_NAME);
    for (qint32 r = 1; r <= g->Rows(); ++r)
        out << g->CellText(r, nameCol) + (g->CellIcon(r, 1) == itemlists::ICON_MARKED ? "*" : "");
    return out;
}

// Boldness is read from column 2 of each row.
QList<qint32> MainWindowWorld::boldRows() const {
    QList<qint32> out;
    for (qint32 r = 1; r <= main->cGrid1->Rows(); ++r)
        if (main->cGrid1->CellFont(r, 2).bold()) out << r;
    return out;
}

QString MainWindowWorld::panel() const {
    return main->cStatusBar1->PanelText("Main");
}

qint32 MainWindowWorld::panelIcon() const {
    return main->cStatusBar1->PanelIcon("Main");
}

void MainWindowWorld::press(const QString& key) {
    main->tlbrRecorder_ButtonClick(main->tlbrRecorder->ButtonIndex(key));
}

// The checked state is set first, so the click handler finds the button already down or up.
void MainWindowWorld::pressPause(bool down) {
    main->tlbrRecorder->setButtonChecked("Pause", down);
    press("Pause");
}

qint32 MainWindowWorld::menuIndex(const QString& key) const {
    return main->m_cMenu->IndexForKey(key);
}

bool MainWindowWorld::checked(const QString& key) const {
    return main->m_cMenu->Checked(menuIndex(key));
}

QString MainWindowWorld::openCaption() const {
    return main->m_cMenu->Caption(menuIndex("RC Open"));
}

} // namespace testsupport
