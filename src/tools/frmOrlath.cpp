/*
 * Shows a text-to-speech window built around a cOrlath speech component. The user picks an output,
 * voice, engine format, volume and rate, then either speaks the text aloud or speaks it into a
 * temporary wav file. That file is converted to the chosen destination format and then saved under
 * a chosen name or added to the items list. The constructor builds the widgets and connects their
 * signals, and OpenOrlath calls Form_Load to fill the lists and restore settings before showing
 * the window modally. Voices arrive later from the engine's worker, and Form_Unload saves the
 * settings once, whichever of destruction, close, reject or Add comes first.
 */
#include "tools/frmOrlath.h"

#include "controls/LinkLabel.h"
#include "controls/ShownText.h"
#include "controls/cImageList.h"
#include "controls/cSlider.h"
#include "controls/cStatusBar.h"
#include "controls/cTreeView.h"
#include "core/AppPaths.h"
#include "core/Services.h"
#include "core/mdlModes.h"
#include "core/mdlSettingStore.h"
#include "core/mdlSupportedDestination.h"
#include "dialogs/ModalShow.h"
#include "dialogs/WindowChrome.h"
#include "dialogs/mdlCommDialog.h"
#include "dialogs/mdlSupportedDestinationGui.h"
#include "itemlists/Templates.h"
#include "jobs/BatchTemplates.h"
#include "options/frmOptions.h"
#include "settings/SettingsVariables.h"
#include "toolframe/frmAudioEditorProc.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tools {
// Set by OpenOrlath only for as long as the window exists; as a QPointer it also turns null if the
// window is destroyed.
QPointer<frmOrlath> g_frmOrlath;
}

namespace {

// Settings section under which the Format and Voice values are read in Form_Load and ShowVoices
// and written in Form_Unload.
const QString kSection = QStringLiteral("TTS");
// Engine format name used when no Format setting is stored; if cboFormats has no item with exactly
// this text, findText gives -1 and no format is selected.
const QString kDefaultFormat = QStringLiteral("SAFT22kHz16BitMono");
// The speak options of every speech: a new text replaces one still being spoken.
constexpr qint32 kSpeakFlags = 11;

// Returns a sunken horizontal line owned by parent; the grid uses it to divide its groups of
// controls.
QFrame* Separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// The two callbacks are kept as members and called from cmdEditTargetFormat_Click and
// lblID3Tags_Click, which check each one before the call.
frmOrlath::frmOrlath(const toolframe::ToolLaunch& launch, QWidget* parent)
    : QDialog(parent), m_launch(launch) {
    setObjectName(QStringLiteral("frmOrlath"));
    // Fixed border, no caption text of its own: the title strip carries the title.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAccessibleName(QStringLiteral("Text To Speech"));
    cOrlath1 = new components::cOrlath(this);
    cOrlath1->setObjectName(QStringLiteral("cOrlath1"));
    // The bool it returns is what cmdEditTargetFormat_Click takes as the dialog having ended with
    // OK.
    openAudioFormat = [](QWidget* owner, const QString& key) {
        return options::ShowAudioFormatAtTab(owner, key);
    };
    // Selects the named node in the options tree and runs its click handler so that page is in
    // front when the options dialog runs modally; with no options instance it does nothing.
    openOptionsPage = [](QWidget*, const QString& page) {
        frmOptions* options = frmOptions::instance();
        if (!options) return;
        cTreeViewNode node = options->cTreeView1->Nodes().Item(page);
        node.setSelected(true);
        options->cTreeView1_NodeClick(node);
        dialogs::ExecModal(options);
    };
    // The widgets must exist before Form_Load, which OpenOrlath calls right after construction.
    BuildControls();
}

frmOrlath::~frmOrlath() {
    // Covers a window destroyed without a close or reject; m_unloaded turns any second call into a
    // no-op.
    Form_Unload();
}

// Single fixed wav file in the program folder: SpeakToFile writes it, ConvertTo reads it, and Save
// As refuses it as a destination.
QString frmOrlath::TempWavPath() {
    return core::ProgramFolder() + QStringLiteral("/tmptts.wav");
}

// Lays out a title strip, a four-column grid body that takes all extra height (stretch 1) and a
// status bar, then connects each control to its handler. The small lambdas create, name and cast a
// widget in one expression.
void frmOrlath::BuildControls() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    picTitle = new QFrame(this);
    picTitle->setObjectName(QStringLiteral("picTitle"));
    picTitle->setAutoFillBackground(true);
    auto* titleRow = new QHBoxLayout(picTitle);
    lblTitle = new QLabel(QStringLiteral("Text To Speech"), picTitle);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont big = lblTitle->font();
    big.setBold(true);
    // Example: a 9 pt default font becomes 12.6 pt bold.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    lblTitle->setFont(big);
    titleRow->addWidget(lblTitle);
    root->addWidget(picTitle);

    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    root->addWidget(body, 1);
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    auto label = [&](const QString& text, const char* name) {
        return static_cast<QLabel*>(named(new QLabel(text, body), name));
    };
    auto combo = [&](const char* name) {
        auto* c = static_cast<QComboBox*>(named(new QComboBox(body), name));
        c->setEditable(false);
        return c;
    };
    auto button = [&](const QString& text, const QString& tip, const char* name) {
        auto* b = static_cast<QPushButton*>(named(new QPushButton(text, body), name));
        b->setToolTip(tip);
        return b;
    };

