/*
 * Draws a waveform from peaks it pulls through a callback. setSource resets both the view and the
 * selection to the whole length, while setView and setSelection only store frames and repaint.
 * paintEvent asks the source for one (min, max) pair per pixel column for each channel's lane.
 * FrameAt and XOf map between pixels and frames across the view range. The left-button handlers
 * keep an anchor frame and emit the dragged range in order; an anchor of -1 means no drag is under
 * way. The wave colour is chosen at paint time by a contrast check against the background.
 */
#include "controls/WaveView.h"

#include "controls/ControlColor.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace controls {

namespace {

// WCAG relative luminance and contrast ratio (1 to 21).
double Luminance(const QColor& c) {
    // Each sRGB channel is turned into linear light before weighting, so white has luminance 1 and
    // black 0.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The lighter over the darker, each plus 0.05: white on black gives 1.05 / 0.05 = 21, and
    // equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What graphics need to be told apart from their background.
constexpr double kEnoughContrast = 3.0;

} // namespace

WaveView::WaveView(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Until setColors is called, the three colours follow the palette.
    m_wave = palette().color(QPalette::Text);
    m_selection = palette().color(QPalette::Highlight);
    m_line = palette().color(QPalette::Mid);
}

void WaveView::setSource(PeakSource source, qint32 channels, qint64 frames) {
    m_source = std::move(source);
    m_channels = channels;
    m_frames = frames;
    // A new source shows and selects every frame; paintEvent treats a selection of exactly
    // 0..frames as no selection and shades nothing.
    m_viewStart = m_selStart = 0;
    m_viewEnd = m_selEnd = frames;
    update();
}

void WaveView::setView(qint64 start, qint64 end) {
    m_viewStart = start;
    m_viewEnd = end;
    update();
}

void WaveView::setSelection(qint64 start, qint64 end) {
    m_selStart = start;
    m_selEnd = end;
    update();
}

void WaveView::setColors(qint64 wave, qint64 selection, qint64 line) {
    m_wave = controls::ColorFromLong(wave);
    m_selection = controls::ColorFromLong(selection);
    m_line = controls::ColorFromLong(line);
    update();
}

qint64 WaveView::FrameAt(int x) const {
    const int w = std::max(1, width());
    // x is clamped to 0..width, so a drag past either edge stops at the view's edge; e.g. width
    // 100, view 1000..2000 and x 25 give frame 1250. The width floor of 1 avoids dividing by zero.
    const double f = m_viewStart + double(std::clamp(x, 0, w)) * double(m_viewEnd - m_viewStart) / w;
    return std::clamp<qint64>(std::llround(f), m_viewStart, m_viewEnd);
}

QColor WaveView::WaveColor() const {
    // The user's colours are free: white text on the white view of a new
    // store would hide the wave. The first of them that stands out is taken,
    // else black or white, whichever stands out more.
    const QColor back = palette().color(backgroundRole());
    for (const QColor& wanted : {m_wave, m_line})
        if (Contrast(wanted, back) >= kEnoughContrast) return wanted;
    return Contrast(Qt::black, back) >= Contrast(Qt::white, back) ? QColor(Qt::black) : QColor(Qt::white);
}

int WaveView::XOf(qint64 frame) const {
    // An empty or reversed view maps every frame to 0.
    if (m_viewEnd <= m_viewStart) return 0;
    return int(std::llround(double(frame - m_viewStart) * width() / double(m_viewEnd - m_viewStart)));
}

void WaveView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    if (!m_source || m_channels <= 0 || m_viewEnd <= m_viewStart || w <= 0) return;

    // The selection first, so the wave is drawn over it.
    const qint64 s0 = std::max(m_selStart, m_viewStart), s1 = std::min(m_selEnd, m_viewEnd);
    // The right edge is XOf(s1) - 1 but never left of the left edge, so a selection narrower than
    // a pixel still shades one column.
    if (s1 > s0 && !(m_selStart == 0 && m_selEnd == m_frames)) {
        QColor shade = m_selection;
        shade.setAlpha(90);
        p.fillRect(QRect(QPoint(XOf(s0), 0), QPoint(std::max(XOf(s0), XOf(s1) - 1), h - 1)), shade);
    }
    // Each channel gets h / channels pixels, and the remainder stays blank at the bottom; e.g. h
    // 120 with 2 channels gives lanes of 60 with middles at 30 and 90.
    const int lane = h / m_channels;
    const QColor wave = WaveColor();
    for (qint32 c = 0; c < m_channels; ++c) {
        const int mid = c * lane + lane / 2;
        // The pixel height of full scale, at least 1; a lane of 60 gives 28.
        const double half = std::max(1, lane / 2 - 2);
        p.setPen(m_line);
        p.drawLine(0, mid, w - 1, mid);
        p.setPen(wave);
        const auto peaks = m_source(c, m_viewStart, m_viewEnd, w);
        for (int x = 0; x < int(peaks.size()); ++x) {
            // The max is drawn above the middle and the min below, since y grows downward;
            // std::max keeps a pair whose min lies above its max from drawing upward.
            const int top = mid - int(std::lround(peaks[size_t(x)].second * half));
            const int bottom = mid - int(std::lround(peaks[size_t(x)].first * half));
            p.drawLine(x, top, x, std::max(top, bottom));
        }
    }
}

void WaveView::DragTo(int x) {
    const qint64 here = FrameAt(x);
    emit SelectionDragged(std::min(m_anchor, here), std::max(m_anchor, here));
}

void WaveView::mousePressEvent(QMouseEvent* event) {
    // Other buttons, or a press while the view is empty, go to QWidget and start no drag.
    if (event->button() != Qt::LeftButton || m_viewEnd <= m_viewStart) return QWidget::mousePressEvent(event);
    m_anchor = FrameAt(qRound(event->position().x()));
}

void WaveView::mouseMoveEvent(QMouseEvent* event) {
    // Moves with no anchor, or without the left button held, are not part of a drag.
    if (m_anchor < 0 || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    DragTo(qRound(event->position().x()));
}

void WaveView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_anchor < 0 || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    DragTo(qRound(event->position().x()));
    // The release emits the final range, then ends the drag.
    m_anchor = -1;
}

} // namespace controls
