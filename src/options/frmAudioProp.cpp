/*
 * A settings dialog for audio output formats: one tab for each destination format whose
 * core::g_lDest* switch is 1, each tab a panel of lists and check boxes, all panels stacked in one
 * grid cell with only the chosen one shown. Values travel as settings::tEncoderControls:
 * Controls() reads the widgets into it, SetControls writes it back, and GetOptions and cmdOk_Click
 * pass it through the registry store and into the encoder variables. The constructor only builds
 * widgets; Form_Load, reached through ShowFormatPage or OK, adds the tabs, presets the lists,
 * opens the registry key and reads the stored options, once. The cAudioConverter component
 * supplies the ACM tag and format names and the WMA formats the lists are filled from.
 */
#include "options/frmAudioProp.h"

#include "components/cAudioConverter.h"
#include "controls/ControlColor.h"
#include "controls/cTabControl.h"
#include "core/AppPaths.h"
#include "core/RegistryRoutines.h"
#include "core/mdlModes.h"
#include "core/mdlSupportedDestination.h"
#include "dialogs/WindowChrome.h"
#include "dialogs/mdlCommDialog.h"
#include "options/DialogControls.h"
#include "options/frmOptions.h"
#include "settings/SettingsVariables.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace options {
// Set by the constructor; QPointer turns null once the dialog is deleted, so holders can test it
// before use.
QPointer<frmAudioProp> g_frmAudioProp;
} // namespace options

using options::CheckValue;
using options::PickList;
using options::SetCheckValue;
using options::SetPickList;

namespace {

// The description follows the title on its line, 80 twips after it.
constexpr int kTitleGap = 80 / 15;

// One row per format tab: `offered` is the switch that decides whether the tab is added, and
// `panel` is a pointer to member so one static table can name each instance's frame.
struct FormatPage {
    const char* key;
    qint32* offered;
    QFrame* frmAudioProp::*panel;
    const char* title;
    const char* description;
};

// The row order is the tab order, and cmdOk_Click uses the chosen tab's position as the entry of
// the Options dialog's format list, so rows must stay in that list's order. The three-letter keys
// are what ShowFormatPage cuts from a format entry.
const FormatPage kPages[] = {
    {"WAV", &core::g_lDestWAV, &frmAudioProp::froToWAV, "WAV -", "Waveform audio format"},
    {"ACM", &core::g_lDestACM, &frmAudioProp::froToACM, "WAV(ACM) -", "Waveform audio format with ACM codec"},
    {"MP3", &core::g_lDestMP3, &frmAudioProp::froToMP3, "MP3 -", "MPEG-1 Audio Layer 3"},
    {"WMA", &core::g_lDestWMA, &frmAudioProp::froToWMA, "WMA -", "Windows Media Audio"},
    {"OGG", &core::g_lDestOGG, &frmAudioProp::froToOGG, "OGG -", "Ogg Media format"},
    {"APE", &core::g_lDestAPE, &frmAudioProp::froToAPE, "APE -", "Monkey\u2019s Audio file format"},
};

} // namespace

frmAudioProp::frmAudioProp(QWidget* parent) : SettingsDialog(parent) {
    setObjectName("g_frmAudioProp");
    setWindowTitle("Audio Format");
    options::g_frmAudioProp = this;
    // The converter must exist before ConverterCodecLists reads the codec lists from it.
    cAudioConverter1 = new components::cAudioConverter(this);
    cAudioConverter1->setObjectName("cAudioConverter1");
    m_lists = settings::ConverterCodecLists(*cAudioConverter1);
    BuildControls();
}

frmAudioProp::~frmAudioProp() = default;

