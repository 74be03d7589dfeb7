/*
 * Builds the non-modal "Items List Properties" dialog for the selected tree node, with at most one
 * instance at a time through g_frmDirProperties. ShowItemsListProperties creates it when none is
 * open (the constructor lays out the page, then Form_Load applies the colours and adds the tab),
 * fills it from the node and shows it. OK trims and checks the typed name, has
 * ItemsTree::RenameListFile rename a list's file, and only after that succeeds updates the list
 * caption and the node text. The folder link passes the shown path to ItemsTree::OpenDestFolder.
 */
#include "listviews/frmDirProperties.h"

#include "controls/ControlColor.h"
#include "controls/LinkLabel.h"
#include "controls/cTabControl.h"
#include "controls/cTreeView.h"
#include "core/AppPaths.h"
#include "core/Services.h"
#include "core/mdlFunctions.h"
#include "core/mdlModes.h"
#include "dialogs/WindowChrome.h"
#include "dialogs/mdlFunctionsGui.h"
#include "itemlists/TreeKeys.h"
#include "listviews/ItemsTree.h"
#include "listviews/PropertiesWindow.h"
#include "settings/SettingsVariables.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace listviews {

using namespace itemlists;
// The open dialog, if any; WA_DeleteOnClose deletes it on close, which nulls this QPointer, so the
// next ShowItemsListProperties builds a fresh one.
QPointer<frmDirProperties> g_frmDirProperties;
} // namespace listviews

namespace {

const QString kEmptyName = QStringLiteral("Empty Item Name.") + QString(42, QLatin1Char(' '));
const QString kIllegalName = QStringLiteral("Illegal Item Name.") + QString(42, QLatin1Char(' '));
const QString kNameExists = QStringLiteral("Folder name already exists, please select a different name.");

// An information box with the application title; the callers here ignore its result.
int ShowMessage(QWidget* owner, const QString& prompt) {
    return core::services().msgBox(owner, prompt, core::vbInformation, core::AppTitle());
}

} // namespace

frmDirProperties::frmDirProperties(listviews::ItemsTree& lists, cTreeView& cTreeView1, QWidget* parent)
    : QDialog(parent), m_lists(&lists), m_tree(&cTreeView1) {
    // The window is deleted once closed, so cmdOk_Click and cmdCancel_Click end its life through
    // Unload.
    setObjectName(QStringLiteral("frmDirProperties"));
    setWindowTitle(QStringLiteral("Items List Properties"));
    setAttribute(Qt::WA_DeleteOnClose);

    picTitle = listviews::AddPropertiesTitle(this, lblTitle, QStringLiteral("Properties"));

    cTabControl1 = new cTabControl(this);
    cTabControl1->setObjectName(QStringLiteral("cTabControl1"));
    TabGeneral = new QFrame(cTabControl1->ClientArea());
    TabGeneral->setObjectName(QStringLiteral("TabGeneral"));
    auto* pageHolder = new QVBoxLayout(cTabControl1->ClientArea());
    pageHolder->setContentsMargins(0, 0, 0, 0);
    pageHolder->addWidget(TabGeneral);

    lblFolderName = new QLabel(QStringLiteral("Items List Name:"), TabGeneral);
    lblFolderName->setObjectName(QStringLiteral("lblFolderName"));
    txtFolderName = new QLineEdit(TabGeneral);
    txtFolderName->setObjectName(QStringLiteral("txtFolderName"));
    // The name stays disabled, and bEditFolderName false, until ShowItemsListProperties fills the
    // window; OK before that only closes it.
    txtFolderName->setEnabled(false);
    dialogs::InstallNameKeyFilter(txtFolderName);
    lblPath = new QLabel(QStringLiteral("Path:"), TabGeneral);
    lblPath->setObjectName(QStringLiteral("lblPath"));
    txtPath = new QLineEdit(TabGeneral);
    txtPath->setObjectName(QStringLiteral("txtPath"));
    txtPath->setReadOnly(true);
    lblThisFolderContain = new QLabel(QStringLiteral("This items list contains:"), TabGeneral);
    lblThisFolderContain->setObjectName(QStringLiteral("lblThisFolderContain"));
    lblContain = new QLabel(TabGeneral);
    lblContain->setObjectName(QStringLiteral("lblContain"));
    imgOpenDestFolder = new QLabel(TabGeneral);
    imgOpenDestFolder->setObjectName(QStringLiteral("imgOpenDestFolder"));
    lblOpenDestinationDestinationFolder =
        new controls::LinkLabel(QStringLiteral("Open destination folder"), TabGeneral);
    lblOpenDestinationDestinationFolder->setObjectName(QStringLiteral("lblOpenDestinationDestinationFolder"));

    auto* page = new QGridLayout(TabGeneral);
    page->addWidget(lblFolderName, 0, 0);
    page->addWidget(txtFolderName, 0, 1, 1, 2);
    page->addWidget(lblPath, 1, 0);
    page->addWidget(txtPath, 1, 1, 1, 2);
    page->addWidget(lblThisFolderContain, 2, 0);
    page->addWidget(lblContain, 2, 1, 1, 2);
    // Column 2 takes the stretch and row 4 the spare height, so the fields widen and the rows stay
    // at the top.
    page->addWidget(imgOpenDestFolder, 3, 0, Qt::AlignRight);
    page->addWidget(lblOpenDestinationDestinationFolder, 3, 1);
    page->setRowStretch(4, 1);
    page->setColumnStretch(2, 1);

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);

    listviews::LayoutPropertiesWindow(this, picTitle, cTabControl1, buttons);
    resize(420, 260);

    connect(cmdOk, &QPushButton::clicked, this, &frmDirProperties::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmDirProperties::cmdCancel_Click);
    connect(lblOpenDestinationDestinationFolder, &controls::LinkLabel::clicked, this,
            &frmDirProperties::lblOpenDestinationDestinationFolder_Click);
}

