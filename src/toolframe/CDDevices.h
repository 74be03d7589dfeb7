// The source-drive list of the CD windows (the ripper, the duplicator).
#pragma once

#include <functional>

class QComboBox;

namespace components {
class cAudioCDRipper;
}

namespace toolframe {

// Lists the ripper's drives in `cboDevices` and chooses the first, so that its
// choice handler (`cboDevices_Click`) runs once for it, even when it was chosen already.
void LoadCDDevices(QComboBox& cboDevices, components::cAudioCDRipper& ripper,
                   const std::function<void()>& cboDevices_Click);

} // namespace toolframe
