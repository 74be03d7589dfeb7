/*
 * Builds the fixed-size About dialog in its constructor, with layout sizes converted from twips.
 * Form_Load then fills in the texts from core identity globals, adds the single "About" tab and
 * lays the picAbout page over the tab control's client area. Every link label routes through
 * OpenLink to core::ShellOpen. ShowAbout ties this together: it constructs the dialog, calls
 * Form_Load and runs it modally, so the texts and the tab exist before the dialog is first shown.
 */
#include "dialogs/frmAbout.h"

#include "controls/ControlColor.h"
#include "controls/LinkLabel.h"
#include "controls/cTabControl.h"
#include "core/Services.h"
#include "core/mdlFunctions.h"
#include "core/mdlModes.h"
#include "dialogs/MainWindowHost.h"
#include "dialogs/WindowChrome.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Converts the design's twip sizes to pixels: 5820 x 5055 twips becomes 388 x 337 pixels.
constexpr int kTwipsPerPixel = 15;

} // namespace

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("frmAbout");
    setWindowTitle("About");
    QFont font("Tahoma");
    font.setPointSize(8);
    setFont(font);
    setFixedSize(5820 / kTwipsPerPixel, 5055 / kTwipsPerPixel);

    picTitle = new QFrame(this);
    picTitle->setObjectName("picTitle");
    picTitle->setGeometry(0, 0, width(), 30);
    lblTitle = new QLabel(picTitle);
    lblTitle->setObjectName("lblTitle");
    lblTitle->setGeometry(8, 0, width() - 16, 30);
    QFont titleFont = font;
    titleFont.setBold(true);
    titleFont.setPointSize(10);
    lblTitle->setFont(titleFont);

    cTabControl1 = new cTabControl(this);
    cTabControl1->setObjectName("cTabControl1");
    // With the 337-pixel height, the tab control is 261 pixels tall, leaving 40 pixels at the
    // bottom for the OK button.
    cTabControl1->setGeometry(6, 36, width() - 12, height() - 36 - 40);

    picAbout = new QWidget(this);
    picAbout->setObjectName("picAbout");
    // Kept hidden until Form_Load has placed it over the tab control's page area.
    picAbout->setVisible(false);
    auto* page = new QVBoxLayout(picAbout);
    lblAppName = new QLabel(picAbout);
    lblAppName->setObjectName("lblAppName");
    QFont nameFont = font;
    nameFont.setBold(true);
    lblAppName->setFont(nameFont);
    lblDesc = new QLabel(picAbout);
    lblDesc->setObjectName("lblDesc");
    lblDesc->setWordWrap(true);
    lblVersionInside = new QLabel("Inside version:", picAbout);
    lblVersionInside->setObjectName("lblVersionInside");
    lblHomePage = new controls::LinkLabel("Home Page", picAbout);
    lblHomePage->setObjectName("lblHomePage");
    lblSite = new controls::LinkLabel("Site", picAbout);
    lblSite->setObjectName("lblSite");
    lblSupport = new controls::LinkLabel("Support", picAbout);
    lblSupport->setObjectName("lblSupport");
    lblProducts = new controls::LinkLabel("More Products...", picAbout);
    lblProducts->setObjectName("lblProducts");
    lblDeveloper = new controls::LinkLabel("Developer? - Click here for this product ActiveX", picAbout);
    lblDeveloper->setObjectName("lblDeveloper");
    lblNostrel = new QLabel("Nostrel - sound software made simple", picAbout);
    lblNostrel->setObjectName("lblNostrel");
    // The label's text is also the address that lblNostrelAddress_Click opens.
    lblNostrelAddress = new controls::LinkLabel(NostrelURL(), picAbout);
    lblNostrelAddress->setObjectName("lblNostrelAddress");
    page->addWidget(lblAppName);
    page->addWidget(lblDesc);
    page->addWidget(lblVersionInside);
    page->addSpacing(8);
    for (QLabel* link :
         {static_cast<QLabel*>(lblHomePage), static_cast<QLabel*>(lblSite), static_cast<QLabel*>(lblSupport),
          static_cast<QLabel*>(lblProducts), static_cast<QLabel*>(lblDeveloper)})
        page->addWidget(link);
    page->addStretch();
    page->addWidget(lblNostrel);
    page->addWidget(lblNostrelAddress);

    cmdOk = new QPushButton("OK", this);
    cmdOk->setObjectName("cmdOk");
    cmdOk->setDefault(true);
    // Pinned to the bottom right corner: x = 388 - 96 = 292, y = 337 - 32 = 305.
    cmdOk->setGeometry(width() - 6 - 90, height() - 32, 90, 26);

    connect(cTabControl1, &cTabControl::TabClick, this, &frmAbout::cTabControl1_TabClick);
    connect(lblHomePage, &controls::LinkLabel::clicked, this, &frmAbout::lblHomePage_Click);
    connect(lblSite, &controls::LinkLabel::clicked, this, &frmAbout::lblSite_Click);
    connect(lblSupport, &controls::LinkLabel::clicked, this, &frmAbout::lblSupport_Click);
    connect(lblProducts, &controls::LinkLabel::clicked, this, &frmAbout::lblProducts_Click);
    connect(lblDeveloper, &controls::LinkLabel::clicked, this, &frmAbout::lblDeveloper_Click);
    connect(lblNostrelAddress, &controls::LinkLabel::clicked, this, &frmAbout::lblNostrelAddress_Click);
    connect(cmdOk, &QPushButton::clicked, this, &frmAbout::cmdOk_Click);
}

