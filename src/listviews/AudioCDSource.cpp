/*
 * Fills the item grid with the tracks of the audio CD picked in the tree, and keeps the tree in
 * step with discs that come and go. LoadAudioCD selects the drive through the ripper and writes
 * one row per track with WriteTrackRow. It drives the main window's pointer, progress and empty
 * panel through MainWindowLink. tmrCDs_Timer and SelectFirstAudioCD walk the children of the
 * audio-CD node, map each to a drive with DriveOfNode, and replay a node click when needed.
 * m_polling marks reloads made by the timer, and m_bLoading keeps one load from starting inside
 * another.
 */
#include "listviews/AudioCDSource.h"

#include "components/cAudioCDRipper.h"
#include "controls/cGrid.h"
#include "controls/cTreeView.h"
#include "core/Services.h"
#include "core/mdlFileSystem.h"
#include "core/mdlFileTime.h"
#include "core/mdlFunctions.h"
#include "core/mdlModes.h"
#include "discs/DriveRegistry.h"
#include "itemlists/ItemRows.h"
#include "itemlists/TreeKeys.h"
#include "listviews/ItemsTree.h"
#include "settings/SettingsVariables.h"

namespace listviews {

using namespace itemlists;

AudioCDSource::AudioCDSource(ItemsTree& lists, cTreeView& cTreeView1, cGrid& cGrid1,
                             components::cAudioCDRipper& cAudioCDRipper1, QWidget* owner, QObject* parent)
    : QObject(parent), m_lists(lists), m_tree(cTreeView1), m_grid(cGrid1), m_ripper(cAudioCDRipper1),
      m_owner(owner) {}

AudioCDSource::~AudioCDSource() = default;

// Compares the first two characters of each device name with the drive taken from the selected
// node's key. When nothing matches, device 0 is used.
qint32 AudioCDSource::GetSelectedDriveIndex() const {
    const QString drive = GetCDNameNode(m_tree.SelectedItem().Key());
    qint32 result = 0;
    const qint32 count = m_ripper.DeviceCount();
    // The last match wins.
    for (qint32 i = 0; i < count; ++i)
        if (m_ripper.DeviceName(i).left(2) == drive) result = i;
    return result;
}

qint32 AudioCDSource::DriveOfNode(const cTreeViewNode& node, qint32 place) const {
    // By the node's letter, so a drive list that changed since the tree was
    // built still finds the right drive; by its place when the letter is gone.
    const qint32 drive = discs::DriveRegistry::instance().indexOf(GetCDNameNode(node.Key()));
    // place is the node's 1-based position among its siblings, so child 1 falls back to device 0.
    return drive >= 0 ? drive : place - 1;
}

void AudioCDSource::ShowInsertDisc() {
    const MainWindowLink& link = m_lists.link();
    itemlists::MainWindowLink::Call(link.EmptyPanel, "EmptyPanel", true, kInsertAudioCDText);
}

void AudioCDSource::WriteTrackRow(qint32 row, qint32 track, const QString& sDrive) {
    // Tracks are 1-based. A track of type 1 counts as audio and starts marked; any other type is
    // data and starts unmarked.
    const bool audio = m_ripper.TrackType(track) == 1;
    const qint32 seconds = m_ripper.TrackLength(track);
    // The exact bytes of the track's sectors: whole seconds would drop up to
    // a second of audio from every size and total.
    qint64 bytes = qint64(seconds) * kCDBytesPerSecond;
    std::optional<qint64> lengthMs; // and the exact length, for the totals
    const QList<discs::DiscTrack>& tracks = m_ripper.disc().tracks;
    // When the disc's track list lacks this track, the size stays seconds × kCDBytesPerSecond and
    // the row gets no exact length.
    if (track >= 1 && track <= tracks.size()) {
        const qint64 sectors = tracks[track - 1].sectors;
        constexpr qint64 perSecond = discs::DriveRegistry::kSectorsPerSecond;
        bytes = sectors * discs::DriveRegistry::kAudioSectorBytes;
        // Rounds to the nearest millisecond by adding half the divisor before dividing. For
        // example, 100 sectors at 75 per second gives (100000 + 37) / 75 = 1333 ms.
        lengthMs = (sectors * 1000 + perSecond / 2) / perSecond;
    }

    QString path = m_ripper.TrackPath(track);
    // The ripper's own path is used first; when it is empty, the registry builds a path from the
    // drive and track number.
    if (path.isEmpty()) path = discs::DriveRegistry::trackPath(sDrive, track);
    // A track has no file of its own; only a mounted disc could give a time.
    QDateTime created = core::GetFileCreatedDate(discs::DriveRegistry::localPath(path));
    // An invalid or zero date is replaced by the current time from services.
    if (!created.isValid() || created == core::ZeroDate()) created = core::services().now();

    // Columns are found by key on each write, so the grid's column order does not matter here.
    auto col = [this](const QString& key) { return m_grid.ColumnIndex(key); };
    m_grid.CellDetails(row, col(COL_INC), QVariant(), cGrid::FormatIcon, audio ? ICON_MARKED : ICON_UNMARKED);
    m_grid.CellDetails(row, col(COL_TYPE), QString(), cGrid::FormatIcon,
                       GetTypeIcon(audio ? QStringLiteral("Audio") : QStringLiteral("Data")));
    m_grid.CellDetails(row, col(COL_ITEM_NAME),
                       QStringLiteral("Track") + QString::number(track).rightJustified(2, QLatin1Char('0')) +
                           QStringLiteral(".cda"));
    m_grid.CellDetails(row, col(COL_TIME), FormatTwoDigitTime(seconds));
    m_grid.CellDetails(row, col(COL_SIZE), core::FormatFileSize(bytes));
    m_grid.CellDetails(row, col(COL_FILE), path);
    m_grid.CellDetails(row, col(COL_CREATED), created);
    m_grid.CellDetails(row, col(COL_RANGE), kRangeAllText);
    m_grid.CellDetails(row, col(COL_RANGE_ALL), QStringLiteral("1"));
    m_grid.CellDetails(row, col(COL_BYTES_SIZE), QString::number(bytes));
    // Every track starts with the same tag values, taken from the current global tag settings.
    m_grid.CellDetails(row, col(COL_TAG_ALBUM), settings::g_sTagAlbum);
    m_grid.CellDetails(row, col(COL_TAG_ARTIST), settings::g_sTagArtist);
    m_grid.CellDetails(row, col(COL_TAG_COMMENT), settings::g_sTagComment);
    m_grid.CellDetails(row, col(COL_TAG_GEN), settings::g_sTagGenre);
    m_grid.CellDetails(row, col(COL_TAG_YEAR), settings::g_sTagYear);
    m_grid.CellDetails(row, col(COL_TAG_TITLE), settings::g_sTagSong);
    m_grid.CellDetails(row, col(COL_TAG_TRACK), settings::g_sTagTrack);
    // The exact length in milliseconds rides on the row, or no value when it is unknown.
    // TotalSeconds prefers it to the Time text.
    m_grid.setRowValue(row, lengthMs);
}

void AudioCDSource::LoadAudioCD(const QString& sDrive) {
    // A call made while a load is already running returns at once.
    if (m_bLoading) return;
    m_bLoading = true;
    const MainWindowLink& link = m_lists.link();
    itemlists::MainWindowLink::Call(link.BusyPointer, "BusyPointer", true);

    // The device comes from the tree's selected node; sDrive is used only to build track paths.
    const qint32 drive = GetSelectedDriveIndex();
    m_grid.Clear();
    m_grid.setRedraw(false);
    // A disc is no list: nothing of the list shown before may be saved with it.
    m_lists.holder().Reset(QString());

    // When the device cannot be selected, no rows are written and the block below shows the
    // insert-disc panel.
    if (m_ripper.SelectDevice(drive)) {
        if (m_ripper.IsAudioCD()) {
            const qint32 count = m_ripper.TrackCount();
            itemlists::MainWindowLink::Call(link.ShowProgress, "ShowProgress", true);
            for (qint32 i = 1; i <= count; ++i) {
                itemlists::MainWindowLink::Call(link.SetProgress, "SetProgress", i, count);
                WriteTrackRow(i, i, sDrive);
            }
            m_grid.setRedraw(true);
        } else {
            m_grid.Clear();
            ShowInsertDisc();
            // A data disc shows only the panel. The box appears only when the drive is empty and
            // the load was not started by the timer.
            if (!m_ripper.IsDiscIn() && !m_polling)
                core::services().msgBox(m_owner, QStringLiteral("There is no CD in the drive."),
                                        core::vbInformation, core::AppTitle());
        }
    }

    // The grid has rows only after an audio disc was read.
    if (m_grid.Rows() > 0) {
        itemlists::MainWindowLink::Call(link.EmptyPanel, "EmptyPanel", false, QString());
        m_grid.setRedraw(true);
        // Rows are 1-based, so this selects the last row when g_bSelectTheLastItem is set and the
        // first otherwise.
        m_grid.setSelectedRow(settings::g_bSelectTheLastItem ? m_grid.Rows() : 1);
        itemlists::MainWindowLink::Call(link.PanelText, "PanelText", QStringLiteral("Main"),
                                        QStringLiteral("Ready."));
        m_lists.DisplayGridInfoStatusBar();
        // The lookup may open a window; the tree must accept clicks again by then.
        itemlists::MainWindowLink::Call(link.ShowProgress, "ShowProgress", false);
        // RunFreeDB may be empty, so it is tested before the call.
        if (settings::g_bAutoFreeDB && RunFreeDB) RunFreeDB();
    } else {
        ShowInsertDisc();
    }

    // These run on every path, so the status bar, progress and pointer are reset whatever
    // happened, and the guard is released last.
    m_lists.DisplayGridInfoStatusBar();
    itemlists::MainWindowLink::Call(link.ShowProgress, "ShowProgress", false);
    itemlists::MainWindowLink::Call(link.BusyPointer, "BusyPointer", false);
    m_bLoading = false;
}

// Polls each drive node under the audio-CD node, in 1-based order. A node whose drive cannot be
// selected is skipped.
void AudioCDSource::tmrCDs_Timer() {
    const cTreeViewNode root = g_cAudioCDsNode;
    if (root.isNull()) return;
    const cTreeViewNodes nodes = root.Children();
    for (qint32 i = 1; i <= nodes.Count(); ++i) {
        cTreeViewNode node = nodes.Item(i);
        if (node.isNull()) continue;
        const qint32 d = DriveOfNode(node, i);
        if (!m_ripper.SelectDevice(d)) continue;
        const QString name = m_ripper.DeviceName(d);
        // A drive node's key is kCDNodePrefix plus the device name, so this tells whether the grid
        // currently shows this drive.
        const bool selected = m_tree.SelectedItem().Key() == kCDNodePrefix + name;
        // A disc that came or went is the drive's news, not the user's doing.
        m_polling = true;
        if (m_ripper.TrackCount() >= 1) {
            // A disc came in while its drive shows the empty panel.
            if (selected && m_grid.Rows() == 0) m_lists.cTreeView1_NodeClick(node);
        } else {
            // The disc left while its tracks are still shown, so the click reloads and the grid
            // ends up empty.
            if (selected && m_grid.Rows() > 0) m_lists.cTreeView1_NodeClick(node);
            // The title lookup's caption goes with the disc.
            node.setText(name.left(2));
        }
        // Cleared at once, so only the clicks made inside this loop count as polling.
        m_polling = false;
    }
}

// Clicks the first drive node whose disc has at least one track and returns true. Returns false
// when no node qualifies or the audio-CD node is missing. The ripper is left on the last drive it
// tried.
bool AudioCDSource::SelectFirstAudioCD() {
    const cTreeViewNode root = g_cAudioCDsNode;
    if (root.isNull()) return false;
    const cTreeViewNodes nodes = root.Children();
    for (qint32 i = 1; i <= nodes.Count(); ++i) {
        const cTreeViewNode node = nodes.Item(i);
        if (node.isNull()) continue;
        if (m_ripper.SelectDevice(DriveOfNode(node, i)) && m_ripper.TrackCount() >= 1) {
            m_lists.cTreeView1_NodeClick(node);
            return true;
        }
    }
    return false;
}

// Shows the ripper's message with its code appended in parentheses, as "Message (Code)".
void AudioCDSource::cAudioCDRipper1_RipError(qint32 Code, const QString& Message) {
    core::services().msgBox(m_owner,
                            Message + QStringLiteral(" (") + QString::number(Code) + QStringLiteral(")"),
                            core::vbOKOnly, core::g_sProductName);
}

} // namespace listviews