    // row moves on after each filled grid row; paired controls share a row, with columns 0-1 as
    // the left half and 2-3 as the right half.
    int row = 0;
    lblOutputs = label(QStringLiteral("Audio Outputs:"), "lblOutputs");
    cboAudioOutputs = combo("cboAudioOutputs");
    grid->addWidget(lblOutputs, row++, 0, 1, 4);
    grid->addWidget(cboAudioOutputs, row++, 0, 1, 4);

    lblVoices = label(QStringLiteral("Voices:"), "lblVoices");
    cboVoices = combo("cboVoices");
    lblFormats = label(QStringLiteral("Formats:"), "lblFormats");
    cboFormats = combo("cboFormats");
    grid->addWidget(lblVoices, row, 0, 1, 2);
    grid->addWidget(lblFormats, row++, 2, 1, 2);
    grid->addWidget(cboVoices, row, 0, 1, 2);
    grid->addWidget(cboFormats, row++, 2, 1, 2);

    lblVolume = label(QStringLiteral("Volume:"), "lblVolume");
    lblValumeVal = label(QStringLiteral("50"), "lblValumeVal");
    sldVolume = static_cast<cSlider*>(named(new cSlider(body), "sldVolume"));
    // Form_Load starts the volume at 50, matching the label's initial "50".
    sldVolume->setRange(0, 100);
    lblRate = label(QStringLiteral("Rate:"), "lblRate");
    lblRateVal = label(QStringLiteral("0"), "lblRateVal");
    sldRate = static_cast<cSlider*>(named(new cSlider(body), "sldRate"));
    // Form_Load starts the rate at 0, matching the label's initial "0".
    sldRate->setRange(-10, 10);
    grid->addWidget(lblVolume, row, 0);
    grid->addWidget(lblValumeVal, row, 1, Qt::AlignRight);
    grid->addWidget(lblRate, row, 2);
    grid->addWidget(lblRateVal, row++, 3, Qt::AlignRight);
    grid->addWidget(sldVolume, row, 0, 1, 2);
    grid->addWidget(sldRate, row++, 2, 1, 2);
    grid->addWidget(Separator(body), row++, 0, 1, 4);