// The lambdas only create and name widgets; every page lands in cell (0,0) of one grid in the tab
// control's client area, so showing one and hiding the rest is what switches pages.
void frmAudioProp::BuildControls() {
    auto label = [](QWidget* parent, const QString& caption) { return new QLabel(caption, parent); };
    auto list = [](QWidget* parent, const char* name) {
        auto* combo = new QComboBox(parent);
        combo->setObjectName(name);
        combo->setEditable(false);
        return combo;
    };
    auto check = [](QWidget* parent, const char* name, const QString& caption) {
        auto* box = new QCheckBox(caption, parent);
        box->setObjectName(name);
        return box;
    };
    auto panel = [](QWidget* parent, const char* name) {
        auto* frame = new QFrame(parent);
        frame->setObjectName(name);
        return frame;
    };

    auto* root = new QVBoxLayout(this);

    // Title strip: the description is placed after the title by the tab handler.
    picTitle = new QFrame(this);
    picTitle->setObjectName("picTitle");
    // Fixed height and hand placement instead of a layout, so the tab handler can move the
    // description whenever the title's width changes.
    picTitle->setFixedHeight(32);
    lblTitle = new QLabel("App Name", picTitle);
    lblTitle->setObjectName("lblTitle");
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    lblTitle->move(8, 8);
    lblTitle->adjustSize();
    lblFormatDesc = new QLabel("FormatDesc", picTitle);
    lblFormatDesc->setObjectName("lblFormatDesc");
    // kTitleGap is 80 / 15 in integer arithmetic, so 5 pixels: the description starts 5 pixels
    // after the title's right edge.
    lblFormatDesc->move(lblTitle->x() + lblTitle->width() + kTitleGap, 8);
    lblFormatDesc->adjustSize();
    root->addWidget(picTitle);

    cTabControl1 = new cTabControl(this);
    cTabControl1->setObjectName("cTabControl1");
    // Stretch 1 gives the tab control all extra height, leaving the title strip and button row at
    // their own sizes.
    root->addWidget(cTabControl1, 1);
    QWidget* area = cTabControl1->ClientArea();
    auto* pages = new QGridLayout(area);

    // WAV
    froToWAV = panel(area, "froToWAV");
    {
        auto* grid = new QGridLayout(froToWAV);
        cboSamplesWAV = list(froToWAV, "cboSamplesWAV");
        cboBitrateWAV = list(froToWAV, "cboBitrateWAV");
        cboChannelsWAV = list(froToWAV, "cboChannelsWAV");
        grid->addWidget(label(froToWAV, "Samples:"), 0, 0);
        grid->addWidget(cboSamplesWAV, 0, 1);
        grid->addWidget(label(froToWAV, "Bitrate:"), 1, 0);
        grid->addWidget(cboBitrateWAV, 1, 1);
        grid->addWidget(label(froToWAV, "Channels:"), 2, 0);
        grid->addWidget(cboChannelsWAV, 2, 1);
        // The empty last row and column take the stretch, keeping the controls in the top-left
        // corner.
        grid->setRowStretch(3, 1);
        grid->setColumnStretch(2, 1);
    }

    // ACM
    froToACM = panel(area, "froToACM");
    {
        auto* grid = new QGridLayout(froToACM);
        cboTags = list(froToACM, "cboTags");
        cboFormats = list(froToACM, "cboFormats");
        chkBestAccordToSource = check(froToACM, "chkBestAccordToSource",
                                      "Get recommended codecs according to source file format.");
        grid->addWidget(label(froToACM, "Target ACM Tag:"), 0, 0);
        grid->addWidget(cboTags, 0, 1);
        grid->addWidget(label(froToACM, "Target ACM Format:"), 1, 0);
        grid->addWidget(cboFormats, 1, 1);
        grid->addWidget(chkBestAccordToSource, 2, 0, 1, 2);
        grid->setRowStretch(3, 1);
        grid->setColumnStretch(1, 1);
    }

    // MP3, with its advanced panel
    froToMP3 = panel(area, "froToMP3");
    {
        auto* grid = new QGridLayout(froToMP3);
        cboMP3Bitrate = list(froToMP3, "cboMP3Bitrate");
        cboMP3Mode = list(froToMP3, "cboMP3Mode");
        cboMP3Samplerate = list(froToMP3, "cboMP3Samplerate");
        cboMP3Quality = list(froToMP3, "cboMP3Quality");
        grid->addWidget(label(froToMP3, "Bitrate:"), 0, 0);
        grid->addWidget(cboMP3Bitrate, 0, 1);
        grid->addWidget(label(froToMP3, "Mode:"), 0, 2);
        grid->addWidget(cboMP3Mode, 0, 3);
        grid->addWidget(label(froToMP3, "Samplerate:"), 1, 0);
        grid->addWidget(cboMP3Samplerate, 1, 1);
        grid->addWidget(label(froToMP3, "Quality:"), 1, 2);
        grid->addWidget(cboMP3Quality, 1, 3);
        // Shown as a link so that linkActivated can serve as its click; the plain caption is kept
        // in the "Caption" property because the label's text holds HTML.
        lblMP3Advanced = new QLabel(froToMP3);
        lblMP3Advanced->setObjectName("lblMP3Advanced");
        lblMP3Advanced->setToolTip("MP3 properties mode.");
        lblMP3Advanced->setTextFormat(Qt::RichText);
        lblMP3Advanced->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        lblMP3Advanced->setCursor(Qt::PointingHandCursor);
        SetMP3AdvancedCaption("Advanced...");
        grid->addWidget(lblMP3Advanced, 2, 0, 1, 4);

        picMP3Advanced = panel(froToMP3, "picMP3Advanced");
        auto* adv = new QGridLayout(picMP3Advanced);
        chkMP3Original = check(picMP3Advanced, "chkMP3Original", "Original");
        chkMP3Copyright = check(picMP3Advanced, "chkMP3Copyright", "Copyright");
        chkMP3ErrorProtect = check(picMP3Advanced, "chkMP3ErrorProtect", "Error Protection");
        chkMP3VBR = check(picMP3Advanced, "chkMP3VBR", "VBR Mode");
        chkMP3VBRTag = check(picMP3Advanced, "chkMP3VBRTag", "Write VBR Tag");
        chkMP3VBRForceMinBitrate = check(picMP3Advanced, "chkMP3VBRForceMinBitrate", "VBR Force Min Bitrate");
        chkMP3ABR = check(picMP3Advanced, "chkMP3ABR", "ABR (Instead of VBR)");
        cboMP3ABRBitrate = list(picMP3Advanced, "cboMP3ABRBitrate");
        chkMP3StrictISO = check(picMP3Advanced, "chkMP3StrictISO", "ISO Encoding");
        cboMP3VBRQuality = list(picMP3Advanced, "cboMP3VBRQuality");
        cboMP3MinBitrate = list(picMP3Advanced, "cboMP3MinBitrate");
        cboMP3MaxBitrate = list(picMP3Advanced, "cboMP3MaxBitrate");
        adv->addWidget(chkMP3Original, 0, 0);
        adv->addWidget(chkMP3Copyright, 1, 0);
        adv->addWidget(chkMP3ErrorProtect, 2, 0);
        adv->addWidget(chkMP3StrictISO, 3, 0);
        adv->addWidget(chkMP3VBR, 0, 1);
        adv->addWidget(chkMP3VBRTag, 1, 1);
        adv->addWidget(chkMP3VBRForceMinBitrate, 2, 1);
        adv->addWidget(chkMP3ABR, 3, 1);
        adv->addWidget(cboMP3ABRBitrate, 3, 2);
        adv->addWidget(label(picMP3Advanced, "VBR Quality:"), 4, 0);
        adv->addWidget(cboMP3VBRQuality, 4, 1);
        adv->addWidget(label(picMP3Advanced, "Min VBR Bitrate:"), 5, 0);
        adv->addWidget(cboMP3MinBitrate, 5, 1);
        adv->addWidget(label(picMP3Advanced, "Max VBR Bitrate:"), 6, 0);
        adv->addWidget(cboMP3MaxBitrate, 6, 1);
        // Starts hidden; SetControls later shows or hides it from the stored caption.
        picMP3Advanced->setVisible(false);
        grid->addWidget(picMP3Advanced, 3, 0, 1, 4);
        grid->setRowStretch(4, 1);
    }

    // WMA
    froToWMA = panel(area, "froToWMA");
    {
        auto* grid = new QGridLayout(froToWMA);
        cboWMACodecs = list(froToWMA, "cboWMACodecs");
        cboWMAFormat = list(froToWMA, "cboWMAFormat");
        grid->addWidget(label(froToWMA, "Codec:"), 0, 0);
        grid->addWidget(cboWMACodecs, 0, 1);
        grid->addWidget(label(froToWMA, "Format:"), 1, 0);
        grid->addWidget(cboWMAFormat, 1, 1);
        grid->setRowStretch(2, 1);
        grid->setColumnStretch(1, 1);
    }

    // OGG: the two buttons are one group in which both may end up cleared.
    froToOGG = panel(area, "froToOGG");
    {
        auto* grid = new QGridLayout(froToOGG);
        ptnQualityOGG = new QRadioButton("Quality:", froToOGG);
        ptnQualityOGG->setObjectName("ptnQualityOGG");
        // Auto-exclusive buttons could never both be cleared, which stored values may ask for, so
        // exclusivity is done by hand in `choose`.
        ptnQualityOGG->setAutoExclusive(false);
        ptnQualityOGG->setChecked(true);
        sldOGG = new QSlider(Qt::Horizontal, froToOGG);
        sldOGG->setObjectName("sldOGG");
        sldOGG->setRange(0, 100);
        sldOGG->setValue(100);
        lblSensitivityVal = new QLabel("100", froToOGG);
        lblSensitivityVal->setObjectName("lblSensitivityVal");
        optOggBit = new QRadioButton("Bitrate:", froToOGG);
        optOggBit->setObjectName("optOggBit");
        optOggBit->setAutoExclusive(false);
        cboOggBitNom = list(froToOGG, "cboOggBitNom");
        grid->addWidget(ptnQualityOGG, 0, 0);
        grid->addWidget(sldOGG, 0, 1);
        grid->addWidget(lblSensitivityVal, 0, 2);
        grid->addWidget(optOggBit, 1, 0);
        grid->addWidget(cboOggBitNom, 1, 1);
        grid->setRowStretch(2, 1);
        grid->setColumnStretch(1, 1);
        // Clicking an already chosen non-exclusive button first toggles it off; `choose` sets it
        // back on, so the button clicked always ends checked and the other cleared.
        auto choose = [this](QRadioButton* chosen, QRadioButton* other) {
            chosen->setChecked(true);
            other->setChecked(false);
        };
        connect(ptnQualityOGG, &QRadioButton::clicked, this,
                [this, choose] { choose(ptnQualityOGG, optOggBit); });
        connect(optOggBit, &QRadioButton::clicked, this,
                [this, choose] { choose(optOggBit, ptnQualityOGG); });
    }

    // APE
    froToAPE = panel(area, "froToAPE");
    {
        auto* grid = new QGridLayout(froToAPE);
        cboAPELevel = list(froToAPE, "cboAPELevel");
        grid->addWidget(label(froToAPE, "APE Level:"), 0, 0);
        grid->addWidget(cboAPELevel, 0, 1);
        grid->setRowStretch(1, 1);
        grid->setColumnStretch(2, 1);
    }

    for (QFrame* frame : {froToWAV, froToACM, froToMP3, froToWMA, froToOGG, froToAPE})
        pages->addWidget(frame, 0, 0);

    // The design entries of the fixed lists; the bits list is filled at load.
    SetControls(settings::tEncoderControls{});

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    cmdOK = options::AddDialogButton(this, bottom, "cmdOK", "OK", true);
    cmdExit = options::AddDialogButton(this, bottom, "cmdExit", "Exit");
    root->addLayout(bottom);

    connect(cmdOK, &QPushButton::clicked, this, &frmAudioProp::cmdOk_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmAudioProp::cmdExit_Click);
    connect(cTabControl1, &cTabControl::TabClick, this, &frmAudioProp::cTabControl1_TabClick);
    // activated fires only on a user's pick, not on setCurrentIndex, so code that selects a tag
    // must call cboTags_Click itself, as ListACMTags does.
    connect(cboTags, &QComboBox::activated, this, &frmAudioProp::cboTags_Click);
    connect(cboWMACodecs, &QComboBox::activated, this, &frmAudioProp::cboWMACodecs_Click);
    connect(chkBestAccordToSource, &QCheckBox::clicked, this, &frmAudioProp::chkBestAccordToSource_Click);
    connect(lblMP3Advanced, &QLabel::linkActivated, this, &frmAudioProp::lblMP3Advanced_Click);
    // Only dragging refreshes the value shown; other changes wait for the next drag or load.
    connect(sldOGG, &QSlider::sliderMoved, this, &frmAudioProp::sldOGG_Scroll);
}

