/*
 * The Item Properties window for one row of the items grid. It shows the row's name, file, size,
 * time, format and audio figures, its range to process and its ID3 tags, and writes back only what
 * the user changed. Form_Load must run once after construction: it reads the selected row into the
 * controls through GetFileInfo, GetRangeOptions and SetIDvTags, then keeps a Shown snapshot of the
 * controls. ApplyItemChanges compares the controls with that snapshot, writes the changed cells,
 * saves the list file and takes a new snapshot, while Back and Next reload another row through
 * ShowItem. cGrid1_DblClick opens the window modally, and g_frmItem holds the window last built.
 */
#include "listviews/frmItem.h"

#include "components/cAudioConverter.h"
#include "controls/ControlColor.h"
#include "controls/LinkLabel.h"
#include "controls/ShownText.h"
#include "controls/cDateTimePick.h"
#include "controls/cGrid.h"
#include "controls/cImageList.h"
#include "controls/cTabControl.h"
#include "core/AppPaths.h"
#include "core/Services.h"
#include "core/mdlFunctions.h"
#include "core/mdlModes.h"
#include "dialogs/WindowChrome.h"
#include "dialogs/mdlFunctionsGui.h"
#include "dialogs/mdlSetFormIcon32.h"
#include "discs/DriveRegistry.h"
#include "itemlists/ItemFileCheck.h"
#include "itemlists/ItemRows.h"
#include "listviews/ItemsGrid.h"
#include "listviews/ItemsTree.h"
#include "listviews/PropertiesWindow.h"
#include "options/frmOptions.h"
#include "settings/SettingsVariables.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// A hook for the Parameters link; while it is empty, clicking that link does nothing.
std::function<void(QWidget*)> frmItem::ShowID3TagParameters;

namespace listviews {

using namespace itemlists;
// The window LoadItemProperties built last; the QPointer reads null once that window is deleted.
QPointer<frmItem> g_frmItem;
} // namespace listviews

