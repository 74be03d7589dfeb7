/*
 * Builds the ACM Converter's format area: three combo boxes for the source, the ACM tag and the
 * format, kept filled from the cAudioConverter's enumerations. Choosing a source clears both lower
 * lists and enumerates tags again, either at once from the converter's current settings or after
 * the chosen file has been examined. The converter answers each tag and format through a signal
 * that appends one entry. Choosing a tag enumerates its formats and selects the first. Signals are
 * blocked around every programmatic clear and append, so each handler runs only when a choice is
 * made on purpose, and the run's output is read from the tag and format lists.
 */
#include "conversion/frmACMConverter.h"

#include "components/cAudioConverter.h"
#include "controls/cGrid.h"
#include "itemlists/BatchItems.h"
#include "itemlists/ItemRows.h"
#include "settings/RunOutput.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>

namespace conversion {
QPointer<frmACMConverter> g_frmACMConverter;
}

namespace {

// The first entry of the source list. Choosing it enumerates tags from the converter's current
// settings, with no file examined.
const QString kAllCodecs = QStringLiteral("All ACM Codecs");

toolframe::frmBatchTool::Design ACMDesign() {
    toolframe::frmBatchTool::Design d;
    d.objectName = QStringLiteral("frmACMConverter");
    d.caption = QStringLiteral("ACM Converter");
    d.settingsTabCaption = QStringLiteral("ACM Converter        ");
    d.settingsTabIcon = 61;
    d.iconName = QStringLiteral("replace2");
    d.noticeAppText = QStringLiteral("Execute external program");
    d.honourOverwriteBox = false;
    return d;
}

jobs::BatchPolicy ACMPolicy() {
    jobs::BatchPolicy p;
    p.tags = jobs::BatchPolicy::Tags::None;
    p.texts = jobs::TitleCaptionTexts;
    p.hourglass = false;
    return p;
}

} // namespace

frmACMConverter::frmACMConverter(std::unique_ptr<jobs::ItemJob> job, components::cAudioConverter& codecs,
                                 cImageList* imgMenu, QWidget* parent)
    : frmBatchTool(ACMDesign(), std::move(job), ACMPolicy(), imgMenu, parent), m_codecs(codecs) {
    auto* g = new QGridLayout(formatArea);
    g->setContentsMargins(0, 0, 0, 0);
    // Creates a combo box inside formatArea under the given object name.
    auto list = [this](const char* name) {
        auto* combo = new QComboBox(formatArea);
        combo->setObjectName(QString::fromLatin1(name));
        return combo;
    };
    lblBestAccord = new QLabel(QStringLiteral("Best ACM Codecs According:"), formatArea);
    lblBestAccord->setObjectName(QStringLiteral("lblBestAccord"));
    cboBestAccordItem = list("cboBestAccordItem");
    lblTag = new QLabel(QStringLiteral("Target ACM Tag:"), formatArea);
    lblTag->setObjectName(QStringLiteral("lblTag"));
    cboTags = list("cboTags");
    lblFormat = new QLabel(QStringLiteral("Target ACM Format:"), formatArea);
    lblFormat->setObjectName(QStringLiteral("lblFormat"));
    cboFormats = list("cboFormats");
    g->addWidget(lblBestAccord, 0, 0);
    g->addWidget(cboBestAccordItem, 0, 1);
    g->addWidget(lblTag, 1, 0);
    g->addWidget(cboTags, 1, 1);
    g->addWidget(lblFormat, 2, 0);
    g->addWidget(cboFormats, 2, 1);
    g->setColumnStretch(1, 1);

    // A cleared or unset list reports index -1. The guard keeps that case from running the
    // handler.
    connect(cboBestAccordItem, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) cboBestAccordItem_Click();
    });
    connect(cboTags, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) cboTags_Click();
    });
    connect(&m_codecs, &components::cAudioConverter::ACMTagItem, this,
            &frmACMConverter::cAudioConverter1_ACMTagItem);
    connect(&m_codecs, &components::cAudioConverter::ACMFormatItem, this,
            &frmACMConverter::cAudioConverter1_ACMFormatItem);
    // Disables the three lists while the job runs (see SetRunning).
    connect(&Run(), &jobs::Job::Running, this, &frmACMConverter::SetRunning);
}

jobs::RunOutput frmACMConverter::RunOutput() const {
    // Read at run start. A list with nothing current gives an empty text.
    return settings::OutputForACM(cboTags->currentText(), cboFormats->currentText());
}

void frmACMConverter::cAudioConverter1_ACMTagItem(const QString& name) {
    // Each tag arrives with signals blocked and the selection reset to none, so filling the list
    // never runs cboTags_Click. A tag is picked afterwards by SelectPCMTag.
    const QSignalBlocker block(cboTags);
    cboTags->addItem(name);
    cboTags->setCurrentIndex(-1);
}