// The m_loaded guard makes this run once, however often ShowFormatPage or OK call it.
void frmAudioProp::Form_Load() {
    if (m_loaded) return;
    m_loaded = true;

    ApplyTheme();

    // The title strip is as wide as the longest title and description of a
    // tab, so that neither is cut whichever tab is chosen.
    int titleWidth = 0;
    for (const FormatPage& page : kPages) {
        // Formats whose switch is not 1 get no tab, and their panel never has its size kept while
        // hidden.
        if (*page.offered != 1) continue;
        cTabControl1->AddTab(page.key, -1, true, page.key);
        // Sized for the largest page offered, whichever tab is chosen.
        QFrame* panel = this->*page.panel;
        // Without this a hidden page would stop counting in the shared grid cell and the dialog
        // would change size with each tab change.
        QSizePolicy policy = panel->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        panel->setSizePolicy(policy);
        // Left margin, title, gap, description, then the left margin again as a right margin.
        // Example: title at x 8 and 40 pixels wide, description 150 pixels: 8 + 40 + 5 + 150 + 8 =
        // 211.
        const int width =
            lblTitle->x() + lblTitle->fontMetrics().horizontalAdvance(page.title) + kTitleGap +
            lblFormatDesc->fontMetrics().horizontalAdvance(QString::fromUtf8(page.description)) +
            lblTitle->x();
        titleWidth = std::max(titleWidth, width);
    }
    picTitle->setMinimumWidth(titleWidth);

    HideTabPages();
    // The WAV page is shown first; the title labels keep their design text until a tab is clicked.
    froToWAV->setVisible(true);

    settings::tEncoderControls controls = Controls();
    // GetOptions starts from the widgets' current values, so these presets and the checked VBR box
    // are the starting point the stored values are loaded over.
    settings::PresetEncoderControls(controls, m_lists);
    SetControls(controls);
    SetCheckValue(chkMP3VBR, 1);

    // Settings live under HKEY_LOCAL_MACHINE at the encoder key root; a non-null m_reg is what
    // GetOptions and cmdOk_Click test for a loaded dialog.
    m_reg = std::make_unique<core::RegistryRoutines>();
    m_reg->setHkey(core::HKEY_LOCAL_MACHINE);
    m_reg->setKeyRoot(settings::EncoderSettingsKeyRoot());
    GetOptions();

    // Needed because SetControls blocks the slider's signals and the label only follows drags.
    lblSensitivityVal->setText(QString::number(sldOGG->value()));
}