    lblText = label(QStringLiteral("Text:"), "lblText");
    lblClearText = static_cast<controls::LinkLabel*>(
        named(new controls::LinkLabel(QStringLiteral("Clear Text"), body), "lblClearText"));
    lblClearText->setToolTip(QStringLiteral("Clear Text"));
    grid->addWidget(lblText, row, 0, 1, 3);
    grid->addWidget(lblClearText, row++, 3, Qt::AlignRight);
    txtSpeak = static_cast<QPlainTextEdit*>(named(new QPlainTextEdit(body), "txtSpeak"));
    txtSpeak->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Form_Load replaces this with the same sentence without the newline.
    txtSpeak->setPlainText(QStringLiteral("This sample shows you how to use the 'Text To Speech'.\n"));
    // The spoken word stays visible while a button has the focus.
    QPalette palette = txtSpeak->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    txtSpeak->setPalette(palette);
    grid->addWidget(txtSpeak, row++, 0, 1, 4);

    // The icon buttons stand in front of the buttons they picture; they do nothing.
    auto iconButton = [&](const QString& tip) {
        auto* b = new QPushButton(body);
        b->setObjectName(QStringLiteral("cmdToolsIcon"));
        b->setFlat(true);
        b->setToolTip(tip);
        b->setFocusPolicy(Qt::NoFocus);
        // Form_Load assigns pictures by position in cmdToolsIcon, so the order of the iconButton
        // calls below (Say, Stop, Save, Add) must match its pictures array.
        cmdToolsIcon << b;
        return b;
    };
    auto pair = [&](QPushButton* icon, QPushButton* command) {
        auto* box = new QHBoxLayout();
        box->setSpacing(2);
        box->addWidget(icon);
        box->addWidget(command, 1);
        return box;
    };
    cmdSay = button(QStringLiteral("Say It"), QStringLiteral("Say it"), "cmdSay");
    cmdStop = button(QStringLiteral("Stop"), QStringLiteral("Stop"), "cmdStop");
    QPushButton* iconSay = iconButton(QStringLiteral("Say it"));
    QPushButton* iconStop = iconButton(QStringLiteral("Stop"));
    QPushButton* iconSave = iconButton(QStringLiteral("Save 'Text To Speech' as a wav file."));
    QPushButton* iconAdd = iconButton(QStringLiteral("Add to items list."));
    grid->addLayout(pair(iconSay, cmdSay), row, 0, 1, 2);
    grid->addLayout(pair(iconStop, cmdStop), row++, 2, 1, 2);
    grid->addWidget(Separator(body), row++, 0, 1, 4);

    lblAudioFormat = label(QStringLiteral("Destination Format:"), "lblAudioFormat");
    lblID3Tags = static_cast<controls::LinkLabel*>(
        named(new controls::LinkLabel(QStringLiteral("ID3Tags"), body), "lblID3Tags"));
    lblID3Tags->setToolTip(QStringLiteral("Set the ID3 tags"));
    grid->addWidget(lblAudioFormat, row, 0, 1, 3);
    grid->addWidget(lblID3Tags, row++, 3, Qt::AlignRight);
    cboTargetFormat = combo("cboTargetFormat");
    cmdEditTargetFormat =
        button(QStringLiteral("Edit"), QStringLiteral("Edit Target Audio Formats"), "cmdEditTargetFormat");
    grid->addWidget(cboTargetFormat, row, 0, 1, 3);
    grid->addWidget(cmdEditTargetFormat, row++, 3);
    cmdAdd = button(QStringLiteral("Add to Items List"), QStringLiteral("Add to items list."), "cmdAdd");
    cmdSaveAs =
        button(QStringLiteral("Save As..."), QStringLiteral("Save 'Text To Speech' as..."), "cmdSaveAs");
    grid->addLayout(pair(iconAdd, cmdAdd), row, 0, 1, 2);
    grid->addLayout(pair(iconSave, cmdSaveAs), row++, 2, 1, 2);

    cStatusBar1 = new cStatusBar(this);
    cStatusBar1->setObjectName(QStringLiteral("cStatusBar1"));
    root->addWidget(cStatusBar1);
    setMinimumWidth(420);

