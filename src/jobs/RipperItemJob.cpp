/*
 * Adapts cAudioCDRipper to the ItemJob interface the batch run drives. BeginRun applies the output
 * settings once per run, StartItem configures and starts one track, and the ripper's signals come
 * back as the job's Progress, Done, Aborted and Error. m_ripping is set only when StartItem starts
 * a rip, and it screens Progress and Error. The CD windows' disc check and the ripper's run policy
 * sit alongside.
 */
#include "jobs/RipperItemJob.h"

namespace jobs {

using components::cAudioCDRipper;

RipperItemJob::RipperItemJob(cAudioCDRipper& ripper, QObject* parent) : ItemJob(parent), m_ripper(ripper) {
    connect(&m_ripper, &cAudioCDRipper::Progress, this, [this](qint32 percent) {
        if (m_ripping) emit Progress(percent);
    });
    // Done and Aborted clear the flag and are passed on every time, even outside a rip.
    connect(&m_ripper, &cAudioCDRipper::Done, this, [this] {
        m_ripping = false;
        emit Done();
    });
    connect(&m_ripper, &cAudioCDRipper::Aborted, this, [this] {
        m_ripping = false;
        emit Aborted();
    });
    connect(&m_ripper, &cAudioCDRipper::Error, this, [this](qint32 code, const QString& message) {
        if (!m_ripping) return;
        // A refused second start leaves the running rip to end on its own.
        if (code == cAudioCDRipper::ErrBusy) return;
        m_ripping = false;
        emit Error(code, message);
    });
}

void RipperItemJob::BeginRun(const OutputSettings& output) {
    ApplyOutputSettings(m_ripper, output);
}

void RipperItemJob::StartItem(const ItemRequest& item) {
    m_ripper.setTrack(item.row);
    ApplyTags(m_ripper, item.tags.value_or(wire::TagTexts{}));
    if (item.ranged) {
        m_ripper.setRangeStart(item.rangeStart);
        m_ripper.setRangeLength(item.rangeLength);
    }
    m_ripper.setDestinationFile(item.destination);
    // A start while the ripper is already busy leaves m_ripping as it was; an ErrBusy it raises is
    // dropped by the Error handler.
    if (m_ripper.isRipping()) {
        // Cannot happen in a run (one item at a time); answered all the same.
        m_ripper.StartRip();
        return;
    }
    // Set before StartRip so that events raised from inside StartRip pass the filter.
    m_ripping = true;
    m_ripper.StartRip();
}

void RipperItemJob::Abort() {
    m_ripper.Abort();
}

void RipperItemJob::Close() {
    m_ripper.Close();
}

DiscCheck CheckAudioCD(cAudioCDRipper& ripper, qint32 device, const QString& drive) {
    // Stops at the first failing check: for drive "E:" without an audio disc the text is "'E:\' is
    // not an Audio CD.".
    if (!ripper.SelectDevice(device)) return {false, "Cannot select '" + drive + "\\' as an Audio CD."};
    if (!ripper.IsAudioCD()) return {false, "'" + drive + "\\' is not an Audio CD."};
    if (ripper.TrackCount() < 1) return {false, "'" + drive + "\\' has no CDA tracks."};
    return {true, "OK: " + QString::number(ripper.TrackCount()) + " CDA tracks"};
}

BatchPolicy RipperPolicy(std::function<cAudioCDRipper*()> ripper, std::function<qint32()> deviceIndex) {
    BatchPolicy p;
    p.markedRowsOnly = true;
    p.resetFinishedSecondsAtStart = true;
    p.tags = BatchPolicy::Tags::Short; // "[SOURCE_NAME]", "[ITEM_NAME]" and "[RANGE]" stay as written
    p.texts = [] {
        RunTexts t;
        t.preparing.log = QStringLiteral("Preparing to rip: %1 tracks.");
        t.itemStart.log = QStringLiteral("Start to rip: %1...");
        return t;
    };
    p.onRunStart = [ripper, deviceIndex] {
        // A missing ripper function or a null ripper skips the step; with no device function,
        // drive 0 is chosen.
        if (cAudioCDRipper* r = ripper ? ripper() : nullptr)
            r->setDeviceIndex(deviceIndex ? deviceIndex() : 0);
    };
    // Not afterSound, so it runs after the end-of-job program and before the turn-off.
    p.extraEndSteps << ExtraEndStep{BOX_OPEN_CD_DRIVE, [ripper] {
                                        cAudioCDRipper* r = ripper ? ripper() : nullptr;
                                        if (!r) return;
                                        // The tray of the drive the run read from.
                                        if (r->selectedDevice() != r->DeviceIndex())
                                            r->SelectDevice(r->DeviceIndex());
                                        r->OpenTray();
                                    }};
    return p;
}

} // namespace jobs
