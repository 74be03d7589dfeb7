#include "dialogs/frmSplash.h"

#include "controls/ControlColor.h"
#include "core/ChromeColours.h"
#include "core/mdlModes.h"
#include "dialogs/WindowChrome.h"
#include "dialogs/mdlSetFormIcon32.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace dialogs {
QPointer<frmSplash> g_frmSplash;
} // namespace dialogs

namespace {

// 268 x 83 pixels: the 4020 x 1245 twips client area of the design.
constexpr int kWidth = 268;
constexpr int kHeight = 83;

void setBackColor(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

// The milliseconds of a clock that only goes forward.
qint64 steadyMilliseconds() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

} // namespace

frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_clock(steadyMilliseconds) {
    setObjectName("g_frmSplash");
    setFixedSize(kWidth, kHeight);
    QFont font("Tahoma");
    font.setPointSize(8);
    setFont(font);

    picTitle = dialogs::chrome::NewTitleStrip(
        this, lblAppTitle, QString(), dialogs::chrome::TitleSize::Splash, QStringLiteral("lblAppTitle"));
    picTitle->setGeometry(0, 0, kWidth, 26);

    lblStat = new QLabel("Loading...", this);
    lblStat->setObjectName("lblStat");
    lblStat->setGeometry(8, 34, kWidth - 16, 18);

    lblVersion = new QLabel("Version", this);
    lblVersion->setObjectName("lblVersion");
    lblVersion->setGeometry(8, 58, kWidth - 16, 16);
    QFont versionFont("Verdana");
    versionFont.setPointSize(7);
    lblVersion->setFont(versionFont);

    // The frame is drawn over the whole client area and lets clicks through.
    Shape1 = new QFrame(this);
    Shape1->setObjectName("Shape1");
    Shape1->setGeometry(0, 0, kWidth, kHeight);
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Shape1->raise();

    dialogs::g_frmSplash = this;
}

frmSplash::~frmSplash() = default;

void frmSplash::Form_Load() {
    dialogs::SetFormIcon(this, "AAA", true);
    const QString title = core::g_sProductName + " " + core::g_sProductVersion;
    setWindowTitle(title);
    lblAppTitle->setText(title);
    lblVersion->setText("Version " + core::g_sInsideVersion);
    // Not drawn until FadeIn gives it an opacity: its first paint comes in
    // the fade's first step, while it is still fully transparent, and takes
    // up the time that step waits anyway.
    setWindowOpacity(0.0);
    setUpdatesEnabled(false);
    if (const auto viewBack = core::chrome::ViewBackColour()) {
        const QColor back = controls::ColorFromLong(*viewBack);
        setBackColor(this, back);
        setBackColor(picTitle, back);
    }
    // Topmost: the window flags carry Qt::WindowStaysOnTopHint.
}

void frmSplash::FadeIn() {
    m_fadeSteps.clear();
    // Drawn by the first step's events, before any opacity above 0.
    setUpdatesEnabled(true);
    for (int opacity = 0; opacity <= 250; opacity += 10) {
        setWindowOpacity(opacity / 255.0);
        m_fadeSteps.append(opacity);
        waitStep();
    }
    setWindowOpacity(1.0);
    m_fadeSteps.append(255);
    m_fadeWork.clear();
}

void frmSplash::AddFadeWork(std::function<void()> piece) {
    if (piece) m_fadeWork.append(std::move(piece));
}

void frmSplash::SetFadeClock(std::function<qint64()> clock) {
    m_clock = clock ? std::move(clock) : steadyMilliseconds;
}

// One step of the fade: the pending events run (the splash paints and answers
// a double click) until the clock has gone on by more than 5 ms; in between
// the thread waits for the step's end, running each event as it comes. Early
// in the step, the work given to the fade runs.
void frmSplash::waitStep() {
    const qint64 start = m_clock();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        while (!m_fadeWork.isEmpty() && m_clock() - start < 3)
            m_fadeWork.takeFirst()();
        const qint64 elapsed = m_clock() - start;
        if (elapsed > 5) return;
        // One wake-up at the step's end rather than one a millisecond.
        QEventLoop pause;
        QTimer::singleShot(int(std::clamp<qint64>(6 - elapsed, 1, 6)), Qt::PreciseTimer, &pause,
                           &QEventLoop::quit);
        pause.exec();
    }
}

void frmSplash::Form_DblClick() {
    m_closedByUser = true;
    close();
}

void frmSplash::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    Form_DblClick();
}