    connect(cmdSay, &QPushButton::clicked, this, &frmOrlath::cmdSay_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmOrlath::cmdStop_Click);
    connect(cmdSaveAs, &QPushButton::clicked, this, &frmOrlath::cmdSaveAs_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &frmOrlath::cmdAdd_Click);
    connect(cmdEditTargetFormat, &QPushButton::clicked, this, &frmOrlath::cmdEditTargetFormat_Click);
    connect(lblID3Tags, &controls::LinkLabel::clicked, this, &frmOrlath::lblID3Tags_Click);
    connect(lblClearText, &controls::LinkLabel::clicked, this, &frmOrlath::lblClearText_Click);
    connect(txtSpeak, &QPlainTextEdit::textChanged, this, &frmOrlath::txtSpeak_Change);
    connect(sldRate, &QSlider::valueChanged, this, &frmOrlath::sldRate_Change);
    connect(sldVolume, &QSlider::valueChanged, this, &frmOrlath::sldVolume_Change);
    // WordPosition drives the highlight while speaking, SpeakDone ends it, and AudioFormatItem
    // fills cboFormats while EnumAudioFormats runs.
    connect(cOrlath1, &components::cOrlath::WordPosition, this, &frmOrlath::cOrlath1_WordPosition);
    connect(cOrlath1, &components::cOrlath::SpeakDone, this, &frmOrlath::cOrlath1_SpeakDone);
    connect(cOrlath1, &components::cOrlath::AudioFormatItem, this, &frmOrlath::cOrlath1_AudioFormatItem);
}

// Must run once, after construction and before the window is shown, because it fills every list
// and restores the stored choices.
void frmOrlath::Form_Load() {
    if (cImageList* images = m_launch.imgMenu) {
        // One picture index for each icon button, taken by position: Say, Stop, Save, Add.
        const qint32 pictures[] = {84, 41, 47, 3};
        for (int i = 0; i < cmdToolsIcon.size(); ++i)
            cmdToolsIcon[i]->setIcon(images->ItemPicture(pictures[i]));
        setWindowIcon(images->ItemPicture(83)); // the tool's own picture (menu icon 82)
    }
    dialogs::chrome::ApplyTitleStrip(picTitle, {lblTitle});
    dialogs::chrome::ApplyView({this, sldVolume, sldRate}, picTitle, QList<QWidget*>{this});

    // Voices are requested here and come back later; outputs are listed at once.
    LoadVoices();
    LoadAudioOutputs();
    cboFormats->clear();
    // cboFormats is filled by the AudioFormatItem signals that this call emits.
    cOrlath1->EnumAudioFormats();
    cboFormats->setCurrentIndex(-1);
    const QString app = core::g_sProductName;
    // The stored Format text is matched exactly; a name that is not listed gives -1, and then no
    // format is selected and speaking sets no engine format.
    cboFormats->setCurrentIndex(cboFormats->findText(
        core::GetSetting(app, kSection, QStringLiteral("Format"), kDefaultFormat), Qt::MatchExactly));

    sldVolume->setValue(50);
    sldRate->setValue(0);
    // setValue emits valueChanged only when the value changes, so the handlers are called directly
    // to make the labels show the start values either way.
    sldVolume_Change();
    sldRate_Change();
    txtSpeak->setPlainText(QStringLiteral("This sample shows you how to use the 'Text To Speech'."));
    txtSpeak_Change();
    // While this is set, eventFilter clears the sample on the first typed, pasted or committed
    // input.
    m_sampleText = true;
    txtSpeak->installEventFilter(this);

    {
        // Filling the combo emits no index-change signals while the blocker lives.
        const QSignalBlocker block(cboTargetFormat);
        dialogs::FillDestinationFormats(cboTargetFormat);
    }
    // Takes the selection from the options window when it exists, otherwise from the stored target
    // format name.
    SelectTargetFromOptions();
}

