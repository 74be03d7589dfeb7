// Every window of the full build as a new user first sees it: the program
// started on an empty folder and store, a list of two marked WAVs, a CD in
// one drive and a blank disc in another; each tool, the settings dialogs,
// the About window and the two properties windows opened through the main
// window. In each, every control shown lies wholly inside the window with
// room for its text, and every tab of a tab control is on view and shows its
// own page when clicked. With CORVANE_SCREENSHOTS set to a folder, a picture
// of each window is saved there.
#include "DiscImages.h"
#include "ListFixtures.h"
#include "MainWindowWorld.h"
#include "MediaTools.h"
#include "TestEnv.h"

#include "app/StartApplication.h"
#include "controls/DriveComboBox.h"
#include "controls/cGrid.h"
#include "controls/cImageList.h"
#include "controls/cTabControl.h"
#include "controls/cTreeView.h"
#include "core/mdlModes.h"
#include "itemlists/ItemRows.h"
#include "listviews/ItemsTree.h"
#include "listviews/frmDirProperties.h"
#include "mainwindow/ToolsTable.h"
#include "mainwindow/frmMain.h"
#include "options/frmAudioProp.h"
#include "options/frmOptions.h"
#include "settings/SettingsVariables.h"
#include "tags/frmMP3TagsEditor.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The part of a widget its window shows: its rectangle cut by every parent's.
QRect ShownRect(const QWidget* widget, const QWidget* window) {
    QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* p = widget->parentWidget(); p && p != window; p = p->parentWidget())
        shown &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return shown & window->rect();
}

QString Describe(const QWidget* widget) {
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(widget)) text = b->text();
    if (auto* l = qobject_cast<const QLabel*>(widget)) text = l->text();
    return QString("%1 %2 \"%3\"")
        .arg(widget->metaObject()->className(), widget->objectName(), text.left(40));
}

// The controls a user reads or works; frames and containers are left out.
bool IsControl(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) return !label->text().trimmed().isEmpty();
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QTabBar*>(widget);
}

// Needs its full width for its text: plain labels, push buttons, check and option boxes.
bool NeedsTextWidth(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return !label->wordWrap() && label->textFormat() != Qt::RichText && !label->text().contains('<');
    return qobject_cast<const QPushButton*>(widget) || qobject_cast<const QCheckBox*>(widget) ||
           qobject_cast<const QRadioButton*>(widget);
}

QSet<const QWidget*> ShownWidgets(const QWidget* window) {
    QSet<const QWidget*> shown;
    for (const QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisibleTo(window)) shown.insert(w);
    return shown;
}

