/*
 * Builds the fixed table of tools the main window offers and answers questions about it. Each
 * entry carries its menu place, button order, edition switch, refusal texts and the way it hands
 * the selected list over. makeTools composes each entry through named, placed and listFed, and
 * Tools keeps one static copy that FindTool, MenuTools and ToolButtonOrder hand out by pointer.
 * Before a tool opens, CheckPreconditions decides whether it may open for the selected tree node
 * and the row counts, and FillHandOver then fills the launch data from the grid. ToolOpenFor finds
 * a tool's window, preferring one set with SetToolOpen; FreeDB's window and its closing at exit
 * can be replaced the same way.
 */
#include "mainwindow/ToolsTable.h"

#include "burning/frmAudioCDDuplicator.h"
#include "burning/frmCDBurner.h"
#include "burning/frmDataBurner3.h"
#include "controls/ShownText.h"
#include "controls/cGrid.h"
#include "conversion/ConversionLaunch.h"
#include "core/mdlFileSystem.h"
#include "core/mdlFunctions.h"
#include "core/mdlModes.h"
#include "itemlists/ItemRows.h"
#include "itemlists/TreeKeys.h"
#include "listviews/HandOver.h"
#include "listviews/ItemsGrid.h"
#include "ripping/frmCDRipper.h"
#include "ripping/frmFreeDB.h"
#include "tags/frmMP3TagsEditor.h"
#include "tools/frmAudioEditor.h"
#include "tools/frmJoiner.h"
#include "tools/frmMicRecorder.h"
#include "tools/frmOrlath.h"
#include "tools/frmSplitter.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace mainwindow {