namespace {

// The one format the range pickers show and SecondsOfDay converts through.
const QString kTimeFormat = QStringLiteral("HH:mm:ss");

// An information box titled with the application's title; every caller here ignores its result.
int ShowMessage(QWidget* owner, const QString& prompt) {
    return core::services().msgBox(owner, prompt, core::vbInformation, core::AppTitle());
}

// A duration "H:MM:SS" as a time of day; invalid past 23:59:59.
QTime TimeOfDay(const QString& text) {
    // Two-digit hours are tried first, then one-digit, so "01:02:03" and "1:02:03" both parse; a
    // duration of 24 hours or more gives an invalid time.
    QTime t = QTime::fromString(text, kTimeFormat);
    if (!t.isValid()) t = QTime::fromString(text, QStringLiteral("H:mm:ss"));
    return t;
}

// Seconds since midnight, counted by core::TimeToSeconds from the time's "HH:mm:ss" text.
qint64 SecondsOfDay(const QTime& t) {
    return core::TimeToSeconds(t.toString(kTimeFormat));
}

QFrame* NewPage(QWidget* parent, const char* name) {
    auto* page = new QFrame(parent);
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

// Names the widget and hands back the same pointer, so creating and naming fit in one expression.
template <class W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// Builds every widget and connection but reads nothing from the grid; that waits for Form_Load.
// m_grid is a reference, so the grid must outlive the window.
frmItem::frmItem(cGrid& cGrid1, listviews::ItemsTree& lists, cImageList* imgMenu, QWidget* parent)
    : QDialog(parent), m_grid(cGrid1), m_lists(&lists), m_imgMenu(imgMenu),
      cAudioConverter1(std::make_unique<components::cAudioConverter>()) {
    setObjectName(QStringLiteral("frmItem"));
    setWindowTitle(QStringLiteral("Item Properties"));

    picTitle = listviews::AddPropertiesTitle(this, lblTitle);

    cTabControl1 = Named(new cTabControl(this), "cTabControl1");
    QWidget* area = cTabControl1->ClientArea();
    TabInfo = NewPage(area, "TabInfo");
    TabRange = NewPage(area, "TabRange");
    TabTags = NewPage(area, "TabTags");
    // All three pages share cell (0,0) of one grid, so only their visibility decides which page is
    // seen.
    auto* pages = new QGridLayout(area);
    pages->setContentsMargins(0, 0, 0, 0);
    for (QFrame* page : {TabInfo, TabRange, TabTags})
        pages->addWidget(page, 0, 0);

    // Information page: one caption and one value per line.
    auto* info = new QGridLayout(TabInfo);
    // Reads rowCount before adding, so each call puts its caption and value one row below the
    // previous call's.
    auto infoLine = [&](const QString& caption, QWidget* value) {
        const int row = info->rowCount();
        info->addWidget(new QLabel(caption, TabInfo), row, 0);
        info->addWidget(value, row, 1);
    };
    txtItemName = Named(new QLineEdit(TabInfo), "txtItemName");
    dialogs::InstallNameKeyFilter(txtItemName);
    lblFileName = Named(new controls::LinkLabel(QString(), TabInfo), "lblFileName");
    lblFileName->setToolTip(QStringLiteral("Open file with external player"));
    lblPath = Named(new controls::LinkLabel(QString(), TabInfo), "lblPath");
    lblPath->setToolTip(QStringLiteral("Open directory"));
    lblTotalTime = Named(new QLabel(TabInfo), "lblTotalTime");
    lblTotalSize = Named(new QLabel(TabInfo), "lblTotalSize");
    lblCreated = Named(new QLabel(TabInfo), "lblCreated");
    lblFormat = Named(new QLabel(TabInfo), "lblFormat");
    lblSamples = Named(new QLabel(TabInfo), "lblSamples");
    lblSamples->setWordWrap(true); // it may hold why the file could not be examined
    lblBitrate = Named(new QLabel(TabInfo), "lblBitrate");
    lblChannels = Named(new QLabel(TabInfo), "lblChannels");
    // Names and reasons from the files are text, never markup.
    for (QLabel* shown :
         {lblTitle, static_cast<QLabel*>(lblFileName), static_cast<QLabel*>(lblPath), lblFormat, lblSamples})
        shown->setTextFormat(Qt::PlainText);
    // The order of these calls is the order of the lines on the page.
    infoLine(QStringLiteral("Item Name"), txtItemName);
    infoLine(QStringLiteral("File Name"), lblFileName);
    infoLine(QStringLiteral("Location"), lblPath);
    infoLine(QStringLiteral("Total Time"), lblTotalTime);
    infoLine(QStringLiteral("Total Size"), lblTotalSize);
    infoLine(QStringLiteral("Created"), lblCreated);
    infoLine(QStringLiteral("Format"), lblFormat);
    infoLine(QStringLiteral("Samples"), lblSamples);
    infoLine(QStringLiteral("Bitrate"), lblBitrate);
    infoLine(QStringLiteral("Channels"), lblChannels);
    info->setColumnStretch(1, 1);
    // A stretch on the row after the last line keeps the lines packed at the top.
    info->setRowStretch(info->rowCount(), 1);

    // Range page.
    ptnAllFile =
        Named(new QRadioButton(QStringLiteral("Process all the file range"), TabRange), "ptnAllFile");
    ptnConvertByTime =
        Named(new QRadioButton(QStringLiteral("Process range by time"), TabRange), "ptnConvertByTime");
    // All-file is the default; GetRangeOptions switches to by-time when the row holds a start
    // time.
    ptnAllFile->setChecked(true);
    Label20 = Named(new QLabel(QStringLiteral("Start after:"), TabRange), "Label20");
    dtStartAfter = Named(new cDateTimePick(TabRange), "dtStartAfter");
    // Durations are edited as times of day, so a range past 23:59:59 cannot be entered.
    dtStartAfter->setCustomFormat(kTimeFormat);
    cmdGoTSoStart = Named(new QPushButton(QStringLiteral("<<"), TabRange), "cmdGoTSoStart");
    cmdGoTSoStart->setToolTip(QStringLiteral("Go to start"));
    Label21 = Named(new QLabel(QStringLiteral("Until:"), TabRange), "Label21");
    dtUntil = Named(new cDateTimePick(TabRange), "dtUntil");
    dtUntil->setCustomFormat(kTimeFormat);
    cmdGoToEnd = Named(new QPushButton(QStringLiteral(">>"), TabRange), "cmdGoToEnd");
    cmdGoToEnd->setToolTip(QStringLiteral("Go to end"));
    auto* range = new QGridLayout(TabRange);
    range->addWidget(ptnAllFile, 0, 0, 1, 3);
    range->addWidget(ptnConvertByTime, 1, 0, 1, 3);
    range->addWidget(Label20, 2, 0);
    range->addWidget(dtStartAfter, 2, 1);
    range->addWidget(cmdGoTSoStart, 2, 2);
    range->addWidget(Label21, 3, 0);
    range->addWidget(dtUntil, 3, 1);
    range->addWidget(cmdGoToEnd, 3, 2);
    range->setRowStretch(4, 1);
    range->setColumnStretch(3, 1);

    // Tag page: one box per tag under its caption.
    auto* tags = new QGridLayout(TabTags);
    // Each tag takes two grid rows, caption at row*2 and box at row*2+1: tag row 2 uses grid rows
    // 4 and 5, which is why Comment follows at 6 and 7.
    auto tagBox = [&](const QString& caption, QWidget* box, int row, int col) {
        tags->addWidget(new QLabel(caption, TabTags), row * 2, col);
        tags->addWidget(box, row * 2 + 1, col);
    };
    txtTagArtist = Named(new QLineEdit(TabTags), "txtTagArtist");
    txtTagSong = Named(new QLineEdit(TabTags), "txtTagSong");
    txtTagAlbum = Named(new QLineEdit(TabTags), "txtTagAlbum");
    txtTagGenre = Named(new QLineEdit(TabTags), "txtTagGenre");
    txtTagTrack = Named(new QLineEdit(TabTags), "txtTagTrack");
    txtTagYear = Named(new QLineEdit(TabTags), "txtTagYear");
    txtTagComment = Named(new QPlainTextEdit(TabTags), "txtTagComment");
    txtTagComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tagBox(QStringLiteral("Artist:"), txtTagArtist, 0, 0);
    tagBox(QStringLiteral("Song:"), txtTagSong, 0, 1);
    tagBox(QStringLiteral("Album:"), txtTagAlbum, 1, 0);
    tagBox(QStringLiteral("Genre:"), txtTagGenre, 1, 1);
    tagBox(QStringLiteral("Track:"), txtTagTrack, 2, 0);
    tagBox(QStringLiteral("Year:"), txtTagYear, 2, 1);
    tags->addWidget(new QLabel(QStringLiteral("Comment:"), TabTags), 6, 0);
    tags->addWidget(txtTagComment, 7, 0, 1, 2);
    lblDefaultID3Tags = Named(new controls::LinkLabel(QStringLiteral("Default ID3 Tags Options..."), TabTags),
                              "lblDefaultID3Tags");
    lblID3TagParameters =
        Named(new controls::LinkLabel(QStringLiteral("Parameters"), TabTags), "lblID3TagParameters");
    tags->addWidget(lblDefaultID3Tags, 8, 0);
    tags->addWidget(lblID3TagParameters, 8, 1, Qt::AlignRight);

    cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    // Enter presses OK.
    cmdOK->setDefault(true);
    cmdApply = Named(new QPushButton(QStringLiteral("Apply"), this), "cmdApply");
    cmdExit = Named(new QPushButton(QStringLiteral("Exit"), this), "cmdExit");
    cmdBack = Named(new QPushButton(QStringLiteral("<<"), this), "cmdBack");
    cmdBack->setToolTip(QStringLiteral("Previous item"));
    cmdNext = Named(new QPushButton(QStringLiteral(">>"), this), "cmdNext");
    cmdNext->setToolTip(QStringLiteral("Next item"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdOK, cmdApply, cmdExit, cmdBack, cmdNext})
        buttons->addWidget(b);
    buttons->addStretch(1);

    listviews::LayoutPropertiesWindow(this, picTitle, cTabControl1, buttons);
    resize(460, 400);

    connect(cTabControl1, &cTabControl::TabClick, this, &frmItem::cTabControl1_TabClick);
    // Switching the choice toggles both buttons, so EnableRangeControls runs twice; it reads only
    // ptnConvertByTime, so both runs agree.
    connect(ptnAllFile, &QRadioButton::toggled, this, &frmItem::EnableRangeControls);
    connect(ptnConvertByTime, &QRadioButton::toggled, this, &frmItem::EnableRangeControls);
    connect(dtStartAfter, &cDateTimePick::Change, this, &frmItem::dtStartAfter_Change);
    connect(dtUntil, &cDateTimePick::Change, this, &frmItem::dtUntil_Change);
    connect(cmdGoTSoStart, &QPushButton::clicked, this, &frmItem::cmdGoTSoStart_Click);
    connect(cmdGoToEnd, &QPushButton::clicked, this, &frmItem::cmdGoToEnd_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmItem::cmdOK_Click);
    connect(cmdApply, &QPushButton::clicked, this, &frmItem::cmdApply_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmItem::cmdExit_Click);
    connect(cmdBack, &QPushButton::clicked, this, &frmItem::cmdBack_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmItem::cmdNext_Click);
    connect(lblFileName, &controls::LinkLabel::clicked, this, &frmItem::lblFileName_Click);
    connect(lblPath, &controls::LinkLabel::clicked, this, &frmItem::lblPath_Click);
    connect(lblDefaultID3Tags, &controls::LinkLabel::clicked, this, &frmItem::lblDefaultID3Tags_Click);
    connect(lblID3TagParameters, &controls::LinkLabel::clicked, this, &frmItem::lblID3TagParameters_Click);
}

frmItem::~frmItem() = default;

// A key with no column (index 0 or less) reads as empty text rather than failing.
QString frmItem::CellText(qint32 row, const QString& key) const {
    const qint32 col = m_grid.ColumnIndex(key);
    return col > 0 ? m_grid.CellText(row, col) : QString();
}

// A key with no column is skipped, so that write is lost without notice.
void frmItem::SetCellText(qint32 row, const QString& key, const QString& text) {
    const qint32 col = m_grid.ColumnIndex(key);
    if (col > 0) m_grid.setCellText(row, col, text);
}

// The order matters: GetFileInfo puts the pickers at 0 and the total time, GetRangeOptions may
// overwrite both with the stored range, and the snapshot is taken last, so it holds the loaded
// values and not the defaults.
void frmItem::Form_Load() {
    dialogs::SetFormIcon(this, QStringLiteral("document_music"), true);

    dialogs::chrome::ApplyTitleStrip(picTitle, {lblTitle});
    dialogs::chrome::ApplyView({this, TabInfo, TabRange, TabTags, ptnAllFile, ptnConvertByTime}, picTitle,
                               QList<QWidget*>{this, TabInfo, TabRange, TabTags});

    cTabControl1->setImageList(m_imgMenu);
    // The last argument is the tab's key, which cTabControl1_TabClick matches; the captions can
    // change freely.
    cTabControl1->AddTab(QStringLiteral("Item Information"), 39, 1, QStringLiteral("Item Information"));
    cTabControl1->AddTab(QStringLiteral("Range To Process"), 23, 1, QStringLiteral("Range"));
    cTabControl1->AddTab(QStringLiteral("Destination ID3 Tags  "), 18, 1, QStringLiteral("ID3 Tags"));
    // Only the information page is visible at first, matching the first tab.
    HideTabPages();
    TabInfo->setVisible(true);

    // lItem and l_lGridRowNum always hold the same row; cGrid1_DblClick checks that a row is
    // selected before this runs.
    lItem = m_grid.SelectedRow();
    l_lGridRowNum = lItem;

    GetFileInfo();
    EnableRangeControls();
    GetRangeOptions();
    SetIDvTags();
    SetNavigationButtons();
    m_shown = ShownNow();
}

// Rows count from 1: with 5 rows, row 5 enables only Back and row 1 only Next; a single row
// disables both.
void frmItem::SetNavigationButtons() {
    cmdNext->setEnabled(false);
    cmdBack->setEnabled(false);
    if (l_lGridRowNum < m_grid.Rows()) cmdNext->setEnabled(true);
    if (l_lGridRowNum > 1) cmdBack->setEnabled(true);
}

// A row outside 1..Rows() is ignored. The grid's selection moves too, because GetFileInfo and
// lblFileName_Click read SelectedRow. Edits not yet applied are dropped, since the snapshot is
// simply retaken.
void frmItem::ShowItem(qint32 lRow) {
    if (lRow < 1 || lRow > m_grid.Rows()) return;
    m_grid.setSelectedRow(lRow);
    lItem = lRow;
    l_lGridRowNum = lRow;
    GetFileInfo();
    SetIDvTags();
    EnableRangeControls();
    GetRangeOptions();
    SetNavigationButtons();
    m_shown = ShownNow();
}

// Every editable control in one value, compared field by field in ApplyItemChanges to find what
// the user changed.
frmItem::Shown frmItem::ShownNow() const {
    Shown s;
    s.name = txtItemName->text();
    s.artist = txtTagArtist->text();
    s.song = txtTagSong->text();
    s.album = txtTagAlbum->text();
    s.genre = txtTagGenre->text();
    s.track = txtTagTrack->text();
    s.year = txtTagYear->text();
    s.comment = txtTagComment->toPlainText();
    s.byTime = ptnConvertByTime->isChecked();
    s.start = dtStartAfter->Value();
    s.until = dtUntil->Value();
    return s;
}

// Fills the information page and resets the pickers for the row in l_lGridRowNum.
void frmItem::GetFileInfo() {
    const qint32 row = l_lGridRowNum;
    const QString file = CellText(row, itemlists::COL_FILE);
    // Names, paths and tags are shown as controls::ShownLine makes them; the
    // cells keep them as they are, and only a field the user edits is
    // written back (ApplyItemChanges).
    lblTitle->setText(controls::ShownLine(CellText(lItem, itemlists::COL_ITEM_NAME)));

    txtItemName->setText(controls::ShownLine(CellText(row, itemlists::COL_ITEM_NAME)));
    lblFileName->setText(controls::ShownLine(core::GetFileName(file)));
    lblTotalSize->setText(CellText(row, itemlists::COL_SIZE));
    lblTotalTime->setText(CellText(row, itemlists::COL_TIME));
    lblCreated->setText(CellText(row, itemlists::COL_CREATED));
    lblFormat->setText(controls::ShownLine(core::GetExtension(file).toUpper()));

    // Only the yes/no answer is wanted, so both outputs are null.
    if (discs::DriveRegistry::parseTrackPath(file, nullptr, nullptr)) {
        // A CD track has no file to examine; its audio is always 44,100 Hz,
        // 16 bit, 2 channels, 1,411 kbit/s.
        cAudioConverter1->Close();
        lblSamples->setText(QStringLiteral("44100"));
        lblBitrate->setText(QStringLiteral("1411"));
        lblChannels->setText(QStringLiteral("STEREO"));
    } else {
        // Examined off the GUI thread: the fields stay empty, not yet known,
        // until the answer comes. A file that cannot be examined has no
        // figures to show: the first field says why, in Add Files' words,
        // and the others stay empty. Only these labels show it; OK and
        // Apply write nothing of it.
        lblSamples->clear();
        lblBitrate->clear();
        lblChannels->clear();
        // The callback writes the labels whenever the answer arrives. On failure it returns before
        // Close; on success it closes the converter once the figures are read.
        cAudioConverter1->OpenSourceLater(file, [this, file](qint32 opened) {
            if (opened != components::cAudioConverter::OpenOk) {
                lblSamples->setText(controls::ShownLine(itemlists::RefusalReason(
                    file, cAudioConverter1->examination(), cAudioConverter1->unreadFormat())));
                return;
            }
            // The sample rate, shown as a plain number.
            lblSamples->setText(QString::number(cAudioConverter1->SampleRate()));
            // The caption reads "Bitrate": the stream's bit rate in kbit/s.
            lblBitrate->setText(QString::number(cAudioConverter1->BitRate()));
            // Any channel count other than 1 is shown as STEREO.
            lblChannels->setText(cAudioConverter1->Channels() == 1 ? QStringLiteral("MONO")
                                                                   : QStringLiteral("STEREO"));
            cAudioConverter1->Close();
        });
    }
    lblPath->setText(controls::ShownLine(core::GetParentFolder(file)));

    dtStartAfter->setValue(QTime(0, 0, 0));
    // SelectedRow is the same row as l_lGridRowNum here, since Form_Load and ShowItem both take or
    // set the selection. Until starts at the item's whole length.
    dtUntil->setValue(TimeOfDay(CellText(m_grid.SelectedRow(), itemlists::COL_TIME)));
}

// Fills the tag boxes from the row; single-line tags go through ShownLine, the comment through
// ShownLines.
void frmItem::SetIDvTags() {
    const qint32 row = l_lGridRowNum;
    txtTagArtist->setText(controls::ShownLine(CellText(row, itemlists::COL_TAG_ARTIST)));
    txtTagSong->setText(controls::ShownLine(CellText(row, itemlists::COL_TAG_TITLE)));
    txtTagAlbum->setText(controls::ShownLine(CellText(row, itemlists::COL_TAG_ALBUM)));
    txtTagGenre->setText(controls::ShownLine(CellText(row, itemlists::COL_TAG_GEN)));
    txtTagTrack->setText(controls::ShownLine(CellText(row, itemlists::COL_TAG_TRACK)));
    txtTagYear->setText(controls::ShownLine(CellText(row, itemlists::COL_TAG_YEAR)));
    // The comment's lines end in CR LF in the row and the list file; the box shows them as lines.
    txtTagComment->setPlainText(controls::ShownLines(CellText(row, itemlists::COL_TAG_COMMENT)));
}

// A nonempty start time switches to by-time even when the all-file cell reads "1". A start that is
// not a number leaves by-time checked with the pickers GetFileInfo set. With start 90 and length
// 30, Until is set to 120 seconds.
void frmItem::GetRangeOptions() {
    if (CellText(lItem, itemlists::COL_RANGE_ALL) == QLatin1String("1")) ptnAllFile->setChecked(true);

    const QString start = CellText(lItem, itemlists::COL_RANGE_START_TIME);
    if (start.isEmpty()) return;
    ptnConvertByTime->setChecked(true);
    double s = 0;
    if (!itemlists::CellNumber(start, &s)) return;
    dtStartAfter->setValue(TimeOfDay(core::SecondsToTime(itemlists::RoundHalfEven(s))));
    double length = 0;
    if (!itemlists::CellNumber(CellText(lItem, itemlists::COL_RANGE_LENGTH_TIME), &length)) return;
    dtUntil->setValue(TimeOfDay(core::SecondsToTime(itemlists::RoundHalfEven(s + length))));
}

// Everything is disabled first, so turning back to all-file also disables the six controls.
void frmItem::EnableRangeControls() {
    QWidget* const controls[] = {dtStartAfter, dtUntil, cmdGoTSoStart, cmdGoToEnd, Label20, Label21};
    for (QWidget* w : controls)
        w->setEnabled(false);
    if (ptnConvertByTime->isChecked())
        for (QWidget* w : controls)
            w->setEnabled(true);
}

void frmItem::HideTabPages() {
    TabInfo->setVisible(false);
    TabRange->setVisible(false);
    TabTags->setVisible(false);
}

// The tab index is ignored and the selected tab's key is read instead; an unknown key leaves every
// page hidden.
void frmItem::cTabControl1_TabClick(int /*lTab*/) {
    HideTabPages();
    const QString key = cTabControl1->TabKey(cTabControl1->SelectedTab());
    if (key == QLatin1String("Item Information"))
        TabInfo->setVisible(true);
    else if (key == QLatin1String("Range"))
        TabRange->setVisible(true);
    else if (key == QLatin1String("ID3 Tags"))
        TabTags->setVisible(true);
}

// A picker past the item's length is pulled back to it: with a total of 00:03:10, 00:04:00 becomes
// 00:03:10. If the total time text does not parse, nothing is clamped.
void frmItem::ClampToTotalTime(cDateTimePick* picker) {
    const QTime total = TimeOfDay(lblTotalTime->text());
    if (total.isValid() && picker->Value() > total) picker->setValue(total);
}

void frmItem::dtStartAfter_Change() {
    ClampToTotalTime(dtStartAfter);
}

void frmItem::dtUntil_Change() {
    ClampToTotalTime(dtUntil);
}

void frmItem::cmdGoTSoStart_Click() {
    dtStartAfter->setValue(QTime(0, 0, 0));
}

// Until goes to the item's length as the information page shows it.
void frmItem::cmdGoToEnd_Click() {
    dtUntil->setValue(TimeOfDay(lblTotalTime->text()));
}

// Returns 0 when saved, -1 for a refused name and 1 for a refused range. Every check comes before
// the first cell is written, so a refused Apply changes nothing in the row.
qint32 frmItem::ApplyItemChanges() {
    const QString name = txtItemName->text().trimmed();
    // The trimmed name is put back in the box, so the snapshot taken below holds it trimmed.
    txtItemName->setText(name);
    // A name the user left alone stays in the row as it is, whatever its box
    // shows of it: only a name typed here is checked.
    const bool nameEdited = name != m_shown.name.trimmed();
    if (nameEdited && name.isEmpty()) {
        ShowMessage(this, QStringLiteral("Empty Item Name.") + QString(42, QLatin1Char(' ')));
        txtItemName->setFocus();
        return -1;
    }
    if (nameEdited && !core::IsLegalFileName(name)) {
        ShowMessage(this, QStringLiteral("Illegal Item Name.") + QString(42, QLatin1Char(' ')));
        txtItemName->setFocus();
        int key = '?';
        dialogs::FilterNameKeyPress(txtItemName, key); // its balloon lists the refused characters
        return -1;
    }
    const bool byTime = ptnConvertByTime->isChecked();
    qint64 s = 0;
    qint64 u = 0;
    if (byTime) {
        // Start 00:01:00 and Until 00:03:30 give s = 60 and u = 210, stored below as start 60 and
        // length 150; equal times are refused.
        s = SecondsOfDay(dtStartAfter->Value());
        u = SecondsOfDay(dtUntil->Value());
        if (s >= u) {
            ShowMessage(this,
                        QStringLiteral("'Start after' field is more or an equel to the 'Until' field.") +
                            QString(9, QLatin1Char(' ')));
            return 1;
        }
    }

    const qint32 row = l_lGridRowNum;
    const Shown now = ShownNow();
    // Only what the user changed is written: a cell whose control was left
    // alone keeps its text as it was.
    if (nameEdited) SetCellText(row, itemlists::COL_ITEM_NAME, name);
    // The range cells are rewritten only when the choice of mode changed, or when a picker moved
    // while by-time is chosen; moving a picker under all-file writes nothing.
    if (now.byTime != m_shown.byTime ||
        (byTime && (now.start != m_shown.start || now.until != m_shown.until))) {
        if (byTime) {
            SetCellText(lItem, itemlists::COL_RANGE_ALL, QStringLiteral("0"));
            SetCellText(lItem, itemlists::COL_RANGE_START_TIME, QString::number(s));
            SetCellText(lItem, itemlists::COL_RANGE_LENGTH_TIME, QString::number(u - s));
            SetCellText(lItem, itemlists::COL_RANGE, itemlists::FormatRangeText(s, u - s));
        } else {
            SetCellText(lItem, itemlists::COL_RANGE_ALL, QStringLiteral("1"));
            SetCellText(lItem, itemlists::COL_RANGE_START_TIME, QString());
            SetCellText(lItem, itemlists::COL_RANGE_LENGTH_TIME, QString());
            SetCellText(lItem, itemlists::COL_RANGE, itemlists::kRangeAllText);
        }
    }
    // Tags the user changed are his from now on: reading the list again keeps
    // them instead of taking the source file's.
    bool tagsChanged = false;
    // Compares the box text as it was shown with the text now; the separate cell argument lets the
    // comment be stored with CR LF while it is compared as the box holds it.
    auto tag = [&](const QString& key, const QString& shown, const QString& text, const QString& cell) {
        if (text == shown) return;
        SetCellText(row, key, cell);
        tagsChanged = true;
    };
    tag(itemlists::COL_TAG_ARTIST, m_shown.artist, now.artist, now.artist);
    tag(itemlists::COL_TAG_TITLE, m_shown.song, now.song, now.song);
    tag(itemlists::COL_TAG_ALBUM, m_shown.album, now.album, now.album);
    tag(itemlists::COL_TAG_GEN, m_shown.genre, now.genre, now.genre);
    tag(itemlists::COL_TAG_TRACK, m_shown.track, now.track, now.track);
    tag(itemlists::COL_TAG_YEAR, m_shown.year, now.year, now.year);
    // The comment's lines end in CR LF in the row and the list file.
    tag(itemlists::COL_TAG_COMMENT, m_shown.comment, now.comment,
        QString(now.comment).replace(QLatin1Char('\n'), QLatin1String("\r\n")));
    // The flag is only ever set here, never cleared, so an item stays marked after a later Apply
    // that changes no tag.
    if (tagsChanged) listviews::SetRowTagsEdited(m_grid, row, true);
    // What is shown now is what the row holds for the next Apply.
    m_shown = ShownNow();

    // The list is saved after every accepted Apply, even one that changed nothing; if the tree is
    // gone the QPointer reads null and nothing is saved.
    if (m_lists) m_lists->SaveGridToFile();
    return 0;
}

void frmItem::cmdOK_Click() {
    // On -1 or 1 the window stays open with the message already shown.
    if (ApplyItemChanges() == 0) accept();
}

void frmItem::cmdApply_Click() {
    // The result is not needed: any refusal has already shown its message.
    ApplyItemChanges();
}

void frmItem::cmdExit_Click() {
    reject();
}

// ShowItem ignores row 0, so Back on the first row does nothing.
void frmItem::cmdBack_Click() {
    ShowItem(l_lGridRowNum - 1);
}

void frmItem::cmdNext_Click() {
    ShowItem(l_lGridRowNum + 1);
}

void frmItem::lblFileName_Click() {
    // Opens the file by the full path the row holds.
    core::ShellOpen(this, CellText(m_grid.SelectedRow(), itemlists::COL_FILE));
}

void frmItem::lblPath_Click() {
    // The folder as the row names it, not as the label shows it.
    core::ShellOpen(this, core::GetParentFolder(CellText(l_lGridRowNum, itemlists::COL_FILE)));
}

// Selects the options window's ID3 Tags node and runs its click handler so that page is showing,
// then opens the window modally; nothing happens if there is no options window.
void frmItem::lblDefaultID3Tags_Click() {
    frmOptions* options = frmOptions::instance();
    if (!options) return;
    cTreeViewNode node = options->cTreeView1->Nodes().Item(QStringLiteral("ID3 Tags"));
    node.setSelected(true);
    options->cTreeView1_NodeClick(node);
    options->exec();
}

void frmItem::lblID3TagParameters_Click() {
    if (ShowID3TagParameters) ShowID3TagParameters(this);
}

namespace listviews {

// Any earlier window is scheduled for deletion and a new one is built and loaded, so g_frmItem
// always points at the newest window.
frmItem* LoadItemProperties(cGrid& cGrid1, ItemsTree& lists, cImageList* imgMenu, QWidget* owner) {
    if (g_frmItem) g_frmItem->deleteLater();
    g_frmItem = new frmItem(cGrid1, lists, imgMenu, owner); // let go by cGrid1_DblClick after it closes
    g_frmItem->Form_Load();
    return g_frmItem;
}

// Rows whose type column shows ICON_DATA are refused with a message; if the grid has no type
// column, none are refused.
void cGrid1_DblClick(cGrid& cGrid1, qint32 lRow, ItemsTree& lists, cImageList* imgMenu, QWidget* owner) {
    const qint32 typeCol = cGrid1.ColumnIndex(COL_TYPE);
    if (typeCol > 0 && cGrid1.CellIcon(lRow, typeCol) == ICON_DATA) {
        core::services().msgBox(owner,
                                QStringLiteral("Cannot edit a data track.") + QString(36, QLatin1Char(' ')),
                                core::vbInformation, core::g_sProductName);
        return;
    }
    // The window shows the selected row; without one there is nothing to edit.
    if (cGrid1.SelectedRow() < 1 || cGrid1.SelectedRow() > cGrid1.Rows()) return;
    // The wait cursor covers building and loading only; it is restored before exec so the modal
    // window shows the normal cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    frmItem* window = LoadItemProperties(cGrid1, lists, imgMenu, owner);
    QApplication::restoreOverrideCursor();
    window->exec();
    // Deleted once exec returns; g_frmItem then reads null.
    window->deleteLater();
}

} // namespace listviews