// What is wrong with the window as shown; empty when nothing is.
QStringList Faults(QWidget* window, const QString& name) {
    QStringList faults;
    QCoreApplication::processEvents();
    if (!window->isVisible()) return {name + ": not shown"};

    const QString shots = qEnvironmentVariable("CORVANE_SCREENSHOTS");
    if (!shots.isEmpty() && QDir().mkpath(shots))
        window->grab().save(QDir(shots).filePath(QString(name).replace(' ', '_') + ".png"), "PNG");

    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || !IsControl(w)) continue;
        const QRect shown = ShownRect(w, window);
        if (shown.size() != w->size())
            faults << QString("%1: %2 is cut to %3x%4 of %5x%6")
                          .arg(name, Describe(w))
                          .arg(shown.width())
                          .arg(shown.height())
                          .arg(w->width())
                          .arg(w->height());
        else if (NeedsTextWidth(w) &&
                 (w->width() < w->minimumSizeHint().width() || w->height() < w->minimumSizeHint().height()))
            faults << QString("%1: %2 is %3x%4, its text needs %5x%6")
                          .arg(name, Describe(w))
                          .arg(w->width())
                          .arg(w->height())
                          .arg(w->minimumSizeHint().width())
                          .arg(w->minimumSizeHint().height());
    }

    // A drive box (its entries are drive names, "D: Virtual drive (/a/long/path)"):
    // closed, it shows the chosen name within its width, shortened in the
    // middle if need be so that the drive letter and the end stay; open, its
    // list shows every name whole.
    static const QRegularExpression driveName(QStringLiteral("^[D-Z]: "));
    for (QComboBox* box : window->findChildren<QComboBox*>()) {
        if (!box->isVisibleTo(window) || box->count() == 0 || !driveName.match(box->itemText(0)).hasMatch())
            continue;
        const QString entry = box->currentText();
        auto* driveBox = qobject_cast<controls::DriveComboBox*>(box);
        const QString drawn = driveBox ? driveBox->DisplayedText() : entry;
        QStyleOptionComboBox option;
        option.initFrom(box);
        const int room = box->style()
                             ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
                             .width();
        if (box->fontMetrics().horizontalAdvance(drawn) > room)
            faults << QString("%1: %2 shows \"%3\" in %4 px").arg(name, Describe(box), drawn).arg(room);
        else if (drawn != entry && !(drawn.startsWith(entry.left(3)) && drawn.endsWith(entry.right(1)) &&
                                     drawn.contains(QChar(0x2026))))
            faults << QString("%1: %2 shows \"%3\" for \"%4\"").arg(name, Describe(box), drawn, entry);
        box->showPopup();
        QCoreApplication::processEvents();
        QAbstractItemView* list = box->view();
        if (list->sizeHintForColumn(0) > list->viewport()->width())
            faults << QString("%1: the open list of %2 is %3 px wide, its names need %4 px")
                          .arg(name, Describe(box))
                          .arg(list->viewport()->width())
                          .arg(list->sizeHintForColumn(0));
        box->hidePopup();
    }

    // A tree shows its captions whole.
    for (QTreeWidget* tree : window->findChildren<QTreeWidget*>()) {
        if (!tree->isVisibleTo(window)) continue;
        tree->expandAll();
        const QAbstractItemView* view = tree; // its size hint counts the indentation
        if (view->sizeHintForColumn(0) > tree->viewport()->width())
            faults << QString("%1: the tree %2 is %3 px wide, its captions need %4 px")
                          .arg(name, tree->objectName())
                          .arg(tree->viewport()->width())
                          .arg(view->sizeHintForColumn(0));
    }

    // An item grid shows each row's type picture, the main window's.
    for (cGrid* grid : window->findChildren<cGrid*>()) {
        const qint32 type = grid->ColumnIndex(itemlists::COL_TYPE);
        if (type < 1 || grid->Rows() < 1 || !grid->isVisibleTo(window)) continue;
        cImageList pictures;
        pictures.LoadGridSet();
        const QImage expected = pictures.IconForNumber(itemlists::ICON_AUDIO).pixmap(16).toImage();
        cImageList* shown = grid->ImageList();
        if (!shown || shown->IconForNumber(grid->Cell(1, type).IconIndex()).pixmap(16).toImage() != expected)
            faults << QString("%1: the Type cell of %2 shows no item picture").arg(name, grid->objectName());
    }

    for (cTabControl* tabs : window->findChildren<cTabControl*>()) {
        if (!tabs->isVisibleTo(window)) continue;
        QTabBar* bar = tabs->TabBar();
        if (bar->height() <= 0 || !bar->isVisibleTo(window)) {
            faults << QString("%1: the tab bar of %2 is %3 px high")
                          .arg(name, tabs->objectName())
                          .arg(bar->height());
            continue;
        }
        QList<QSet<const QWidget*>> pages;
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab(bar->mapTo(window, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
            if (tab.isEmpty() || !window->rect().contains(tab))
                faults << QString("%1: tab \"%2\" lies outside the window").arg(name, bar->tabText(i));
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            QCoreApplication::processEvents();
            if (!shots.isEmpty() && i > 0)
                window->grab().save(
                    QDir(shots).filePath(QString("%1 tab %2.png").arg(name).arg(i + 1).replace(' ', '_')),
                    "PNG");
            if (tabs->SelectedTab() != i + 1)
                faults << QString("%1: a click on tab \"%2\" did not select it").arg(name, bar->tabText(i));
            const QSet<const QWidget*> shown = ShownWidgets(window);
            for (qsizetype other = 0; other < pages.size(); ++other)
                if (pages[other] == shown)
                    faults << QString("%1: tabs \"%2\" and \"%3\" show the same page")
                                  .arg(name, bar->tabText(int(other)), bar->tabText(i));
            pages << shown;
        }
        if (bar->count() > 0) QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    }
    return faults;
}

