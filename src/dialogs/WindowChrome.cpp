/*
 * Builds and styles the parts every window shares, and keeps the process-wide pointer to the main
 * window host. Title strips and tab pages are created as children of the widgets passed in, so
 * Qt's parent ownership frees them. The Apply functions only recolour or paint widgets that
 * already exist, so a window builds its parts first and styles them afterwards, typically in its
 * load handler. Colours and picture names come from core::chrome and core globals read at call
 * time, so calling again after a change re-applies the current look.
 */
#include "dialogs/WindowChrome.h"

#include "controls/ControlColor.h"
#include "core/AppPaths.h"
#include "core/PlatformCalls.h"
#include "core/mdlModes.h"
#include "dialogs/MainWindowHost.h"
#include "dialogs/mdlSetFormIcon32.h"

#include <QBrush>
#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPixmap>

namespace dialogs {

namespace {
// Not owned. It stays null until setMainWindowHost is called, and callers such as frmAbout check
// it before use.
MainWindowHost* s_host = nullptr;
}

MainWindowHost* mainWindowHost() {
    return s_host;
}

void setMainWindowHost(MainWindowHost* host) {
    s_host = host;
}

} // namespace dialogs

namespace dialogs::chrome {

QFrame* NewTitleStrip(QWidget* window, QLabel*& label, const QString& text, TitleSize size,
                      const QString& labelName) {
    // Only Large gets the wider margins and the +4 font. MainWindow and Splash use the normal
    // 8-pixel margin.
    const bool large = size == TitleSize::Large;
    auto* strip = new QFrame(window);
    strip->setObjectName(QStringLiteral("picTitle"));
    strip->setAutoFillBackground(true);
    switch (size) {
    case TitleSize::Normal:
        strip->setFixedHeight(30);
        break;
    case TitleSize::Large:
        strip->setMinimumHeight(36);
        break;
    case TitleSize::MainWindow:
        // The design height of 375 twips is converted to pixels, so this strip follows the
        // screen's scale, unlike the fixed pixel heights of the other sizes.
        strip->setFixedHeight(core::TwipsToPixels(375));
        break;
    case TitleSize::Splash:
        strip->setFixedHeight(26);
        break;
    }
    label = new QLabel(text, strip);
    label->setObjectName(labelName);
    QFont font = label->font();
    font.setBold(true);
    if (large) font.setPointSize(font.pointSize() + 4);
    if (size == TitleSize::Splash) font.setPointSize(font.pointSize() + 2);
    label->setFont(font);
    auto* layout = new QHBoxLayout(strip);
    const int margin = large ? 10 : 8;
    layout->setContentsMargins(margin, 0, margin, 0);
    layout->addWidget(label);
    return strip;
}

// All pages share grid cell (0,0), so they lie exactly on top of one another and fill `area`. The
// caller decides which one is visible.
QList<QFrame*> NewTabPages(QWidget* area, std::initializer_list<const char*> names) {
    QList<QFrame*> pages;
    for (const char* name : names) {
        auto* page = new QFrame(area);
        page->setObjectName(QString::fromLatin1(name));
        page->setAutoFillBackground(true);
        pages << page;
    }
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    for (QFrame* page : pages)
        grid->addWidget(page, 0, 0);
    return pages;
}

void ApplyTitleStrip(QWidget* strip, const QList<QWidget*>& texts) {
    controls::ApplyBackColor(strip, core::chrome::AppColour());
    for (QWidget* text : texts)
        controls::ApplyTextColor(text, core::chrome::TextColour());
}

void ApplyView(const QList<QWidget*>& backs, QWidget* titleStrip, std::optional<QList<QWidget*>> pictured) {
    // With no stored View colour, the widgets keep their current background.
    if (const auto colour = core::chrome::ViewBackColour())
        for (QWidget* w : backs)
            controls::ApplyBackColor(w, *colour);
    // Without `pictured`, the back picture goes on the same widgets as the colour. Passing an
    // empty list suppresses the picture entirely.
    if (!core::g_sViewBackPicture.isEmpty())
        for (QWidget* w : pictured ? *pictured : backs)
            ApplyViewPicture(w, core::g_sViewBackPicture);
    if (titleStrip && !core::g_sViewTitlePicture.isEmpty())
        ApplyViewPicture(titleStrip, core::g_sViewTitlePicture);
}

bool ApplyViewPicture(QWidget* widget, const QString& name) {
    if (!widget || name.isEmpty()) return false;
    // The file is looked up at <program folder>/View/<name>, and a missing or unreadable file
    // gives a null pixmap.
    const QPixmap picture(core::ProgramFolder() + QStringLiteral("/View/") + name);
    if (picture.isNull()) return false;
    QPalette palette = widget->palette();
    // A pixmap brush is tiled, so a picture smaller than the widget repeats across it.
    palette.setBrush(QPalette::Window, QBrush(picture));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    return true;
}

void SetIcon(QWidget* window, const QString& iconName) {
    dialogs::SetFormIcon(window, iconName, true);
}

// When the application is exiting, the close is accepted and false tells the caller to go on with
// its own close handling.
bool HideUnlessExiting(QWidget* window, QCloseEvent* event, bool appExiting) {
    if (appExiting) {
        event->accept();
        return false;
    }
    event->ignore();
    window->hide();
    return true;
}

} // namespace dialogs::chrome
