/*
 * Turns combo boxes and check boxes into the plain values of settings::tPickList and qint16 and
 * back, and builds the title strip and buttons both settings dialogs share. Each setter holds a
 * QSignalBlocker on the widget it changes, so restoring stored values never runs a dialog's
 * activated or clicked handlers. SettingsDialog sends Escape through close(), so every way of
 * dismissing it reaches closeEvent, which chooses between hiding and deleting.
 */
#include "options/DialogControls.h"

#include "dialogs/WindowChrome.h"
#include "settings/SettingsVariables.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace options {

// The index is whatever currentIndex() reports, so an empty list or one with nothing selected
// gives -1.
settings::tPickList PickList(const QComboBox* combo) {
    settings::tPickList list;
    for (int i = 0; i < combo->count(); ++i)
        list.items << combo->itemText(i);
    list.index = combo->currentIndex();
    return list;
}

void SetListItems(QComboBox* combo, const QStringList& items) {
    const QSignalBlocker blocker(combo);
    QStringList current;
    for (int i = 0; i < combo->count(); ++i)
        current << combo->itemText(i);
    // Comparing first keeps the current selection when the entries are unchanged; clear() would
    // drop it.
    if (current != items) {
        combo->clear();
        combo->addItems(items);
    }
}

void SetPickList(QComboBox* combo, const settings::tPickList& list) {
    SetListItems(combo, list.items);
    // SetListItems's own blocker ended when it returned, so this second one covers
    // setCurrentIndex. Example: index 5 on a three-entry list selects nothing (-1).
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(list.index >= 0 && list.index < combo->count() ? list.index : -1);
}

QFrame* AddTitleStrip(QWidget* dialog, QBoxLayout* layout, QLabel*& title, const QString& text) {
    auto* strip = new QFrame(dialog);
    strip->setObjectName("picTitle");
    auto* stripLayout = new QHBoxLayout(strip);
    title = new QLabel(text, strip);
    title->setObjectName("lblTitle");
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    stripLayout->addWidget(title);
    layout->addWidget(strip);
    return strip;
}

QPushButton* AddDialogButton(QWidget* dialog, QBoxLayout* row, const char* name, const QString& caption,
                             bool isDefault) {
    auto* button = new QPushButton(caption, dialog);
    button->setObjectName(name);
    if (isDefault)
        button->setDefault(true);
    else
        button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

qint16 CheckValue(const QCheckBox* box) {
    switch (box->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

void SetCheckValue(QCheckBox* box, qint16 value) {
    const QSignalBlocker blocker(box);
    // Three-state is only ever switched on here, so a box once given 2 stays three-state for later
    // values.
    if (value == 2) box->setTristate(true);
    box->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

void SettingsDialog::reject() {
    // close() raises closeEvent, so Escape takes the same path as the window frame.
    close();
}

void SettingsDialog::closeEvent(QCloseEvent* event) {
    // Form_Unload runs whether the dialog was hidden or not; deleteLater, not delete, because this
    // is still inside the dialog's own event handler.
    const bool hidden = dialogs::chrome::HideUnlessExiting(this, event, settings::g_bAppExiting);
    Form_Unload();
    if (!hidden && m_unloadAtExit) deleteLater();
}

} // namespace options