// Looks at every modal window that shows while `open` runs, then closes it.
QStringList LookAtModal(const QString& name, const std::function<void()>& open) {
    QStringList faults;
    QSet<QWidget*> seen;
    int looked = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window || seen.contains(window)) return;
        seen.insert(window);
        faults << Faults(window, looked++ ? name + " " + window->objectName() : name);
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    });
    poll.start();
    open();
    poll.stop();
    if (!looked) faults << name + ": no window showed";
    return faults;
}

// Looks at the shown window of that class that opened without a modal show, then closes it.
template <class Window> QStringList LookAtWindow(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!qobject_cast<Window*>(w) || !w->isVisible()) continue;
        const QStringList faults = Faults(w, name);
        w->close();
        return faults;
    }
    return {name + ": no window showed"};
}

// The list "Songs" of two marked one-second WAVs; its file, or "" when it
// cannot be written.
QString writeSongsList(testsupport::TestEnv& env) {
    QStringList sources;
    for (const char* name : {"one", "two"}) {
        const QString wav = env.path(QStringLiteral("audio/%1.wav").arg(name));
        if (!testsupport::writeSilentWav(wav, 1.0)) return QString();
        sources << wav;
    }
    const QString list = env.home() + "/Main/Songs.flst";
    return testsupport::writeMarkedList(list, sources) ? list : QString();
}

// The full build's main window in place of the one start-up made, shown.
frmMain* reloadFullMainWindow() {
    frmMain::instance()->close();
    testsupport::processDeletes();
    settings::g_bAppExiting = false;
    frmMain* main = testsupport::loadMainWindow(core::Edition::Full);
    main->show();
    return main;
}

// Selects the tree's node with the key and clicks it; false when there is none.
bool selectNode(frmMain* main, const QString& key) {
    cTreeViewNode node = main->cTreeView1->Nodes().Item(key);
    if (node.isNull()) return false;
    node.setSelected(true);
    main->cTreeView1_NodeClick(node);
    return true;
}

} // namespace

