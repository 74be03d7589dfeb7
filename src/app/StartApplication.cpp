#include "app/StartApplication.h"

#include "controls/AccessibleNames.h"
#include "controls/cImageList.h"
#include "controls/cPopupMenu.h"
#include "controls/cSysTray.h"
#include "core/AppPaths.h"
#include "core/Installer.h"
#include "core/RegistryRoutines.h"
#include "core/Services.h"
#include "core/mdlFunctions.h"
#include "core/mdlModes.h"
#include "dialogs/frmSplash.h"
#include "dialogs/mdlMain.h"
#include "dialogs/mdlSetFormIcon32.h"
#include "discs/DriveRegistry.h"
#include "libraries/FFmpegLibrary.h"
#include "mainwindow/frmMain.h"
#include "options/frmOptions.h"
#include "settings/EncoderSettings.h"
#include "settings/OptionsSettings.h"
#include "workerhost/MediaWorkers.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>
#include <fontconfig/fontconfig.h>
#include <memory>

namespace app {

namespace {

// Gives the splash's fade what the main window needs first and can be made
// ahead, in pieces that each fit in one of the fade's waits (a few
// milliseconds at most): what its first list needs as the window first shows
// (its examining worker, and the busy pointer shown while the list is read),
// then what it draws first: the application's font, plain and bold (the font
// engines and the widths of common letters), and the built-in pictures of its
// menus, toolbars and status bar.
void makeMainWindowPartsWhileFading(frmSplash& splash) {
    // The examiners' parent and its first copy start on a thread of their
    // own (as they would half a second after the window shows): their start,
    // a process made and run, no longer competes with the window's first show.
    splash.AddFadeWork([] { workerhost::media::PrepareInBackground(); });
    // The first use of a pointer shape loads the display's pointer library
    // and theme (milliseconds); shown and taken back on the splash at once,
    // it is kept for the main window's busy pointer.
    splash.AddFadeWork([&splash] {
        splash.setCursor(Qt::WaitCursor);
        splash.unsetCursor();
    });
    splash.AddFadeWork([] {
        QFont font = QApplication::font();
        for (const bool bold : {false, true}) {
            font.setBold(bold);
            QFontMetrics(font).horizontalAdvance(
                QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 .,:()"));
        }
    });
    constexpr qint32 kPicturesAtOnce = 8;
    for (qint32 first = 0; first < cImageList::StandardCount; first += kPicturesAtOnce)
        splash.AddFadeWork([first] { cImageList::MakeStandardPicturesAhead(first, kPicturesAtOnce); });
}

} // namespace

void AskDesktopAhead() {
    // Asked for later, as the splash first shows, they make the start
    // slower. Asked for on threads of their own beside the application's
    // set-up, they cost the start more CPU and save it no time: every change
    // of the process's memory mappings, and a start makes many, has to
    // reach each processor that runs one of its threads.
    FcInit();
    // A session without a bus names none in the environment, and the bus
    // library would then launch one for the display: a copy of this process
    // forked to look for the launcher along the PATH, and a bus left running
    // where one is found. A bus started so is new and empty: nothing on it
    // serves accessibility, the one thing asked of it here. None is started;
    // the environment is given back as it was once the answer is kept.
    const char* const address = "DBUS_SESSION_BUS_ADDRESS";
    if (!qEnvironmentVariableIsEmpty(address)) {
        QDBusConnection::sessionBus();
        return;
    }
    const bool set = qEnvironmentVariableIsSet(address);
    qputenv(address, "disabled:");
    QDBusConnection::sessionBus();
    if (set)
        qputenv(address, QByteArray());
    else
        qunsetenv(address);
}

bool StartApplication(const QString& commandLine) {
    // Qt's painter shares a large fill out among the threads of the global
    // pool, up to one a core: the first show of the main window made a
    // thread a core to fill parts of one small window. The program's
    // windows are small, and one thread beside the GUI thread is enough.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // The splash's icon is read on another thread while the installation is
    // looked at and the splash is made (a start refused leaves it unread).
    dialogs::ReadFormIconAhead(QStringLiteral("AAA"));
    dialogs::SetCommand(commandLine);
    // With no desktop icon theme Qt looks standard pictures up in "hicolor",
    // the fallback theme, which holds application icons only: every lookup
    // failed, after reading its large index, before the style's own picture
    // was taken. The program's own folder is then the only place searched.
    if (QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeSearchPaths({core::InstallFolder() + QLatin1String("/icons")});
    core::InitModes();
    // Every window and picture button is named for assistive technology.
    controls::InstallAccessibleNames();
    // Drive paths such as "E:/" open the drive's folder or mount point.
    core::SetShellDriveResolver(&discs::DriveRegistry::localPath);

    // A damaged settings store is reported and left alone, before anything
    // could write to it.
    if (QString storeMessage; !core::RegistryStoreUsable(&storeMessage)) {
        core::services().msgBox(nullptr, storeMessage, core::vbCritical, core::g_sProductName);
        return false;
    }
    // The installer's part: missing settings keys and assets come from the
    // installation folder's seed. Without a seed the check below fails.
    core::ApplyInstallPlan(core::PlanInstallFromSeed(core::InstallFolder()));

    core::RegistryRoutines reg;
    reg.setHkey(core::HKEY_LOCAL_MACHINE);
    reg.setKeyRoot("SOFTWARE\\" + core::g_sCompany + "\\" + core::g_sProductName);
    reg.setSubkey("General");
    // Without a store there is no key; looking into one would create its file.
    const QFileInfo store(core::RegistryFile());
    if ((!store.exists() && !store.isSymLink()) || !reg.KeyExists()) {
        core::services().msgBox(
            nullptr,
            "This program cannot run, please reinstall the software or connect to the sofrware "
            "aurhor.\r\n\r\nThe main reistry key doesn't existed.",
            core::vbInformation, core::g_sProductName);
        return false;
    }

    // Qt's widgets need no common-controls initialisation.

    dialogs::g_bSplashVisible = true;
    auto splash = std::make_unique<frmSplash>();
    splash->Form_Load();
    splash->setWindowTitle(core::g_sProductName + " " + core::g_sProductVersion);
    splash->show();
    // What the main window draws first is made while the fade waits.
    makeMainWindowPartsWhileFading(*splash);
    splash->FadeIn();

    // The settings dialogs stay loaded and hidden for the whole run once
    // loaded; the main window's exit closes them for real (they delete
    // themselves then).
    // The options are read into the settings variables without building the
    // Options dialog: it is built, hidden, when something first needs it.
    dialogs::SetSplashStatus("Loading options...");
    settings::LoadOptionsSettings();
    frmOptions::LoadOnDemand();
    dialogs::NotifyStartup("loaded", "frmOptions");

    // After the options: they set the output-format switches that decide
    // which format pages the Audio Format dialog offers. The encoder settings
    // are read the same way, and the dialog is built when first opened.
    dialogs::SetSplashStatus("Loading audio properties...");
    settings::LoadEncoderSettings();
    dialogs::NotifyStartup("loaded", "g_frmAudioProp");

    dialogs::SetSplashStatus("Loading GUI...");
    auto* main = new frmMain; // deletes itself when closed
    // Its first list is read in the background: the splash goes and the
    // window shows without waiting for the workers that examine its files.
    main->Form_Load();
    dialogs::NotifyStartup("loaded", "frmMain");

    if (dialogs::g_bSplashVisible) {
        splash->hide();
        splash.reset();
    }

    if (commandLine == QLatin1String("-st")) {
        if (cSysTray::IsAvailable()) {
            // Started at log-in: only the tray icon shows until the user restores the window.
            if (main->m_cMenu) main->m_cMenu->setCaption(main->m_cMenu->IndexForKey("RC Open"), "Show");
            main->setWindowState(Qt::WindowMinimized);
            main->hide();
            main->m_bInTray = true;
        } else {
            // Without a notification area a hidden window could never be reached again.
            main->showMinimized();
        }
    } else {
        main->show();
    }
    // The start switches run once, from the event loop: the window is shown
    // (or in the tray) by then.
    QMetaObject::invokeMethod(main, "RunCommandLineSwitches", Qt::QueuedConnection);
    // The sound module (Qt Multimedia and the sound server's libraries) is
    // loaded when something first plays or records: most starts play
    // nothing, and loading it costs more than a start's own work. FFmpeg's
    // libraries (and the hundred they pull in) are loaded by the parent of
    // the media workers that decode, which starts when something first
    // needs them (a file played or converted, or one whose headers do not
    // say what it holds); this process loads them when it first encodes or
    // resamples.
    QTimer::singleShot(500, [] {
        // A worker to examine the next file, should the pool have none left
        // of those started in the fade. Without FFmpeg no audio file can be
        // played or converted: said once, when the first worker that needs it
        // cannot load it, rather than as every file failing. Whether that was
        // why is then asked here (quickly, when it is missing).
        workerhost::media::PrepareInBackground([](const QString&) {
            if (libraries::ffmpeg::Available()) return;
            const QString reason = libraries::ffmpeg::LoadError();
            QMetaObject::invokeMethod(
                qApp,
                [reason] {
                    core::services().msgBox(
                        nullptr,
                        "The FFmpeg libraries could not be loaded (" + reason +
                            "). Audio files cannot be read, played or converted until they "
                            "are installed.",
                        core::vbCritical, core::AppTitle());
                },
                Qt::QueuedConnection);
        });
    });
    return true;
}

} // namespace app
