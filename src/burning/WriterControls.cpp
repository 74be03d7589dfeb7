/*
 * Fills the shared writer controls from the burner: LoadWriterDevices lists the writers and
 * selects the first, whose change handler or `click` runs ShowDisc. ShowDisc reloads the speeds
 * for the chosen letter, then shows the disc's size, its capacity and its drive state through
 * ShowDriveState. Every query is keyed by SelectedDrive, so it follows whatever cboDrv currently
 * shows.
 */
#include "burning/WriterControls.h"

#include "components/cAudioBurner.h"
#include "controls/ControlColor.h"
#include "core/mdlFunctions.h"
#include "jobs/AudioBurnJob.h"

#include <QComboBox>
#include <QLabel>

namespace burning {

namespace {
// Colour values passed to ApplyTextColor for a ready drive and for a drive that reports a state.
constexpr qint64 kGreen = 0x8000;
constexpr qint64 kRed = 255;
} // namespace

QString WriterControls::SelectedDrive() const {
    // The first character of the entry is used as the writer letter; with no entry, it is empty.
    return cboDrv->currentText().left(1);
}

qint32 WriterControls::Speed() const {
    bool ok = false;
    const qint32 v = cboSpeed->currentData().toInt(&ok);
    // When the item data is not a number, for example with no entry chosen, the fastest speed is
    // used, as with "Max.".
    return ok ? v : components::cAudioBurner::kMaxSpeed;
}

void WriterControls::LoadWriterDevices(const std::function<void()>& click) const {
    const qint32 count = burner->DeviceCount();
    // Burner device indexes run from 1 to the count.
    for (qint32 i = 1; i <= count; ++i)
        cboDrv->addItem(burner->DeviceName(i));
    if (cboDrv->count() > 0) {
        // A selection from code counts as the user's: the disc display follows.
        if (cboDrv->currentIndex() == 0) {
            if (click) click();
        } else {
            cboDrv->setCurrentIndex(0);
        }
    }
}

void WriterControls::LoadWriteSpeeds() const {
    const qint32 count = burner->WriteSpeedCount(SelectedDrive());
    cboSpeed->clear();
    for (qint32 i = 1; i <= count; ++i) {
        // Speed indexes run from 1. Each entry keeps its kB/s value as item data, which Speed()
        // reads back.
        const qint32 kbps = burner->WriteSpeed(i).toInt();
        cboSpeed->addItem(jobs::SpeedEntryText(kbps), kbps);
    }
    cboSpeed->addItem(QStringLiteral("Max."), components::cAudioBurner::kMaxSpeed);
    // "Max." is always last and is the entry chosen after each reload.
    cboSpeed->setCurrentIndex(cboSpeed->count() - 1);
}

void WriterControls::ShowDisc() const {
    LoadWriteSpeeds();
    // In the units the lists' totals use ("703 MB"), not a count of bytes.
    lblDiskSize->setText(core::FormatByteSize(burner->DiscSize(SelectedDrive())));
    lblDiskCapacity->setText(jobs::DiscCapacityText(burner->DiscCapacity(SelectedDrive())));
    ShowDriveState(lblState, burner->DriveState(SelectedDrive()), QStringLiteral("OK - Ready to be burn."),
                   kGreen);
}

void ShowDriveState(QLabel* label, const QString& state, const QString& readyText, qint64 readyColour) {
    QFont font = label->font();
    // An empty state means the disc can be burned.
    if (state.isEmpty()) {
        label->setText(readyText);
        controls::ApplyTextColor(label, readyColour);
        // Bold is cleared so that a drive that became ready does not keep the earlier error's bold
        // text.
        font.setBold(false);
    } else {
        label->setText(state);
        controls::ApplyTextColor(label, kRed);
        font.setBold(true);
    }
    label->setFont(font);
}

} // namespace burning