void frmAudioProp::ApplyTheme() {
    dialogs::chrome::ApplyTitleStrip(picTitle, {lblTitle, lblFormatDesc});

    const QList<QWidget*> panels{this,     froToWAV, froToACM, froToMP3,
                                 froToWMA, froToOGG, froToAPE, picMP3Advanced};
    // The panels get the background; the check boxes and radio buttons are added so they are
    // themed along with it, the advanced ones found at run time.
    QList<QWidget*> themed = panels;
    for (QCheckBox* box : picMP3Advanced->findChildren<QCheckBox*>())
        themed << box;
    themed << ptnQualityOGG << optOggBit << chkBestAccordToSource;
    dialogs::chrome::ApplyView(themed, picTitle, panels);
}

void frmAudioProp::HideTabPages() {
    for (QFrame* frame : {froToWAV, froToACM, froToMP3, froToWMA, froToOGG, froToAPE})
        frame->setVisible(false);
}

// The tab index is ignored: the key is read back from the selected tab. If no row matches, every
// page stays hidden and the titles keep their text.
void frmAudioProp::cTabControl1_TabClick(qint32 lTab) {
    Q_UNUSED(lTab);
    HideTabPages();
    const QString key = cTabControl1->TabKey(cTabControl1->SelectedTab());
    for (const FormatPage& page : kPages) {
        if (key != QLatin1String(page.key)) continue;
        (this->*page.panel)->setVisible(true);
        lblTitle->setText(page.title);
        lblFormatDesc->setText(QString::fromUtf8(page.description));
        break;
    }
    lblTitle->adjustSize();
    lblFormatDesc->adjustSize();
    // The title was just resized, so the description moves to keep the 5-pixel gap; "WAV(ACM) -"
    // is wider than "WAV -".
    lblFormatDesc->move(lblTitle->x() + lblTitle->width() + kTitleGap, lblFormatDesc->y());
}