namespace {

// Appends 40 blanks to a refusal text for a main-node selection, so "Select the Items List."
// reaches CheckPreconditions followed by 40 spaces.
QString root(const char* text) {
    return QString::fromLatin1(text) + QString(40, QLatin1Char(' '));
}
// Appends 29 blanks to the text a tool shows when nothing is marked.
QString mark(const char* text) {
    return QString::fromLatin1(text) + QString(29, QLatin1Char(' '));
}

// A tool's name, pictures and edition switch; the rest is added by the row.
ToolInfo named(const char* key, qint32 icon, const qint32* edition, const char* headlineId,
               const char* headlineCaption, qint32 headlineIcon) {
    ToolInfo tool;
    tool.key = QString::fromLatin1(key);
    // The caption starts as the key; no entry below sets another one.
    tool.caption = tool.key;
    tool.icon = icon;
    tool.edition = edition;
    tool.headlineId = QString::fromLatin1(headlineId);
    tool.headlineCaption = QString::fromLatin1(headlineCaption);
    tool.headlineIcon = headlineIcon;
    return tool;
}

// A tool's place in the Tools menu (its group and its order there) and in
// the tool-button column.
ToolInfo placed(ToolInfo tool, MenuGroup group, qint32 menuOrder, qint32 buttonOrder) {
    tool.menuGroup = group;
    tool.menuOrder = menuOrder;
    tool.buttonOrder = buttonOrder;
    return tool;
}

// A tool that takes its items from the selected list: the root test, "Add
// Files" for an empty list, the mark test, and CD polling off while it is open.
ToolInfo listFed(ToolInfo tool, const char* markText, HandOver handOver, const char* filesText,
                 ToolOpen open) {
    // Every list-fed tool gets these defaults; an entry that differs, as the ripper does,
    // overwrites fields after calling listFed.
    tool.rootText = root("Select the Items List.");
    tool.addFilesWhenEmpty = true;
    tool.markText = mark(markText);
    tool.handOver = handOver;
    tool.filesText = QString::fromLatin1(filesText);
    tool.pausesCDPolling = true;
    tool.open = std::move(open);
    return tool;
}

// A data-disc maker: the data burner's window, titled with the tool's key and
// starting with the row's target format.
ToolOpen dataDiscMaker(const char* targetFormat) {
    // The format is turned into a QString once and captured by value, so each launch passes the
    // same text to OpenDataBurner.
    return [format = QString::fromLatin1(targetFormat)](const ToolLaunch& launch) {
        burning::OpenDataBurner(launch, format);
    };
}

std::vector<ToolInfo> makeTools() {
    using namespace core;
    using H = HandOver;
    using G = MenuGroup;
    // Push order is the table order: FindTool returns the first key that matches, and both stable
    // sorts keep this order between equal sort keys.
    std::vector<ToolInfo> tools;
    // clang-format off
    tools.push_back(listFed(placed(named("Audio Converter", 60, &g_lAppIncConverter, "lAppIncConverter", "Convert", 7), G::Converters, 1, 2),
                            "Mark the items to convert.", H::MarkedRows, "%1 items to convert.", conversion::OpenConverter));
    tools.push_back(listFed(placed(named("MP3 CD Maker", 72, &g_lAppIncMP3Burner, "lAppIncMP3Burner", "Burn MP3", 72), G::DataCD, 1, 10),
                            "Mark the items to burn.", H::MarkedRows, "%1 items to burn.", dataDiscMaker("MP3 - MPEG-1 Audio Layer 3 (*.mp3)")));
    tools.push_back(listFed(placed(named("WMA CD Maker", 72, &g_lAppIncWMABurner, "lAppIncWMABurner", "Burn WMA", 72), G::DataCD, 2, 11),
                            "Mark the items to burn.", H::MarkedRows, "%1 items to burn.", dataDiscMaker("WMA - Windows Media Audio files (*.wma)")));
    {
        // Needs no list and no mark, and is handed nothing. Its group's
        // separator comes with the maker or the ripper, not with it.
        ToolInfo duplicator = placed(named("Audio CD Duplicator", 83, &g_lAppIncDuplicator, "lAppIncFreq", "CD Duplicator", 83), G::AudioCD, 1, 1);
        duplicator.gatesSeparator = false;
        duplicator.pausesCDPolling = true;
        duplicator.open = burning::OpenAudioCDDuplicator;
        tools.push_back(duplicator);
    }
    {
        // The ripper receives every track of the CD with its mark, so it needs a CD drive, not a list.
        ToolInfo ripper = listFed(placed(named("Audio CD Ripper", 25, &g_lAppIncCDRipper, "lAppIncCDRipper", "CD Ripper", 25), G::AudioCD, 3, 8),
                                  "Mark the items to rip.", H::AllRows, "%1 items to convert.", ripping::OpenCDRipper);
        // Replaces the list-node text and adds a CD test. CheckPreconditions then refuses unless a
        // CD node is selected, and an empty list is not sent to Add Files.
        ripper.rootText = root("Select the Items List of the CD.");
        ripper.cdText = root("Select the the Audio CD device to rip from.");
        ripper.addFilesWhenEmpty = false;
        tools.push_back(ripper);
    }
    tools.push_back(listFed(placed(named("ACM Converter", 61, &g_lAppIncACMConverter, "lAppIncACMConverter", "Converter", 61), G::Converters, 2, 3),
                            "Mark the items to convert.", H::MarkedRows, "%1 items to convert.", conversion::OpenACMConverter));
    {
        ToolInfo joiner = listFed(placed(named("Audio Joiner", 64, &g_lAppIncJoin, "lAppIncJoin", "Join", 64), G::JoinSplit, 1, 4),
                                  "Mark the items to join.", H::MarkedRows, "%1 items to join.", tools::OpenAudioJoiner);
        // With one marked item the mark test passes, but this count refuses it with "Nothing to
        // join." With none marked, the mark text comes first.
        joiner.minMarked = 2;
        joiner.fewText = "Nothing to join." + QString(55, QLatin1Char(' ')) + "\r\n\r\n";
        tools.push_back(joiner);
    }
    tools.push_back(listFed(placed(named("Audio Splitter", 63, &g_lAppIncSplit, "lAppIncSplit", "Splitter", 63), G::JoinSplit, 2, 5),
                            "Mark the items to split.", H::SelectedItem, "Split: %1", tools::OpenAudioSplitter));
    // The empty files text is never formatted: DiscFill takes its text from ComputeDiscFill in
    // FillHandOver.
    tools.push_back(listFed(placed(named("Audio CD Maker", 73, &g_lAppIncAudioBurner, "lAppIncAudioBurner", "Burn", 73), G::AudioCD, 2, 9),
                            "Mark the items to burn.", H::DiscFill, "", burning::OpenCDBurner));
    // The analyser reads the selected row itself, marked or not; the items
    // popup offers it too.
    {
        ToolInfo analyser = listFed(placed(named("Audio Analyser", 62, &g_lAppIncEditor, "lAppIncEditor", "Analyser", 62), G::Analyse, 1, 6),
                                    "Mark the item to edit.", H::MarkedRows, "", tools::OpenAudioAnalyser);
        analyser.pausesCDPolling = true;
        analyser.itemsMenu = true;
        tools.push_back(analyser);
    }
    {
        // Handed nothing: it works on the one file named in its own path box.
        ToolInfo recorder = placed(named("Audio Recorder", 70, &g_lAppIncMicRec, "lAppIncMicRec", "Recorder", 70), G::Analyse, 2, 7);
        recorder.open = tools::OpenMicRecorder;
        tools.push_back(recorder);
    }
    {
        // Needs no list: it opens with nothing handed over.
        ToolInfo speech = placed(named("Text To Speech", 82, &g_lAppIncTTS, "lAppIncTTS", "TTS", 82), G::Speech, 1, 13);
        speech.open = tools::OpenOrlath;
        tools.push_back(speech);
    }
    {
        // Modeless: the command returns at once and the editor reads nothing of the list.
        ToolInfo editor = placed(named("MP3 Tags Editor", 6, &g_lAppIncTagsEditor, "", "", -1), G::Tags, 1, 12);
        editor.open = tags::OpenMP3TagsEditor;
        tools.push_back(editor);
    }
    // clang-format on
    return tools;
}

// Created on first use and keyed by tool key; an entry here wins over the table's window in
// ToolOpenFor.
QHash<QString, ToolOpen>& standIns() {
    static QHash<QString, ToolOpen> h;
    return h;
}

// Empty until SetFreeDBOpen gives it a window; while empty, FreeDBOpen falls back to the ripper's
// FreeDB window.
ToolOpen& freeDBStandIn() {
    static ToolOpen h;
    return h;
}

} // namespace

