#include "controls/cStatusBar.h"

#include "controls/ControlColor.h"
#include "controls/cImageList.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <functional>

namespace {

// A sunken panel frame that reports a click.
class PanelFrame : public QFrame {
public:
    using QFrame::QFrame;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) {
            onClick();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }
};

// A panel's text. Where the panel is narrower than its text, it shows the
// text's shorter form if it has one, and cuts what it shows at the right
// with "…" where that does not fit either; the whole text then becomes the
// tooltip, so a long sentence is never cut off unmarked and can always be
// read whole. Its preferred width is the whole text's: the panel takes the
// room it needs when the bar has it.
class PanelLabel : public QLabel {
public:
    PanelLabel(const QString& text, QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setWholeText(text);
    }
    QString wholeText() const { return m_whole; }
    void setWholeText(const QString& text, const QString& shortText = QString()) {
        m_whole = text;
        m_short = shortText;
        updateGeometry();
        fit();
    }
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        return {fontMetrics().horizontalAdvance(m_whole) + m.left() + m.right() + 2 * margin() + 1,
                QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            updateGeometry();
            fit();
        }
    }

private:
    void fit() {
        const int room = contentsRect().width() - 2 * margin();
        const auto fits = [&](const QString& text) { return fontMetrics().horizontalAdvance(text) <= room; };
        const QString& narrow = m_short.isEmpty() ? m_whole : m_short;
        const QString shown = fits(m_whole)  ? m_whole
                              : fits(narrow) ? narrow
                                             : fontMetrics().elidedText(narrow, Qt::ElideRight, room);
        if (shown != text()) QLabel::setText(shown);
        // None when all is shown: the panel's own tooltip then shows.
        setToolTip(shown == m_whole ? QString() : m_whole);
    }

    QString m_whole;
    QString m_short; // shown instead while the whole text does not fit; empty: none
};

} // namespace

cStatusBar::cStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(true);
}

void cStatusBar::setImageList(cImageList* images) {
    m_images = images;
    for (Panel& panel : m_panels)
        applyIcon(panel);
}

void cStatusBar::setBackColor(qint64 colour) {
    m_backColor = colour;
    controls::ApplyBackColor(this, colour);
}

qint32 cStatusBar::AddPanel(qint32 zero, const QString& text, const QString& tooltip, qint32 icon,
                            qint32 minWidth, bool a, bool b, qint32 c, const QString& key) {
    Q_UNUSED(zero);
    Q_UNUSED(a);
    Q_UNUSED(b);
    Q_UNUSED(c);
    const qint32 index = PanelCount() + 1;
    auto* frame = new PanelFrame(this); // owned by the status bar
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setToolTip(tooltip);
    frame->setMinimumWidth(qMax(0, minWidth));
    frame->onClick = [this, index]() { emit PanelClick(index); };
    auto* layout = new QHBoxLayout(frame); // owned by the frame
    layout->setContentsMargins(3, 0, 3, 0);
    layout->setSpacing(3);
    auto* picture = new QLabel(frame);
    auto* label = new PanelLabel(text, frame);
    layout->addWidget(picture);
    layout->addWidget(label, 1);

    Panel panel;
    panel.key = key;
    panel.icon = icon;
    panel.frame = frame;
    panel.picture = picture;
    panel.text = label;
    m_panels.append(panel);
    applyIcon(m_panels.last());
    // The first panel takes the spare width.
    addWidget(frame, index == 1 ? 1 : 0);
    return index;
}

void cStatusBar::applyIcon(Panel& panel) {
    const QIcon icon = m_images ? m_images->IconForNumber(panel.icon) : QIcon();
    if (icon.isNull()) {
        panel.picture->clear();
        panel.picture->hide();
    } else {
        panel.picture->setPixmap(icon.pixmap(16, 16));
        panel.picture->show();
    }
}

cStatusBar::Panel* cStatusBar::find(const QString& key) {
    const qint32 index = PanelIndex(key);
    return index ? &m_panels[index - 1] : nullptr;
}

const cStatusBar::Panel* cStatusBar::find(const QString& key) const {
    const qint32 index = PanelIndex(key);
    return index ? &m_panels[index - 1] : nullptr;
}

QString cStatusBar::PanelKey(qint32 index) const {
    return index >= 1 && index <= PanelCount() ? m_panels[index - 1].key : QString();
}

qint32 cStatusBar::PanelIndex(const QString& key) const {
    for (qint32 i = 0; i < PanelCount(); ++i)
        if (m_panels[i].key == key) return i + 1;
    return 0;
}

QString cStatusBar::PanelText(const QString& key) const {
    const Panel* panel = find(key);
    return panel ? static_cast<const PanelLabel*>(panel->text)->wholeText() : QString();
}

void cStatusBar::setPanelText(const QString& key, const QString& text, const QString& shortText) {
    if (Panel* panel = find(key)) static_cast<PanelLabel*>(panel->text)->setWholeText(text, shortText);
}

qint32 cStatusBar::PanelIcon(const QString& key) const {
    const Panel* panel = find(key);
    return panel ? panel->icon : -1;
}

void cStatusBar::setPanelIcon(const QString& key, qint32 icon) {
    if (Panel* panel = find(key)) {
        panel->icon = icon;
        applyIcon(*panel);
    }
}

QString cStatusBar::PanelToolTip(const QString& key) const {
    const Panel* panel = find(key);
    return panel ? panel->frame->toolTip() : QString();
}

QWidget* cStatusBar::PanelWidget(qint32 index) const {
    return index >= 1 && index <= PanelCount() ? m_panels[index - 1].frame : nullptr;
}