void frmAudioProp::ShowFormatPage(const QString& formatEntry) {
    Form_Load();
    // The first three letters choose the tab: an entry starting "MP3" selects the MP3 tab.
    const QString key = formatEntry.left(3);
    cTabControl1->SelectTab(key);
    // Called directly so that the shown page and titles follow the selection made here.
    cTabControl1_TabClick(cTabControl1->TabIndex(key));
}

settings::tEncoderControls frmAudioProp::Controls() const {
    settings::tEncoderControls c;
    c.cboSamplesWAV = PickList(cboSamplesWAV);
    c.cboBitrateWAV = PickList(cboBitrateWAV);
    c.cboChannelsWAV = PickList(cboChannelsWAV);
    c.cboTags = PickList(cboTags);
    c.cboFormats = PickList(cboFormats);
    c.cboMP3Bitrate = PickList(cboMP3Bitrate);
    c.cboMP3Quality = PickList(cboMP3Quality);
    c.cboMP3Samplerate = PickList(cboMP3Samplerate);
    c.cboMP3Mode = PickList(cboMP3Mode);
    c.chkMP3ErrorProtect = CheckValue(chkMP3ErrorProtect);
    c.chkMP3Original = CheckValue(chkMP3Original);
    c.chkMP3Copyright = CheckValue(chkMP3Copyright);
    c.chkMP3StrictISO = CheckValue(chkMP3StrictISO);
    c.cboMP3VBRQuality = PickList(cboMP3VBRQuality);
    c.cboMP3MinBitrate = PickList(cboMP3MinBitrate);
    c.cboMP3MaxBitrate = PickList(cboMP3MaxBitrate);
    c.chkMP3VBRTag = CheckValue(chkMP3VBRTag);
    c.chkMP3VBRForceMinBitrate = CheckValue(chkMP3VBRForceMinBitrate);
    c.chkMP3ABR = CheckValue(chkMP3ABR);
    c.cboMP3ABRBitrate = PickList(cboMP3ABRBitrate);
    // The advanced link's caption is stored so that the panel's open or closed state is kept with
    // the settings.
    c.lblMP3Advanced = MP3AdvancedCaption();
    c.cboWMACodecs = PickList(cboWMACodecs);
    c.cboWMAFormat = PickList(cboWMAFormat);
    c.ptnQualityOGG = ptnQualityOGG->isChecked();
    // Two independent flags: both may be set or both clear.
    c.optOggBit = optOggBit->isChecked();
    c.sldOGG = sldOGG->value();
    c.cboOggBitNom = PickList(cboOggBitNom);
    c.cboAPELevel = PickList(cboAPELevel);
    return c;
}