const std::vector<ToolInfo>& Tools() {
    // Built once on the first call and never changed, so the pointers handed out by FindTool and
    // MenuTools stay valid.
    static const std::vector<ToolInfo> tools = makeTools();
    return tools;
}

const ToolInfo* FindTool(const QString& key) {
    for (const ToolInfo& tool : Tools())
        if (tool.key == key) return &tool;
    return nullptr;
}

// Sorts by group, then by order within the group; equal pairs keep table order. Audio Converter
// (1) and ACM Converter (2) thus sit together under Converters, although the table lists them
// apart.
std::vector<const ToolInfo*> MenuTools() {
    std::vector<const ToolInfo*> tools;
    for (const ToolInfo& tool : Tools())
        tools.push_back(&tool);
    std::stable_sort(tools.begin(), tools.end(), [](const ToolInfo* a, const ToolInfo* b) {
        return std::pair(a->menuGroup, a->menuOrder) < std::pair(b->menuGroup, b->menuOrder);
    });
    return tools;
}

// Computed once. Button orders 1 to 13 give: Audio CD Duplicator, Audio Converter, ACM Converter,
// Audio Joiner, Audio Splitter, Audio Analyser, Audio Recorder, Audio CD Ripper, Audio CD Maker,
// MP3 CD Maker, WMA CD Maker, MP3 Tags Editor, Text To Speech.
const QStringList& ToolButtonOrder() {
    static const QStringList order = [] {
        std::vector<const ToolInfo*> tools;
        for (const ToolInfo& tool : Tools())
            tools.push_back(&tool);
        std::stable_sort(tools.begin(), tools.end(), [](const ToolInfo* a, const ToolInfo* b) {
            return a->buttonOrder < b->buttonOrder;
        });
        QStringList keys;
        for (const ToolInfo* tool : tools)
            keys << tool->key;
        return keys;
    }();
    return order;
}

bool Offered(const ToolInfo& tool) {
    // A tool without an edition switch is never offered, and a switch holding any value other than
    // 1 hides it.
    return tool.edition && *tool.edition == 1;
}