QString frmAbout::DeveloperURL() {
    return core::g_sSiteURL + "/developer.html";
}

QString frmAbout::NostrelURL() {
    return QStringLiteral("https://nostrel.example.org");
}

void frmAbout::Form_Load() {
    dialogs::chrome::ApplyTitleStrip(picTitle, {lblTitle});
    const QString nameAndVersion = core::AppTitle();
    lblAppName->setText(nameAndVersion);
    lblTitle->setText(nameAndVersion);
    lblHomePage->setText(nameAndVersion + " - Home Page");
    lblSite->setText(core::g_sSiteURL);
    // Appends to the existing label text, so each call to Form_Load adds the inside version once
    // more.
    lblVersionInside->setText(lblVersionInside->text() + " " + core::g_sInsideVersion);
    lblDesc->setText(core::g_sProductDescription);

    // Without a main window host, the tab control gets no image list.
    if (dialogs::MainWindowHost* host = dialogs::mainWindowHost())
        cTabControl1->setImageList(host->menuImages());
    // The key "About" is what cTabControl1_TabClick compares against to show the page.
    cTabControl1->AddTab("About   ", 18, 1, "About");
    // The page lies over the tab control's page area.
    const QRect client = cTabControl1->ClientRect();
    // 50 / 15 is 3 in integer division, so the page begins 3 pixels left of the client area and is
    // 3 pixels wider.
    picAbout->setGeometry(client.left() - 50 / kTwipsPerPixel, client.top(),
                          client.width() + 50 / kTwipsPerPixel, client.height());
    // Raised so the page sits above the tab control, which was created after it.
    picAbout->raise();
    HideAboutPanels();
    picAbout->setVisible(true);
}

void frmAbout::HideAboutPanels() {
    picAbout->setVisible(false);
}

// The index is ignored; the selected tab's key decides which page shows, and any key other than
// "About" leaves every page hidden.
void frmAbout::cTabControl1_TabClick(int /*index*/) {
    HideAboutPanels();
    if (cTabControl1->TabKey(cTabControl1->SelectedTab()) == QLatin1String("About"))
        picAbout->setVisible(true);
}

void frmAbout::OpenLink(const QString& target) {
    // What the desktop cannot open is told, with its reason.
    core::ShellOpen(this, target);
}

void frmAbout::lblHomePage_Click() {
    OpenLink(core::g_sHomePageURL);
}
void frmAbout::lblSite_Click() {
    OpenLink(core::g_sSiteURL);
}
void frmAbout::lblSupport_Click() {
    OpenLink(core::g_sSupportURL);
}
void frmAbout::lblProducts_Click() {
    OpenLink(core::g_sSiteURL + "/products.html");
}
void frmAbout::lblDeveloper_Click() {
    OpenLink(DeveloperURL());
}
void frmAbout::lblNostrelAddress_Click() {
    // Opens whatever the label currently shows, which the constructor set to NostrelURL().
    OpenLink(lblNostrelAddress->text());
}

void frmAbout::cmdOk_Click() {
    // accept() ends the exec() loop started in ShowAbout.
    accept();
}

namespace dialogs {

// The dialog lives on the stack and is destroyed once exec() returns, after the user closes it.
void ShowAbout(QWidget* owner) {
    frmAbout window(owner);
    window.Form_Load();
    window.exec();
}

} // namespace dialogs