void frmOrlath::LoadVoices() {
    // Nothing speaks until the voices are known: the engine's worker lists
    // them, and the window does not wait for it.
    cboVoices->clear();
    for (QWidget* speaks :
         {static_cast<QWidget*>(cmdSay), static_cast<QWidget*>(cmdSaveAs), static_cast<QWidget*>(cmdAdd)})
        speaks->setEnabled(false);
    // The callback captures this; ShowVoices returns at once if the window was unloaded before the
    // worker finished.
    cOrlath1->ListVoicesLater([this] { ShowVoices(); });
}

void frmOrlath::ShowVoices() {
    if (m_unloaded) return;
    // The names are the speech worker's: each is shown safely and kept as
    // it came with its entry, which is what the setting stores.
    const qint32 n = cOrlath1->VoiceCount();
    // The engine counts voices from 1 to VoiceCount; each name goes into the item data unchanged,
    // while the shown text passes through ShownLine.
    for (qint32 i = 1; i <= n; ++i) {
        const QString name = cOrlath1->VoiceName(i);
        cboVoices->addItem(controls::ShownLine(name), name);
    }
    // Selects the first voice, then the stored voice when its name matches an item's data exactly.
    if (cboVoices->count() > 0) cboVoices->setCurrentIndex(0);
    const int voice =
        cboVoices->findData(core::GetSetting(core::g_sProductName, kSection, QStringLiteral("Voice")),
                            Qt::UserRole, Qt::MatchExactly);
    if (voice >= 0) cboVoices->setCurrentIndex(voice);
    // Lets Form_Unload know that the combo holds real voices, so the stored voice is overwritten
    // only after this point.
    m_voicesShown = true;

    // Without a voice nothing can be spoken: say so once, and offer nothing that speaks.
    if (cboVoices->count() == 0) {
        const QString reason = cOrlath1->ErrorText();
        ShowMessage(
            QStringLiteral("No voice is installed for speech, so the text cannot be spoken or saved.") +
            (reason.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + controls::ShownLine(reason)));
        return;
    }
    for (QWidget* speaks :
         {static_cast<QWidget*>(cmdSay), static_cast<QWidget*>(cmdSaveAs), static_cast<QWidget*>(cmdAdd)})
        speaks->setEnabled(true);
}

void frmOrlath::LoadAudioOutputs() {
    // Outputs are counted from 1 to AudioOutputCount and listed synchronously, with the first one
    // selected.
    const qint32 n = cOrlath1->AudioOutputCount();
    cboAudioOutputs->clear();
    for (qint32 i = 1; i <= n; ++i)
        cboAudioOutputs->addItem(cOrlath1->AudioOutputName(i));
    if (cboAudioOutputs->count() > 0) cboAudioOutputs->setCurrentIndex(0);
}

// Appends each reported format with its engine id as item data; cmdSay_Click and SpeakToFile pass
// that id, not the combo index, to setAudioFormat.
void frmOrlath::cOrlath1_AudioFormatItem(const QString& name, qint32 id) {
    const int k = cboFormats->count();
    cboFormats->insertItem(k, name);
    cboFormats->setItemData(k, id);
}

// With an options window and its target combo present, that combo's index is copied as it is.
// Otherwise the stored target format name is matched exactly, and -1 (no selection) results if it
// is absent.
void frmOrlath::SelectTargetFromOptions() {
    frmOptions* options = frmOptions::instance();
    if (options && options->cboTargetFormat) {
        cboTargetFormat->setCurrentIndex(options->cboTargetFormat->currentIndex());
        return;
    }
    cboTargetFormat->setCurrentIndex(cboTargetFormat->findText(settings::g_sTargetFormat, Qt::MatchExactly));
}

void frmOrlath::ShowMessage(const QString& text) {
    core::services().msgBox(this, text, core::vbInformation, core::AppTitle());
}