// The first test that fails decides the refusal, and an empty Refusal lets the tool open. For
// Audio Joiner on a list node with 5 rows and 1 marked, the first three tests pass, the mark test
// passes, and 1 < 2 refuses with the few text.
Refusal CheckPreconditions(const ToolInfo& tool, const QString& selectedKey, qint32 rows, qint32 marked) {
    using Then = Refusal::Then;
    if (!tool.rootText.isEmpty() && itemlists::IsMainNode(selectedKey))
        return {Then::SelectFirstChild, tool.rootText};
    if (!tool.cdText.isEmpty() && !itemlists::IsCDNode(selectedKey))
        return {Then::SelectFirstDrive, tool.cdText};
    // The tool does not open afterwards, even when files were added.
    if (tool.addFilesWhenEmpty && rows == 0) return {Then::AddFiles, {}};
    if (!tool.markText.isEmpty() && marked == 0) return {Then::Nothing, tool.markText};
    if (!tool.fewText.isEmpty() && marked < tool.minMarked) return {Then::Nothing, tool.fewText};
    return {};
}

void FillHandOver(const ToolInfo& tool, cGrid& grid, const QString& selectedText, ToolLaunch& launch) {
    if (tool.handOver == HandOver::Nothing) return;
    launch.marked = listviews::GetMarkedCount(grid);
    launch.totalSeconds = listviews::TotalSeconds(grid, true);
    launch.totalSize = listviews::GetTotalSize(grid, true);
    launch.listName = core::MakeSafeFileName(selectedText);
    launch.selectedRow = grid.SelectedRow();
    launch.timePanelText = "Total Time: " + core::SecondsToTime(launch.totalSeconds);
    launch.sizePanelText = "Total Size: " + launch.totalSize;
    launch.allRows = tool.handOver == HandOver::AllRows;
    // "%1 items to convert." with 3 marked becomes "3 items to convert." SelectedItem is left out
    // because its %1 takes the item name instead.
    if (!tool.filesText.isEmpty() && tool.handOver != HandOver::SelectedItem)
        launch.filesText = tool.filesText.arg(launch.marked);
    // With no row selected, a SelectedItem tool keeps the marked-row totals set above. A size cell
    // that is not a number reads as 0 bytes.
    if (tool.handOver == HandOver::SelectedItem && launch.selectedRow >= 1) {
        const qint32 row = launch.selectedRow;
        launch.filesText = tool.filesText.arg(
            controls::ShownLine(grid.CellText(row, grid.ColumnIndex(itemlists::COL_ITEM_NAME))));
        launch.timePanelText = "Total Time: " + grid.CellText(row, grid.ColumnIndex("Time"));
        launch.sizePanelText =
            "Total Size: " + core::FormatFileSize(static_cast<qint64>(
                                 grid.CellText(row, grid.ColumnIndex("COL_BYTES_SIZE")).toDouble()));
    }
    // Overwrites any files text with the one computed for the disc from the marked count and total
    // seconds.
    if (tool.handOver == HandOver::DiscFill) {
        launch.discFill = toolframe::ComputeDiscFill(launch.marked, launch.totalSeconds);
        launch.filesText = launch.discFill.filesText;
    }
}

ToolOpen ToolOpenFor(const QString& key) {
    // A window set with SetToolOpen is checked before the table, so it replaces the tool's own
    // window.
    if (const auto standIn = standIns().constFind(key); standIn != standIns().constEnd())
        return standIn.value();
    const ToolInfo* tool = FindTool(key);
    return tool ? tool->open : ToolOpen();
}

void SetToolOpen(const QString& key, ToolOpen open) {
    // Q_ASSERT checks only in debug builds. Elsewhere an unknown key is still stored, and
    // ToolOpenFor returns it for that key.
    Q_ASSERT_X(FindTool(key), "SetToolOpen", "no tool has this key");
    if (open)
        standIns().insert(key, std::move(open));
    else
        standIns().remove(key);
}

QStringList ToolsWithoutWindow() {
    QStringList keys;
    for (const ToolInfo& tool : Tools())
        if (!ToolOpenFor(tool.key)) keys << tool.key;
    return keys;
}

ToolOpen FreeDBOpen() {
    if (freeDBStandIn()) return freeDBStandIn();
    return ripping::OpenFreeDB;
}

void SetFreeDBOpen(ToolOpen open) {
    freeDBStandIn() = std::move(open);
}

ExitHooks& exitHooks() {
    static ExitHooks h;
    return h;
}

// A closing hook set in exitHooks replaces the default closing of the FreeDB client.
void CloseFreeDBAtExit() {
    if (exitHooks().closeFreeDB)
        exitHooks().closeFreeDB();
    else
        ripping::CloseFreeDBClient();
}

} // namespace mainwindow