void frmAudioProp::SetControls(const settings::tEncoderControls& c) {
    SetPickList(cboSamplesWAV, c.cboSamplesWAV);
    SetPickList(cboBitrateWAV, c.cboBitrateWAV);
    SetPickList(cboChannelsWAV, c.cboChannelsWAV);
    SetPickList(cboTags, c.cboTags);
    SetPickList(cboFormats, c.cboFormats);
    SetPickList(cboMP3Bitrate, c.cboMP3Bitrate);
    SetPickList(cboMP3Quality, c.cboMP3Quality);
    SetPickList(cboMP3Samplerate, c.cboMP3Samplerate);
    SetPickList(cboMP3Mode, c.cboMP3Mode);
    SetCheckValue(chkMP3ErrorProtect, c.chkMP3ErrorProtect);
    SetCheckValue(chkMP3Original, c.chkMP3Original);
    SetCheckValue(chkMP3Copyright, c.chkMP3Copyright);
    SetCheckValue(chkMP3StrictISO, c.chkMP3StrictISO);
    SetPickList(cboMP3VBRQuality, c.cboMP3VBRQuality);
    SetPickList(cboMP3MinBitrate, c.cboMP3MinBitrate);
    SetPickList(cboMP3MaxBitrate, c.cboMP3MaxBitrate);
    SetCheckValue(chkMP3VBRTag, c.chkMP3VBRTag);
    SetCheckValue(chkMP3VBRForceMinBitrate, c.chkMP3VBRForceMinBitrate);
    SetCheckValue(chkMP3ABR, c.chkMP3ABR);
    SetPickList(cboMP3ABRBitrate, c.cboMP3ABRBitrate);
    // Visibility is taken from the stored state rather than from the caption just set.
    SetMP3AdvancedCaption(c.lblMP3Advanced);
    picMP3Advanced->setVisible(c.MP3AdvancedVisible());
    SetPickList(cboWMACodecs, c.cboWMACodecs);
    SetPickList(cboWMAFormat, c.cboWMAFormat);
    // Set independently, without `choose`, so stored values can leave both buttons checked or both
    // cleared.
    ptnQualityOGG->setChecked(c.ptnQualityOGG);
    optOggBit->setChecked(c.optOggBit);
    {
        const QSignalBlocker blocker(sldOGG);
        // Blocked so no scroll handler runs, and clamped to the slider's range: a stored 150
        // becomes 100. The value label is not updated here.
        sldOGG->setValue(std::clamp(c.sldOGG, 0, 100));
    }
    SetPickList(cboOggBitNom, c.cboOggBitNom);
    SetPickList(cboAPELevel, c.cboAPELevel);
}