// The settings are pushed only when the engine is idle. A Say during speech keeps the running
// output, voice, rate and volume, and the speak flags make the new text replace the old. Example:
// moving the rate slider mid-speech has no effect until a Say after the speech ends.
void frmOrlath::cmdSay_Click() {
    if (!cOrlath1->IsSpeaking()) {
        cOrlath1->setAudioOutput(cboAudioOutputs->currentIndex());
        cOrlath1->setVoice(cboVoices->currentIndex());
        cOrlath1->setRate(sldRate->value());
        cOrlath1->setVolume(sldVolume->value());
        cOrlath1->setSpeakFlags(kSpeakFlags);
        if (cboFormats->currentIndex() >= 0) cOrlath1->setAudioFormat(cboFormats->currentData().toInt());
    }
    // Speak returning false means nothing started; the engine's ErrorText explains why.
    if (!cOrlath1->Speak(txtSpeak->toPlainText()))
        ShowMessage(QStringLiteral("The text cannot be spoken: ") +
                    controls::ShownLine(cOrlath1->ErrorText()));
}

void frmOrlath::cmdStop_Click() {
    cOrlath1->Stop();
}

// Example: a 10-character text has characterCount 11, so size is 10. A reported start 12 and
// length 5 become start 10 and length 0, which leaves an empty cursor at the end.
void frmOrlath::cOrlath1_WordPosition(qint32 start, qint32 length) {
    // The user may have edited the text while it is spoken.
    const qint32 size = qint32(txtSpeak->document()->characterCount()) - 1;
    start = qBound(0, start, size);
    length = qBound(0, length, size - start);
    QTextCursor cursor = txtSpeak->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    txtSpeak->setTextCursor(cursor);
}

void frmOrlath::cOrlath1_SpeakDone() {
    // Selecting everything marks the end of speech in place of the last word's highlight.
    txtSpeak->selectAll();
    // A speech that failed half-way (the engine crashed, the output went away) says why.
    const QString failure = cOrlath1->SpeechError();
    if (!failure.isEmpty())
        ShowMessage(QStringLiteral("The text was not spoken to its end: ") + controls::ShownLine(failure));
}

// Speaks the text into sPath with rate 0 and volume 100 whatever the sliders show. It returns true
// only when SpeakToWave returned 0 and the window is still open.
bool frmOrlath::SpeakToFile(const QString& sPath) {
    // The window goes on with its events while the file is spoken: a second
    // Save As or Add meanwhile waits for none and does nothing.
    if (m_speakingToFile) return false;
    cOrlath1->setAudioOutput(cboAudioOutputs->currentIndex());
    cOrlath1->setVoice(cboVoices->currentIndex());
    cOrlath1->setRate(0);
    cOrlath1->setVolume(100);
    cOrlath1->setSpeakFlags(kSpeakFlags);
    if (cboFormats->currentIndex() >= 0) cOrlath1->setAudioFormat(cboFormats->currentData().toInt());
    // A file left from before must never pass for this text's speech.
    if (QFile::exists(sPath) && !QFile::remove(sPath)) {
        ShowMessage(QStringLiteral("The temporary file ") + sPath + QStringLiteral(" cannot be replaced."));
        return false;
    }
    // The flag is held across SpeakToWave so that a Save As or Add reached through events
    // meanwhile returns false at the top.
    m_speakingToFile = true;
    const qint32 result = cOrlath1->SpeakToWave(txtSpeak->toPlainText(), sPath);
    m_speakingToFile = false;
    if (m_unloaded) return false; // closed meanwhile: the file was given up
    if (result != 0) {
        ShowMessage(QStringLiteral("The text cannot be spoken into a file: ") +
                    controls::ShownLine(cOrlath1->ErrorText()));
        return false;
    }
    return true;
}