void frmDirProperties::Form_Load() {
    // Only the title strip takes the text colour: it is chosen to read on the
    // application colour, not on the page.
    dialogs::chrome::ApplyTitleStrip(picTitle, {lblTitle});
    dialogs::chrome::ApplyView({this}, picTitle, QList<QWidget*>{this, TabGeneral});

    // The count check keeps a single "Information" tab should Form_Load run again on the same
    // window.
    if (cTabControl1->TabCount() == 0) cTabControl1->AddTab(QStringLiteral("Information"), -1, 0, QString());
}

void frmDirProperties::Unload() {
    close();
}

void frmDirProperties::cmdCancel_Click() {
    Unload();
}

void frmDirProperties::cmdOk_Click() {
    // Without a name to edit there is nothing to check or rename.
    if (!bEditFolderName) {
        Unload();
        return;
    }
    // The trimmed text is written back so the field shows the name that is checked and used: "
    // Rock " becomes "Rock".
    const QString name = txtFolderName->text().trimmed();
    txtFolderName->setText(name);
    if (name.isEmpty()) {
        ShowMessage(this, kEmptyName);
        txtFolderName->setFocus();
        return;
    }
    if (!itemlists::IsLegalListName(name)) {
        ShowMessage(this, kIllegalName);
        txtFolderName->setFocus();
        // '?' is passed as if typed: it is one of the characters the name filters refuse, so the
        // filter shows its balloon next to the field.
        int key = '?';
        dialogs::FilterNameKeyPress(txtFolderName, key); // its balloon lists the refused characters
        return;
    }

    cTreeViewNode node = m_tree ? m_tree->SelectedItem() : cTreeViewNode();
    // The roots name no list (the tree's own label edit refuses them too).
    if (node.isNull() || !m_lists || name == node.Text() || itemlists::IsMainNode(node.Key())) {
        Unload();
        return;
    }

    // A CD node has no list file, so only its text and the caption change.
    if (!itemlists::IsCDNode(node.Key())) {
        QString error;
        // On Exists or Failed the window stays open with the name focused, so another name can be
        // tried; nothing was renamed.
        switch (m_lists->RenameListFile(node, name, &error)) {
        case listviews::ItemsTree::ListRename::Exists:
            ShowMessage(this, kNameExists);
            txtFolderName->setFocus();
            return;
        case listviews::ItemsTree::ListRename::Failed:
            // The list keeps its name and file: a node renamed without its file
            // would save its rows into a second file.
            ShowMessage(this, error);
            txtFolderName->setFocus();
            return;
        case listviews::ItemsTree::ListRename::Renamed:
            break;
        }
    }
    // The grid already shows this list's items: it is not read again.
    if (m_lists->link().SetListName) m_lists->link().SetListName(name);
    // After a successful RenameListFile the node already has the new text; setting it again does
    // not change it.
    node.setText(name);
    Unload();
}

void frmDirProperties::lblOpenDestinationDestinationFolder_Click() {
    // The path is the node's key: a list's key names its file, whose folder opens.
    if (m_lists) m_lists->OpenDestFolder(txtPath->text(), this);
}

namespace listviews {

// Returns null, and shows nothing, when no node is selected or the selected node is a root.
// Otherwise an open window is refilled and raised rather than a second one being built.
frmDirProperties* ShowItemsListProperties(ItemsTree& lists, cTreeView& cTreeView1, const QString& sContain,
                                          QWidget* owner) {
    const cTreeViewNode node = cTreeView1.SelectedItem();
    if (node.isNull() || node.Text() == kItemsListsRootText || IsMainNode(node.Key())) return nullptr;

    if (!g_frmDirProperties) {
        // The owner is the Qt parent, so the window stays with the main window and closes with it.
        g_frmDirProperties = new frmDirProperties(lists, cTreeView1, owner); // deleted when it closes
        g_frmDirProperties->setWindowFlag(Qt::Dialog);
        g_frmDirProperties->Form_Load();
    }
    frmDirProperties* window = g_frmDirProperties;
    window->txtFolderName->setText(node.Text());
    window->lblContain->setText(sContain);
    window->txtPath->setText(node.Key());
    // Editing is switched on only here, so each time the window is shown it is ready to rename the
    // node it shows.
    window->bEditFolderName = true;
    window->txtFolderName->setEnabled(true);
    // Non-modal: the tree and the grid stay usable, and a node selected afterwards is the one OK
    // renames, since cmdOk_Click reads SelectedItem again.
    window->setModal(false);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace listviews