QString frmAudioProp::MP3AdvancedCaption() const {
    // The plain caption, not the label's HTML text.
    return lblMP3Advanced->property("Caption").toString();
}

void frmAudioProp::SetMP3AdvancedCaption(const QString& caption) {
    lblMP3Advanced->setProperty("Caption", caption);
    // Escaped so that a caption containing < or & is shown as written rather than read as markup.
    lblMP3Advanced->setText("<a href=\"#\" style=\"color:#0000ff; text-decoration:underline\">" +
                            caption.toHtmlEscaped() + "</a>");
}

// Does nothing before Form_Load has opened the registry. Starts from the widgets, lets the store
// replace what it holds, shows the result, then copies it into the encoder variables.
void frmAudioProp::GetOptions() {
    if (!m_reg) return;
    settings::tEncoderControls controls = Controls();
    settings::LoadEncoderControls(*m_reg, controls, m_lists);
    SetControls(controls);
    settings::SetEncoderVariables(controls);
}

void frmAudioProp::cmdOk_Click() {
    // OK can come before any show; Form_Load opens the registry so the store below has a key.
    if (!m_reg) Form_Load();
    // The tabs and the Options dialog's list come from the same switches in
    // the same order, so the tab's position is the format's entry.
    if (frmOptions* options = frmOptions::instance())
        options->cboTargetFormat->setCurrentIndex(cTabControl1->SelectedTab() - 1);
    settings::StoreEncoderControls(*m_reg, Controls());
    // Reading back right after storing makes the widgets and encoder variables show exactly what
    // was written.
    GetOptions();
    // The modal show answers Accepted: the caller takes the format chosen here.
    setResult(QDialog::Accepted);
    close();
}

void frmAudioProp::cmdExit_Click() {
    // Goes through closeEvent, which only hides the dialog unless the program is exiting.
    close();
}

void frmAudioProp::Form_Unload() {
    // The converter is closed only at exit, since until then the hidden dialog stays loaded as the
    // settings store.
    if (settings::g_bAppExiting) cAudioConverter1->Close();
}

void frmAudioProp::cAudioConverter1_ACMTagItem(const QString& name) {
    int position = 0;
    // Walks past every entry the new name does not sort before, so names stay in ACMTagLess order
    // and a duplicate goes after the equal entry. Example: entries A, C and new name B give
    // position 1.
    while (position < cboTags->count() && !settings::ACMTagLess(name, cboTags->itemText(position)))
        ++position;
    const QSignalBlocker blocker(cboTags);
    cboTags->insertItem(position, name);
}

void frmAudioProp::cAudioConverter1_ACMFormatItem(const QString& name) {
    const QSignalBlocker blocker(cboFormats);
    // Appended in the order the converter gives them.
    cboFormats->addItem(name);
}

void frmAudioProp::cboTags_Click() {
    {
        const QSignalBlocker blocker(cboFormats);
        cboFormats->clear();
    }
    // Formats are listed for the tag's text, so an empty tag list gives whatever the converter
    // returns for an empty name.
    for (const QString& name : settings::ACMFormatNames(*cAudioConverter1, cboTags->currentText()))
        cAudioConverter1_ACMFormatItem(name);
    if (cboFormats->count() > 0) cboFormats->setCurrentIndex(0);
}