// Passes the target format and the convert request through frmAudioEditorProc's globals, which
// must be set before ConvertFileModal runs. The wait cursor lasts until the conversion window is
// handed over. When that window ends, its current-track label is taken as the failure text.
bool frmOrlath::ConvertTo(const QString& dest, QString* reason) {
    setCursor(Qt::WaitCursor);
    frmAudioEditorProc::g_sConvertToTarget = cboTargetFormat->currentText();
    frmAudioEditorProc::g_bConvertTo = true;
    QString failure;
    const auto outcome =
        toolframe::ConvertFileModal(this, TempWavPath(), dest, m_launch.makeJob, [&](QDialog* w) {
            auto* window = static_cast<frmAudioEditorProc*>(w);
            unsetCursor();
            connect(window, &frmAudioEditorProc::Ended, this,
                    [&failure, window](frmAudioEditorProc::Outcome) {
                        failure = window->lblCurrentTrack->text();
                    });
        });
    unsetCursor();
    if (outcome == frmAudioEditorProc::Outcome::Done) return true;
    // Example: outcome Failed with a non-empty label gives that label; Failed with an empty label,
    // or any other outcome but Done, gives the aborted message.
    if (reason)
        *reason = outcome == frmAudioEditorProc::Outcome::Failed && !failure.isEmpty()
                      ? failure
                      : QStringLiteral("The conversion was aborted.");
    return false;
}

void frmOrlath::cmdSaveAs_Click() {
    // The extension is the first three letters of the target format text in lower case; a format
    // text starting with "MP3" gives "mp3".
    const QString ext = cboTargetFormat->currentText().left(3).toLower();
    // The filter follows the Windows open-file form: description, a NUL character, then the
    // pattern.
    dialogs::g_tOpenFileName.lpstrFilter =
        QStringLiteral("Audio Files (*.") + ext + QStringLiteral(")") + QChar(0) + QStringLiteral("*.") + ext;
    dialogs::g_tOpenFileName.lpstrTitle = QStringLiteral("Save As");
    dialogs::g_tOpenFileName.lpstrDefExt = ext;
    const dialogs::tFileDialogResult result =
        dialogs::ShowSaveDialog(this, QString(), dialogs::kCentreOnOwner);
    // A cancel, a zero count or fewer than two entries ends here; index 1 holds the chosen path.
    if (result.bCancelled || result.iCount < 1 || result.sFiles.size() < 2) return;
    const QString dest = result.sFiles.at(1);
    // The speech is written into the temporary file first: it cannot also be the destination.
    if (jobs::IsSameFile(dest, TempWavPath())) {
        ShowMessage(QStringLiteral("The file ") + dest +
                    QStringLiteral(" is where the speech is prepared; please choose another name."));
        return;
    }
    // Speaking and converting both go through TempWavPath, so the check above must come first.
    if (!SpeakToFile(TempWavPath())) return;
    QString reason;
    if (!ConvertTo(dest, &reason))
        ShowMessage(QStringLiteral("The speech was not saved: ") + controls::ShownLine(reason));
}

// The item name is "TTS_" plus CreateFileName's result, with its last three characters replaced by
// the target extension. Example: with a target text starting "MP3", a generated name ending "wav"
// becomes one ending "mp3". After a successful conversion the file is handed to the launcher's
// callbacks, when they are set, and the window closes.
void frmOrlath::cmdAdd_Click() {
    QString name = QStringLiteral("TTS_") + itemlists::CreateFileName(cboTargetFormat->currentText());
    name = name.left(name.size() - 3) + cboTargetFormat->currentText().left(3).toLower();
    const QString dest = core::ProgramFolder() + u'/' + name;
    if (!SpeakToFile(TempWavPath())) return;
    QString reason;
    if (!ConvertTo(dest, &reason)) {
        ShowMessage(QStringLiteral("The speech was not added to the Items List: ") +
                    controls::ShownLine(reason));
        return;
    }
    QStringList files{dest};
    if (m_launch.addFiles) m_launch.addFiles(files);
    if (m_launch.reloadShownList) m_launch.reloadShownList();
    // Unloading before accept saves the settings and closes the engine; any later close finds
    // m_unloaded set and does nothing again.
    Form_Unload();
    accept();
}