class tst_toolwindows : public QObject {
    Q_OBJECT
private slots:
    void everyWindowShowsEveryControl() {
        testsupport::TestEnv env(false);
        // Drive names as long as a folder deep in a home makes them.
        const QString deep = "discs/one/two/three/four/five/six/seven/eight/nine/";
        const QString cd = env.addVirtualDrive(deep + "cd");
        QVERIFY(!testsupport::writeAudioCueBin(cd, {1, 1}).isEmpty());
        env.addVirtualDrive(deep + "blank");
        QVERIFY(app::StartApplication(QString()));
        env.services().modalHandler = {}; // every window runs for real

        const QString list = writeSongsList(env);
        QVERIFY(!list.isEmpty());
        QVERIFY(testsupport::writeFileBytes(env.home() + "/Main/New Items List 1.flst", QByteArray()));
        // The full build's table.
        frmMain* main = reloadFullMainWindow();
        QVERIFY(selectNode(main, list));
        QCOMPARE(main->cGrid1->Rows(), 2);
        main->cGrid1->setSelectedRow(1);

        QStringList faults;
        faults << Faults(main, "Main window");
        for (const mainwindow::ToolInfo& tool : mainwindow::Tools()) {
            if (!mainwindow::Offered(tool)) continue;
            // The ripper and the duplicator read the CD; the rest take the list.
            if (tool.key == "Audio CD Ripper") {
                QVERIFY(selectNode(main, listviews::g_cAudioCDsNode.Children().Item(1).Key()));
            } else {
                QVERIFY(selectNode(main, list));
                main->cGrid1->setSelectedRow(1);
            }
            if (tool.key == "MP3 Tags Editor") {
                main->RunCommand(tool.key);
                faults << LookAtWindow<frmMP3TagsEditor>(tool.key);
                continue;
            }
            faults << LookAtModal(tool.key, [&] { main->RunCommand(tool.key); });
        }
        QVERIFY(selectNode(main, list));
        for (const char* page : {"General", "Events", "View", "ID3 Tags", "Advanced"})
            faults << LookAtModal(QString("Options ") + page, [&] { main->RunCommand(page); });
        faults << LookAtModal(
            "Audio Format", [&] { options::ShowAudioFormatAtTab(main, settings::g_sTargetFormat.left(3)); });
        faults << LookAtModal("About", [&] { main->RunCommand("About"); });
        main->RunCommand("Items List Properties");
        faults << LookAtWindow<frmDirProperties>("Items List Properties");
        faults << LookAtModal("Item Properties", [&] {
            main->cGrid1->setSelectedRow(1);
            main->cGrid1_DblClick(1, 3);
        });

        testsupport::unloadAll();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // The Audio Format dialog opened from a window's Edit button: left with
    // Exit, the window keeps the format it had (which need not be the Options
    // dialog's); left with OK, it takes the format the dialog ended on.
    void exitInTheAudioFormatKeepsEachWindowsFormat() {
        testsupport::TestEnv env(false);
        QVERIFY(!testsupport::writeAudioCueBin(env.addVirtualDrive("cd"), {1, 1}).isEmpty());
        QVERIFY(app::StartApplication(QString()));
        const QString list = writeSongsList(env);
        QVERIFY(!list.isEmpty());
        frmMain* main = reloadFullMainWindow();
        const QString optionsFormat = frmOptions::instance()->cboTargetFormat->currentText();
        QVERIFY(optionsFormat.startsWith("WAV"));

        // The Audio Format dialog is left with Exit, or with OK at the "WMA" tab.
        bool leaveWithOk = false;
        QStringList seen; // window: format before, after Exit, after OK
        QString inWindow;
        env.services().modalHandler = [&](QDialog* dialog) {
            if (auto* format = qobject_cast<frmAudioProp*>(dialog)) {
                if (leaveWithOk) {
                    format->cTabControl1->SelectTab("WMA");
                    format->cTabControl1_TabClick(format->cTabControl1->TabIndex("WMA"));
                    format->cmdOK->click();
                } else {
                    format->cmdExit->click();
                }
                return dialog->result();
            }
            auto* edit = dialog->findChild<QPushButton*>("cmdEditTargetFormat");
            auto* box = dialog->findChild<QComboBox*>("cboTargetFormat");
            if (edit && box && edit->isVisibleTo(dialog) && box->isEnabled()) {
                const int mp3 = box->findText("MP3", Qt::MatchStartsWith);
                box->setCurrentIndex(mp3);
                QString line = inWindow + ": " + box->currentText().left(3);
                leaveWithOk = false;
                edit->click();
                line += ", Exit " + box->currentText().left(3);
                leaveWithOk = true;
                edit->click();
                line += ", OK " + box->currentText().left(3);
                seen << line;
            }
            dialog->close();
            return int(QDialog::Rejected);
        };
        for (const mainwindow::ToolInfo& tool : mainwindow::Tools()) {
            if (!mainwindow::Offered(tool) || tool.key == "MP3 Tags Editor") continue;
            if (tool.key == "Audio CD Ripper")
                QVERIFY(selectNode(main, listviews::g_cAudioCDsNode.Children().Item(1).Key()));
            else
                QVERIFY(selectNode(main, list));
            main->cGrid1->setSelectedRow(1);
            inWindow = tool.key;
            main->RunCommand(tool.key);
            testsupport::processDeletes();
            // Each window starts again from the Options dialog's format.
            frmOptions::instance()->cboTargetFormat->setCurrentIndex(0);
        }
        QCOMPARE(seen,
                 (QStringList{"Audio Converter: MP3, Exit MP3, OK WMA", "MP3 CD Maker: MP3, Exit MP3, OK WMA",
                              "WMA CD Maker: MP3, Exit MP3, OK WMA", "Audio CD Ripper: MP3, Exit MP3, OK WMA",
                              "Audio Joiner: MP3, Exit MP3, OK WMA", "Audio Splitter: MP3, Exit MP3, OK WMA",
                              "Text To Speech: MP3, Exit MP3, OK WMA"}));

        env.services().modalHandler = {};
        testsupport::unloadAll();
    }
};

QTEST_MAIN(tst_toolwindows)
#include "tst_toolwindows.moc"