void frmAudioProp::cboWMACodecs_Click() {
    const QSignalBlocker blocker(cboWMAFormat);
    cboWMAFormat->clear();
    // The codec's position in the list is the codec number passed to the converter.
    const qint32 codec = cboWMACodecs->currentIndex();
    const qint32 count = cAudioConverter1->WMAFormatCount(codec);
    for (qint32 i = 0; i < count; ++i)
        cboWMAFormat->addItem(cAudioConverter1->WMAFormatName(codec, i));
    if (cboWMAFormat->count() > 0) cboWMAFormat->setCurrentIndex(0);
}

void frmAudioProp::chkBestAccordToSource_Click() {
    {
        const QSignalBlocker tags(cboTags);
        const QSignalBlocker formats(cboFormats);
        cboTags->clear();
        cboFormats->clear();
    }
    // Both lists were cleared first, so cancelling the file dialog below leaves them empty.
    if (!chkBestAccordToSource->isChecked()) {
        // Unchecked: tags for 44100 Hz, 2 channels and 16 bits, with no enumeration flag.
        ListACMTags(settings::ACMTagNames(*cAudioConverter1, 44100, 2, 16, 0));
        return;
    }
    dialogs::g_tOpenFileName.lpstrFilter =
        QStringLiteral("MP3 Audio Files (*.mp3)") + QChar(0) + "*.mp3" + QChar(0);
    dialogs::g_tOpenFileName.lpstrTitle = "Open MP3 audio file";
    const dialogs::tFileDialogResult chosen = dialogs::ShowOpenDialog(this, dialogs::kCentreOnOwner);
    // Several files give no single path in the first entry: nothing to examine.
    if (chosen.bCancelled || chosen.sFiles.isEmpty() || chosen.sFiles.constFirst().isEmpty()) return;
    // Examined off the GUI thread: the lists stay empty until the answer comes.
    cAudioConverter1->OpenSourceLater(
        chosen.sFiles.constFirst(), [this, window = QPointer<frmAudioProp>(this)](qint32) {
            // The dialog may be gone or the box cleared by the time the source is examined; either
            // way the answer is dropped.
            if (!window || !chkBestAccordToSource->isChecked()) return;
            // Asks for the tags matching the examined file's rate, channels and bits, with the
            // converter's ACM_FORMATENUMF_CONVERT flag.
            ListACMTags(settings::ACMTagNames(*cAudioConverter1, cAudioConverter1->SampleRate(),
                                              cAudioConverter1->Channels(), cAudioConverter1->BitsPerSample(),
                                              components::cAudioConverter::ACM_FORMATENUMF_CONVERT));
        });
}

// Adds each tag in sorted place, then selects the first with signals blocked and fills the formats
// by calling cboTags_Click directly.
void frmAudioProp::ListACMTags(const QStringList& tags) {
    for (const QString& name : tags)
        cAudioConverter1_ACMTagItem(name);
    if (cboTags->count() > 0) {
        {
            const QSignalBlocker blocker(cboTags);
            cboTags->setCurrentIndex(0);
        }
        cboTags_Click();
    }
    if (cboFormats->count() > 0) cboFormats->setCurrentIndex(0);
}

void frmAudioProp::lblMP3Advanced_Click() {
    ShowMP3Advanced();
}

void frmAudioProp::ShowMP3Advanced() {
    const QString caption = MP3AdvancedCaption();
    // Only the two known captions toggle; any other stored caption leaves the panel as it is.
    if (caption == QLatin1String("Advanced...")) {
        picMP3Advanced->setVisible(true);
        SetMP3AdvancedCaption("Simple...");
    } else if (caption == QLatin1String("Simple...")) {
        picMP3Advanced->setVisible(false);
        SetMP3AdvancedCaption("Advanced...");
    }
}

void frmAudioProp::sldOGG_Scroll() {
    // While dragging, the thumb's position is ahead of the value.
    lblSensitivityVal->setText(QString::number(sldOGG->sliderPosition()));
}