void frmACMConverter::cAudioConverter1_ACMFormatItem(const QString& name) {
    const QSignalBlocker block(cboFormats);
    cboFormats->addItem(name);
    // Left with nothing current. cboTags_Click selects index 0 once EnumACMFormats has returned.
    cboFormats->setCurrentIndex(-1);
}

void frmACMConverter::SelectPCMTag() {
    // With no tags enumerated there is nothing to select, and the format list stays empty.
    if (cboTags->count() < 1) return;
    {
        const QSignalBlocker block(cboTags);
        // findText gives -1 when no tag is named exactly "PCM". That leaves no tag current, and
        // cboTags_Click then enumerates formats for an empty tag name.
        cboTags->setCurrentIndex(cboTags->findText(QStringLiteral("PCM"), Qt::MatchExactly));
    }
    // Called directly because the selection above was made with signals blocked.
    cboTags_Click();
}

void frmACMConverter::LoadFormatArea() {
    {
        const QSignalBlocker block(cboTags);
        cboTags->clear();
    }
    // Fills the initial tag list with fixed arguments, before any source is chosen.
    m_codecs.EnumACMTags(1, 44100, 2, 16, 0);
    SelectPCMTag();
}

void frmACMConverter::cboBestAccordItem_Click() {
    {
        const QSignalBlocker blockTags(cboTags);
        const QSignalBlocker blockFormats(cboFormats);
        cboTags->clear();
        cboFormats->clear();
    }
    const QString text = cboBestAccordItem->currentText();
    // Cleared first, so that choosing kAllCodecs ends the wait for a file chosen earlier.
    m_codecsPending = false;
    if (text == kAllCodecs) {
        m_codecs.EnumACMTags(1, m_codecs.SampleRate(), m_codecs.Channels(), m_codecs.BitsPerSample(), 0);
    } else {
        // Examined off the GUI thread; the lists stay empty until the answer
        // comes. A file that cannot be read still lists with what the
        // converter reports.
        // The converter may outlive the window.
        m_codecsPending = true;
        // The QPointer copy detects a destroyed window, and the captured text lets the callback
        // drop a reply for a source that is no longer chosen. The qint32 result is not used.
        m_codecs.OpenSourceLater(text, [this, window = QPointer<frmACMConverter>(this), text](qint32) {
            if (!window || cboBestAccordItem->currentText() != text) return; // gone, or chosen again
            m_codecsPending = false;
            m_codecs.EnumACMTags(1, m_codecs.SampleRate(), m_codecs.Channels(), m_codecs.BitsPerSample(),
                                 components::cAudioConverter::ACM_FORMATENUMF_CONVERT);
            SelectPCMTag();
        });
        // Returns without SelectPCMTag, since the lists are still empty; the callback runs it once
        // tags have been enumerated.
        return;
    }
    SelectPCMTag();
}

void frmACMConverter::cmdConvert_Click() {
    // While a source is being examined the click does nothing, so a run never starts from lists
    // that are still empty.
    if (m_codecsPending) return;
    frmBatchTool::cmdConvert_Click();
}

void frmACMConverter::cboTags_Click() {
    {
        const QSignalBlocker block(cboFormats);
        cboFormats->clear();
    }
    m_codecs.EnumACMFormats(cboTags->currentText());
    // Selects the first format so that RunOutput names one; an empty list stays with nothing
    // current.
    if (cboFormats->count() > 0) cboFormats->setCurrentIndex(0);
}

void frmACMConverter::FillSourceList(cGrid& mainGrid) {
    const qint32 col = mainGrid.ColumnIndex(itemlists::COL_FILE);
    {
        const QSignalBlocker block(cboBestAccordItem);
        cboBestAccordItem->clear();
        cboBestAccordItem->addItem(kAllCodecs);
        // Grid rows count from 1. Each row's file is added after kAllCodecs at index 0, duplicates
        // included, so findText below picks the first of equal entries.
        for (qint32 row = 1; row <= mainGrid.Rows(); ++row)
            cboBestAccordItem->addItem(mainGrid.CellText(row, col));
        // Nothing is current yet, so the unblocked setCurrentIndex below changes the index and
        // runs cboBestAccordItem_Click.
        cboBestAccordItem->setCurrentIndex(-1);
    }
    const qint32 selected = mainGrid.SelectedRow();
    // With no selected row, or a file not found in the list, nothing is chosen and the tag and
    // format lists stay empty.
    if (selected >= 1)
        cboBestAccordItem->setCurrentIndex(
            cboBestAccordItem->findText(mainGrid.CellText(selected, col), Qt::MatchExactly));
}

void frmACMConverter::SetRunning(bool running) {
    // The lists would open files on the converter that is converting.
    cboBestAccordItem->setEnabled(!running);
    cboTags->setEnabled(!running);
    cboFormats->setEnabled(!running);
}
