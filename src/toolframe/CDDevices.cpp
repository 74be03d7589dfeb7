/*
 * Adds one entry per drive the ripper reports and makes the first entry the choice, calling the
 * handler itself when nothing would change; with no drives, nothing is chosen.
 */
#include "toolframe/CDDevices.h"

#include "components/cAudioCDRipper.h"

#include <QComboBox>

namespace toolframe {

void LoadCDDevices(QComboBox& cboDevices, components::cAudioCDRipper& ripper,
                   const std::function<void()>& cboDevices_Click) {
    for (qint32 i = 0; i < ripper.DeviceCount(); ++i)
        cboDevices.addItem(ripper.DeviceName(i));
    if (cboDevices.count() == 0) return;
    // setCurrentIndex(0) on the current index changes nothing, so the handler is called directly.
    if (cboDevices.currentIndex() == 0)
        cboDevices_Click();
    else
        cboDevices.setCurrentIndex(0);
}

} // namespace toolframe