void frmOrlath::cmdEditTargetFormat_Click() {
    // After OK the window takes the format the dialog ended on; Exit changes nothing.
    if (openAudioFormat && openAudioFormat(this, cboTargetFormat->currentText().left(3)))
        SelectTargetFromOptions();
}

// Opens the options dialog at its "ID3 Tags" page when the callback is set.
void frmOrlath::lblID3Tags_Click() {
    if (openOptionsPage) openOptionsPage(this, QStringLiteral("ID3 Tags"));
}

void frmOrlath::lblClearText_Click() {
    const int answer =
        core::services().msgBox(this, QStringLiteral("This action will clear the Text-Box, continue?"),
                                core::vbYesNo | core::vbInformation, core::AppTitle());
    // Only Yes clears the text; it also ends sample mode so that eventFilter stops clearing.
    if (answer == core::vbYes) {
        m_sampleText = false;
        txtSpeak->setPlainText(QString());
    }
}

void frmOrlath::txtSpeak_Change() {
    // Clear Text is enabled only while there is text to clear.
    lblClearText->setEnabled(!txtSpeak->toPlainText().isEmpty());
}

void frmOrlath::sldRate_Change() {
    // Keeps the number beside each slider in step with its value.
    lblRateVal->setText(QString::number(sldRate->Value()));
}

void frmOrlath::sldVolume_Change() {
    lblValumeVal->setText(QString::number(sldVolume->Value()));
}

// Runs its body once: it closes the engine and stores the engine format by its shown text, which
// Form_Load looks up with findText.
void frmOrlath::Form_Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    cOrlath1->Close();
    const QString app = core::g_sProductName;
    core::SaveSetting(app, kSection, QStringLiteral("Format"), cboFormats->currentText());
    // Closed before the voices came: the stored one stays.
    if (m_voicesShown)
        core::SaveSetting(app, kSection, QStringLiteral("Voice"), cboVoices->currentData().toString());
}

bool frmOrlath::eventFilter(QObject* watched, QEvent* event) {
    // While the sample is shown, a printable key, Enter ("\r"), Paste or committed input-method
    // text clears it before the event is processed, so the new input replaces the sample.
    // Backspace, Delete or Cut keep the sample but end sample mode. Example: "a" is printable and
    // replaces; Tab gives "\t", which is not printable and changes nothing.
    if (watched == txtSpeak && m_sampleText) {
        bool replaces = false;
        bool edits = false;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            replaces = key->matches(QKeySequence::Paste) ||
                       (!text.isEmpty() && (text.at(0).isPrint() || text == QLatin1String("\r")));
            edits = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                    key->matches(QKeySequence::Cut);
        } else if (event->type() == QEvent::InputMethod) {
            replaces = !static_cast<QInputMethodEvent*>(event)->commitString().isEmpty();
        }
        if (replaces) {
            m_sampleText = false;
            txtSpeak->clear();
        } else if (edits) {
            m_sampleText = false; // the user works on the sample itself
        }
    }
    // The event goes on to QDialog::eventFilter in every case.
    return QDialog::eventFilter(watched, event);
}

void frmOrlath::closeEvent(QCloseEvent* event) {
    // Saves the settings before the window closes by its close button.
    Form_Unload();
    QDialog::closeEvent(event);
}

void frmOrlath::reject() {
    // Escape or a cancel saves the settings as well.
    Form_Unload();
    QDialog::reject();
}

namespace tools {

// The window lives on the stack for the length of this call; g_frmOrlath points at it only during
// that time. Form_Load must come before ShowToolModal so the lists are filled when the window
// appears.
void OpenOrlath(const toolframe::ToolLaunch& launch) {
    // The main window keeps its hourglass while the window is open.
    frmOrlath window(launch, launch.owner);
    g_frmOrlath = &window;
    window.Form_Load();
    toolframe::ShowToolModal(launch, &window, dialogs::OwnerPointer::Keep);
    g_frmOrlath = nullptr;
}

} // namespace tools
