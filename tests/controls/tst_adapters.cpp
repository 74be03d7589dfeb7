/*
 * Qt Test suite that drives the control adapters (popup menu, toolbar and its hosts, status bar,
 * slider, progress bars, tab control, image list, colour numbers and balloon tip) through their
 * public calls and checks the Qt widgets they build. The fixtures in the anonymous namespace build
 * a menu tree, a toolbar and a status bar in the layout the tests count on. Each slot makes its
 * own fixture, so no state carries from one test to the next. Data-driven slots pair a _data
 * function that adds columns and rows with a body that reads them through QFETCH. Item, button,
 * panel, tab and band indexes are one-based, and 0 or an out-of-range index means "none".
 */
#include "controls/ControlColor.h"
#include "controls/cBalloonTip.h"
#include "controls/cImageList.h"
#include "controls/cPopupMenu.h"
#include "controls/cProgressBar.h"
#include "controls/cReBar.h"
#include "controls/cSlider.h"
#include "controls/cStatusBar.h"
#include "controls/cTabControl.h"
#include "controls/cToolbar.h"
#include "controls/cToolbarHost.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// The rows of a test run on plain and on high-density screens: the screen's
// device pixel ratio.
void screenDensities() {
    // The density tests read this column with QFETCH(qreal, ratio), so its type must stay qreal or
    // the fetch fails.
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("2x") << 2.0;
    // A fractional ratio checks rounding: at 1.5 a 16-pixel box becomes qRound(24.0) = 24 device
    // pixels.
    QTest::newRow("1.5x") << 1.5;
}

// A small tree in the shape the main window builds: two heads, separators with a shared key,
// a key carried twice, captions with trailing blanks.
struct MenuFixture {
    // Each field holds the one-based index that AddItem returned, in order of addition, so file is
    // 1 and topics is 10.
    cPopupMenu menu;
    qint32 file = 0, exitFile = 0, mode = 0, onTop = 0, transparent = 0, sep1 = 0, sep2 = 0, exitMode = 0,
           help = 0, topics = 0;
    MenuFixture() {
        // The fourth argument is the parent index (0 for a top-level head), the fifth an image
        // number (-1 for none) and the last the key.
        file = menu.AddItem("File", "", 0, 0, -1, 0, -1, "mnuFileTop");
        // sep1 and sep2 share the key "mnuFile(4)", so a key lookup must return the first, sep1.
        sep1 = menu.AddItem("-", "", 0, file, -1, 0, -1, "mnuFile(4)");
        // "Exit" is also carried twice, by exitFile and exitMode, for the duplicate-key test.
        exitFile = menu.AddItem("Exit", "", 0, file, -1, 0, -1, "Exit");
        mode = menu.AddItem("Mode", "", 0, 0, -1, 0, -1, "Mode");
        // Under mode the order is transparent, onTop, sep2, exitMode, and both Children(mode) and
        // the submenu's action list follow it, so onTop is at action position 1.
        transparent = menu.AddItem("Transparent", "", 0, mode, 11, 0, -1, "Transparent");
        onTop = menu.AddItem("On Top", "", 0, mode, 53, 0, -1, "On Top");
        sep2 = menu.AddItem("-", "", 0, mode, -1, 0, -1, "mnuFile(4)");
        exitMode = menu.AddItem("Exit", "", 0, mode, 78, 0, -1, "Exit");
        help = menu.AddItem("Help", "", 0, 0, -1, 0, -1, "Help");
        // The trailing blanks are kept on purpose; the caption tests expect them back unchanged.
        topics = menu.AddItem("Help Topics     ", "", 0, help, 12, 0, -1, "HelpTopic");
        // Help is hidden before the menu is marked ready, so a menu bar filled from this tree
        // shows only File and Mode.
        menu.setVisible(help, false);
        menu.setMenuReady(true);
    }
};

// The player toolbar as the main window builds it: buttons and separators interleaved.
struct PlayerToolbar {
    // images is declared before bar, so it is destroyed after bar and stays alive as long as bar
    // holds its pointer from SetImageList.
    cImageList images;
    cToolbar bar;
    PlayerToolbar() {
        images.LoadStandardSet();
        bar.setStyle(2);
        bar.SetImageList(&images);
        // The first argument sets the icon side; toolbarKeysOfNonButtonsAreEmpty expects
        // iconSize() to be 26 x 26.
        bar.CreateToolbar(26, false, true, true);
        // Separators take an index too: Play 1, separator 2, Pause 3, separator 4, Stop 5,
        // separator 6, Add 7, for ButtonCount() 7.
        bar.AddButton("Play", 13, 0, 0, QString(), cToolbar::StyleDropDown, "Play");
        bar.AddButton("", -1, 0, 0, QString(), cToolbar::StyleSeparator);
        bar.AddButton("Pause", 16, 0, 0, QString(), cToolbar::StyleCheck, "Pause");
        bar.AddButton("", -1, 0, 0, QString(), cToolbar::StyleSeparator);
        bar.AddButton("Stop", 14, 0, 0, QString(), cToolbar::StyleNormal, "Stop");
        bar.AddButton("", -1, 0, 0, QString(), cToolbar::StyleSeparator);
        // The fifth argument is the caption that ButtonCaption returns, padding included; buttons
        // given none, like Stop, show their icon only.
        bar.AddButton("Add Files(s) to The Items List", 2, 0, 0, "  Add File(s)  ", cToolbar::StyleNormal,
                      "Add");
        // The bar is shown so that its buttons get real geometry for mouse clicks and for
        // mapToGlobal in the drop-down position test.
        bar.resize(400, 40);
        bar.show();
    }
};

struct MainStatusBar {
    // As in PlayerToolbar, images outlives bar because members are destroyed in reverse order of
    // declaration.
    cImageList images;
    cStatusBar bar;
    MainStatusBar() {
        images.LoadStandardSet();
        bar.setImageList(&images);
        // The fourth argument is the icon number (-1 for none), the fifth the panel's minimum
        // width, the third the panel tooltip and the last the key; the panels are indexed 1 to 4
        // in this order.
        bar.AddPanel(0, "", "", 47, 120, false, false, 0, "Main");
        bar.AddPanel(0, "", "", -1, 180, false, false, 0, "Items List Properties");
        bar.AddPanel(0, "3 notes", "Notes", 8, 250, false, false, 0, "Notes");
        bar.AddPanel(0, "Master Volume", "", 79, 64, false, false, 0, "Master Volume");
        // 800 pixels is narrow enough that the long sentences used later cannot fit panels 2 (180
        // wide) or 3 (250 wide).
        bar.resize(800, 24);
        bar.show();
    }
};

} // namespace

// Every private slot is one test, run in declaration order; Q_OBJECT needs moc, which is why
// tst_adapters.moc is included at the end.
class tst_adapters : public QObject {
    Q_OBJECT
private slots:
    // ---- popup menu -------------------------------------------------------------------------

    void menuIndexesAreOneBasedInOrder() {
        // The fixture added ten items, so indexes run from 1 for File to 10 for the help topic.
        MenuFixture f;
        QCOMPARE(f.file, 1);
        QCOMPARE(f.topics, 10);
        QCOMPARE(f.menu.ItemCount(), 10);
        QCOMPARE(f.menu.ItemParent(f.onTop), f.mode);
        QCOMPARE(f.menu.ItemParent(f.mode), 0);
        QCOMPARE(f.menu.Children(f.mode), (QVector<qint32>{f.transparent, f.onTop, f.sep2, f.exitMode}));
        // Children(0) gives the top-level heads in order of addition.
        QCOMPARE(f.menu.Children(0), (QVector<qint32>{f.file, f.mode, f.help}));
    }

    void menuKeyLookup_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expectedKey");
        // A key that exists comes back unchanged from ItemKey(IndexForKey(key)); each row after
        // the first two must miss.
        QTest::newRow("known key") << "On Top"
                                   << "On Top";
        QTest::newRow("head key") << "Mode"
                                  << "Mode";
        QTest::newRow("missing key runs nothing") << "Main"
                                                  << "";
        // Lookup is exact: a change of case or an extra trailing blank counts as a different key.
        QTest::newRow("case differs") << "on top"
                                      << "";
        QTest::newRow("empty key") << ""
                                   << "";
        QTest::newRow("trailing blank differs") << "HelpTopic "
                                                << "";
    }
    void menuKeyLookup() {
        QFETCH(QString, key);
        QFETCH(QString, expectedKey);
        MenuFixture f;
        const qint32 index = f.menu.IndexForKey(key);
        QCOMPARE(f.menu.ItemKey(index), expectedKey);
        // A miss must come back as index 0, not as some other index whose key happens to be empty.
        if (expectedKey.isEmpty()) QCOMPARE(index, 0);
    }

    void menuItemKeyOfNonItemsIsEmpty() {
        MenuFixture f;
        // 11 is one past the ten items, so it checks the upper bound along with 0 and negatives.
        for (qint32 index : {0, -1, 11, 1000})
            QVERIFY(f.menu.ItemKey(index).isEmpty());
        QVERIFY(f.menu.Caption(0).isEmpty());
        QVERIFY(!f.menu.Checked(0));
        // Setters given an index with no item must do nothing rather than fail.
        f.menu.setChecked(0, true); // ignored, no crash
        f.menu.setCaption(99, "x");
    }

    void menuDuplicateKeyFindsFirst() {
        MenuFixture f;
        // Of several items with one key, the first one added wins.
        QCOMPARE(f.menu.IndexForKey("Exit"), f.exitFile);
        QCOMPARE(f.menu.IndexForKey("mnuFile(4)"), f.sep1);
    }

    void menuSeparatorsAndCaptions() {
        MenuFixture f;
        QVERIFY(f.menu.IsSeparator(f.sep1));
        QVERIFY(f.menu.IsSeparator(f.sep2));
        QVERIFY(!f.menu.IsSeparator(f.exitFile));
        // Action(index) returns the QAction behind an item, so the tests can read the widget-side
        // state directly.
        QVERIFY(f.menu.Action(f.sep2)->isSeparator());
        // Trailing blanks are part of the caption.
        QCOMPARE(f.menu.Caption(f.topics), QString("Help Topics     "));
        QCOMPARE(f.menu.Action(f.topics)->text(), QString("Help Topics     "));
        // setCaption must change both the stored caption and the action's text.
        f.menu.setCaption(f.exitMode, "Show");
        QCOMPARE(f.menu.Caption(f.exitMode), QString("Show"));
        QCOMPARE(f.menu.Action(f.exitMode)->text(), QString("Show"));
    }

    void menuCheckMarksFollowTheModel() {
        MenuFixture f;
        QVERIFY(!f.menu.Checked(f.onTop));
        f.menu.setChecked(f.onTop, true);
        QVERIFY(f.menu.Checked(f.onTop));
        QVERIFY(f.menu.Action(f.onTop)->isChecked());
        // A click does not toggle the mark by itself: the command handler decides.
        QSignalSpy click(&f.menu, &cPopupMenu::Click);
        f.menu.Action(f.onTop)->trigger();
        QCOMPARE(click.count(), 1);
        QCOMPARE(click.at(0).at(0).toInt(), f.onTop);
        // After a trigger the mark is still set: it changes only through setChecked.
        QVERIFY(f.menu.Checked(f.onTop));
        QVERIFY(f.menu.Action(f.onTop)->isChecked());
        f.menu.setChecked(f.onTop, false);
        QVERIFY(!f.menu.Action(f.onTop)->isChecked());
    }

    // The menus are made when first asked for: what was set on the items
    // before then is on their actions, and items added later get theirs at once.
    void menuStateSetBeforeItsMenusAreMade() {
        // The number of top-level widgets is taken first, to prove below that none of the setters
        // make a QMenu window.
        const qsizetype windowsBefore = QApplication::topLevelWidgets().size();
        MenuFixture f;
        f.menu.setChecked(f.onTop, true);
        f.menu.setEnabled(f.exitFile, false);
        f.menu.setCaption(f.exitMode, "Show");
        f.menu.setCaption(f.file, "Files");
        // Nothing has been drawn yet, so the count of top-level widgets must not have grown.
        QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);

        // onTop became checkable through setChecked, while transparent, never checked, stays
        // plain.
        QVERIFY(f.menu.Action(f.onTop)->isCheckable());
        QVERIFY(f.menu.Action(f.onTop)->isChecked());
        QVERIFY(!f.menu.Action(f.transparent)->isCheckable());
        QVERIFY(!f.menu.Action(f.exitFile)->isEnabled());
        QVERIFY(f.menu.Action(f.exitMode)->isEnabled());
        QCOMPARE(f.menu.Action(f.exitMode)->text(), QString("Show"));
        QCOMPARE(f.menu.SubMenu(f.file)->title(), QString("Files"));
        // help was hidden in the fixture before any menu existed, and its action must still carry
        // that.
        QVERIFY(!f.menu.Action(f.help)->isVisible());
        QVERIFY(f.menu.Action(f.mode)->isVisible());

        // This item is added after the menus exist, so its action must be made and connected at
        // once.
        const qint32 late = f.menu.AddItem("Late", "", 0, f.mode, -1, 0, -1, "Late");
        // mode had four actions before; the new one is fifth and last.
        QCOMPARE(f.menu.SubMenu(f.mode)->actions().size(), 5);
        QCOMPARE(f.menu.SubMenu(f.mode)->actions().last(), f.menu.Action(late));
        QSignalSpy click(&f.menu, &cPopupMenu::Click);
        f.menu.Action(late)->trigger();
        QCOMPARE(click.count(), 1);
        QCOMPARE(click.at(0).at(0).toInt(), late);
    }

    void menuShowOpensTheLevelHoldingTheItem() {
        MenuFixture f;
        // MenuForItem returns the submenu holding an item, and null for a top-level head or for
        // index 0.
        QCOMPARE(f.menu.MenuForItem(f.transparent), f.menu.SubMenu(f.mode));
        QCOMPARE(f.menu.MenuForItem(f.topics), f.menu.SubMenu(f.help));
        QVERIFY(f.menu.MenuForItem(f.mode) == nullptr);
        QVERIFY(f.menu.MenuForItem(0) == nullptr);
        QMenu* modeMenu = f.menu.SubMenu(f.mode);
        // The separator counts as one of the four actions.
        QCOMPARE(modeMenu->actions().size(), 4);
        QCOMPARE(modeMenu->actions().at(1), f.menu.Action(f.onTop));

        // Starting at -5 shows that ShowPopupMenuEx writes its result.
        qint32 result = -5;
        // The result is 0 because popup() returns before any choice is made; the menu that opens
        // is the one holding transparent.
        f.menu.ShowPopupMenuEx(10, 20, 0, 0, 0, 0, -1, f.transparent, result);
        QCOMPARE(result, 0);
        QCOMPARE(f.menu.LastShownMenu(), modeMenu);
        QVERIFY(modeMenu->isVisible()); // popup() returns at once
        modeMenu->hide();
        // A hidden head still opens as a popup.
        f.menu.ShowPopupMenu(5, 5, f.topics, -1, result);
        QCOMPARE(f.menu.LastShownMenu(), f.menu.SubMenu(f.help));
        f.menu.LastShownMenu()->hide();
    }

    void menuBarShowsVisibleHeads() {
        MenuFixture f;
        QMenuBar bar;
        // FillMenuBar adds one action per top-level head, in order.
        f.menu.FillMenuBar(&bar);
        QStringList shown;
        for (QAction* a : bar.actions())
            if (a->isVisible()) shown << a->text();
        QCOMPARE(shown, (QStringList{"File", "Mode"}));
        f.menu.setVisible(f.help, true);
        // The bar's third action is help, so a visibility change made after filling must reach the
        // bar.
        QVERIFY(bar.actions().at(2)->isVisible());
    }

    void menuIconsFromImageList() {
        MenuFixture f;
        cImageList images;
        images.LoadStandardSet();
        // Setting the image list after the items exist must give icons both to existing actions
        // and to ones added later.
        f.menu.setImageList(&images);
        QVERIFY(!f.menu.Action(f.onTop)->icon().isNull());
        QVERIFY(f.menu.Action(f.exitFile)->icon().isNull()); // -1: none
        const qint32 later = f.menu.AddItem("Notes", "", 0, f.mode, 8, 0, -1, "Notes");
        QVERIFY(!f.menu.Action(later)->icon().isNull());
    }

    // The built-in pictures made ahead (as the start does while the splash
    // fades) are the ones drawn later: each the same, at 16 x 16, as a picture
    // made when first drawn; asking for numbers outside the set is harmless.
    void standardPicturesMadeAheadAreTheOnesDrawn() {
        // The bounds run past both ends of the set on purpose; the test only needs these calls to
        // be harmless.
        cImageList::MakeStandardPicturesAhead(-4, 8);
        cImageList::MakeStandardPicturesAhead(4, cImageList::StandardCount + 10);
        cImageList images;
        images.LoadStandardSet();
        for (qint32 number = 0; number < cImageList::StandardCount; ++number) {
            // A picture from a loaded set is compared with one made on demand for the same number.
            const QImage ahead = images.IconForNumber(number).pixmap(16, 16).toImage();
            const QImage onDemand = cImageList::StandardPictureForTesting(number).pixmap(16, 16).toImage();
            QVERIFY2(!ahead.isNull() && ahead == onDemand, qPrintable(QString::number(number)));
        }
    }

    // ---- toolbar ----------------------------------------------------------------------------

    void toolbarIndexesCountSeparators_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("index");
        // Button indexes count the separators, so Pause is 3 and Stop is 5.
        QTest::newRow("first") << "Play" << 1;
        QTest::newRow("after a separator") << "Pause" << 3;
        QTest::newRow("after two separators") << "Stop" << 5;
        QTest::newRow("last") << "Add" << 7;
        // A key no button carries gives 0, as does the empty key that separators would have.
        QTest::newRow("missing button") << "On Top" << 0;
        QTest::newRow("separators have no key") << "" << 0;
    }
    void toolbarIndexesCountSeparators() {
        QFETCH(QString, key);
        QFETCH(int, index);
        PlayerToolbar t;
        QCOMPARE(t.bar.ButtonCount(), 7);
        QCOMPARE(t.bar.ButtonIndex(key), index);
        // Where there is no index, ButtonChecked by key must be false rather than reading some
        // other button.
        if (index)
            QCOMPARE(t.bar.ButtonKey(index), key);
        else
            QVERIFY(!t.bar.ButtonChecked(key));
    }

    void toolbarKeysOfNonButtonsAreEmpty() {
        PlayerToolbar t;
        // 0, 8 and -1 are out of range, and 2 is a separator, so all four must give an empty key.
        for (qint32 index : {0, 2, 8, -1})
            QVERIFY(t.bar.ButtonKey(index).isEmpty());
        QVERIFY(t.bar.ButtonWidget(2) == nullptr); // separator
        t.bar.setButtonChecked(0, true);           // ignored
        t.bar.setButtonEnabled("nothing", false);  // ignored
        QCOMPARE(t.bar.ButtonCaption(7), QString("  Add File(s)  "));
        QCOMPARE(t.bar.ButtonWidget(7)->text(), QString("  Add File(s)  "));
        // Stop was given no caption, so it shows its icon only, and that icon must be set.
        QCOMPARE(t.bar.ButtonWidget(5)->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QVERIFY(!t.bar.ButtonWidget(5)->icon().isNull());
        // The 26 comes from the first argument to CreateToolbar.
        QCOMPARE(t.bar.iconSize(), QSize(26, 26));
    }

    void toolbarCheckButtonStaysDown() {
        PlayerToolbar t;
        QSignalSpy click(&t.bar, &cToolbar::ButtonClick);
        QToolButton* pause = t.bar.ButtonWidget(3);
        // Clicking the check-style button toggles it on and emits ButtonClick with index 3.
        pause->click();
        QCOMPARE(click.count(), 1);
        QCOMPARE(click.at(0).at(0).toInt(), 3);
        QVERIFY(t.bar.ButtonChecked("Pause"));
        QVERIFY(t.bar.ButtonChecked(3));
        t.bar.setButtonChecked("Pause", false);
        QVERIFY(!t.bar.ButtonChecked(3));
        // setButtonChecked changes the state without emitting ButtonClick.
        QCOMPARE(click.count(), 1); // setting from code raises nothing
        // A normal button has no down state.
        t.bar.ButtonWidget(5)->click();
        QVERIFY(!t.bar.ButtonChecked("Stop"));
        t.bar.setButtonChecked("Stop", true);
        // A normal button cannot be put in a down state, not even from code.
        QVERIFY(!t.bar.ButtonChecked("Stop"));
    }

    void toolbarDropDownFaceAndArrow() {
        PlayerToolbar t;
        QSignalSpy click(&t.bar, &cToolbar::ButtonClick);
        QSignalSpy drop(&t.bar, &cToolbar::ButtonDropDown);
        QToolButton* play = t.bar.ButtonWidget(1);
        // The style option is built like the button's own so the current style reports where the
        // arrow part lies, and the click below hits it under any style.
        QStyleOptionToolButton opt;
        opt.initFrom(play);
        opt.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
        opt.features = QStyleOptionToolButton::MenuButtonPopup;
        const QRect arrow =
            play->style()->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButtonMenu, play);
        QVERIFY(arrow.isValid());
        // A click on the arrow emits only ButtonDropDown, carrying index 1, and no ButtonClick.
        QTest::mouseClick(play, Qt::LeftButton, {}, arrow.center());
        QCOMPARE(drop.count(), 1);
        QCOMPARE(drop.at(0).at(0).toInt(), 1);
        QCOMPARE(click.count(), 0);
        // x = 3 lands on the face, left of the arrow, so only ButtonClick fires.
        QTest::mouseClick(play, Qt::LeftButton, {}, QPoint(3, play->height() / 2));
        QCOMPARE(click.count(), 1);
        QCOMPARE(click.at(0).at(0).toInt(), 1);
        QCOMPARE(drop.count(), 1);
    }

    void toolbarDropDownPositionIsUnderTheButton() {
        PlayerToolbar t;
        qint32 x = -1, y = -1;
        // GetDropDownPosition writes the global position of the button's bottom-left corner.
        t.bar.GetDropDownPosition(5, x, y);
        QToolButton* stop = t.bar.ButtonWidget(5);
        QCOMPARE(QPoint(x, y), stop->mapToGlobal(QPoint(0, stop->height())));
        qint32 x2 = 7, y2 = 8;
        // Index 9 is beyond the seven buttons, so the outputs keep their values 7 and 8.
        t.bar.GetDropDownPosition(9, x2, y2); // unknown: untouched
        QCOMPARE(QPoint(x2, y2), QPoint(7, 8));
    }

    void toolbarEnabledState() {
        PlayerToolbar t;
        QVERIFY(t.bar.ButtonEnabled("Play"));
        t.bar.setButtonEnabled("Play", false);
        QVERIFY(!t.bar.ButtonEnabled("Play"));
        // Index 0 is no button and must read as not enabled.
        QVERIFY(!t.bar.ButtonEnabled(0));
    }

    void toolbarHostAndRebarTakeTheirChildren() {
        QWidget window;
        cToolbarHost host(&window);
        auto* bar = new cToolbar(&window);
        bar->AddButton("New Items List", 48, 0, 0, QString(), 0, "New Items List");
        // The file does not exist, so the host must be left with no background picture.
        host.setBackgroundPicture(QDir::temp().filePath("no-such-picture-corvane.bmp"));
        QVERIFY(!host.HasBackgroundPicture());
        host.AttachToolbar(bar);
        QCOMPARE(host.Toolbar(), bar);
        // AttachToolbar moves the toolbar into the host as its parent.
        QCOMPARE(bar->parentWidget(), &host);
        // Colour numbers are BBGGRR, so 0x00FF0000 is pure blue, as in colourNumbers.
        host.setBackColor(0x00FF0000);
        QCOMPARE(host.palette().color(QPalette::Window), QColor(0, 0, 255));

        QWidget picList(&window);
        cReBar rebar;
        rebar.setSetting1(1);
        // CreateRebar puts the rebar inside picList, checked below through parentWidget().
        rebar.CreateRebar(&picList);
        cToolbar* list = new cToolbar(&window);
        // The band is added by the toolbar's hWnd and gets one-based index 1; BandChild must then
        // give back the same toolbar.
        QCOMPARE(rebar.AddBandByHwnd(list->hWnd(), "", false, false, "Toolbar1"), 1);
        rebar.ApplyBand(0);
        QCOMPARE(rebar.parentWidget(), &picList);
        QCOMPARE(rebar.BandKey(1), QString("Toolbar1"));
        QCOMPARE(rebar.BandChild(1), list);
        // There is only one band, so index 2 has no key.
        QVERIFY(rebar.BandKey(2).isEmpty());
    }

    // ---- status bar -------------------------------------------------------------------------

    void statusPanelKeys_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        // Panel indexes follow the order of addition, 1 for Main to 4 for Master Volume; 0, 5 and
        // -1 name none.
        QTest::newRow("first") << 1 << "Main";
        QTest::newRow("last") << 4 << "Master Volume";
        QTest::newRow("zero") << 0 << "";
        QTest::newRow("past the end") << 5 << "";
        QTest::newRow("negative") << -1 << "";
    }
    void statusPanelKeys() {
        QFETCH(int, index);
        QFETCH(QString, key);
        MainStatusBar s;
        QCOMPARE(s.bar.PanelKey(index), key);
        // For each real panel, the key leads back to the same index.
        if (!key.isEmpty()) QCOMPARE(s.bar.PanelIndex(key), index);
    }

    void statusPanelTextAndIconByKey() {
        MainStatusBar s;
        QCOMPARE(s.bar.PanelText("Notes"), QString("3 notes"));
        QCOMPARE(s.bar.PanelToolTip("Notes"), QString("Notes"));
        s.bar.setPanelText("Main", "Ready.");
        QCOMPARE(s.bar.PanelText("Main"), QString("Ready."));
        s.bar.setPanelIcon("Main", 38);
        QCOMPARE(s.bar.PanelIcon("Main"), 38);
        // Key lookups are exact: "main" matches no panel, so the setter does nothing and the
        // getter returns an empty text.
        s.bar.setPanelText("main", "x"); // keys are exact
        QVERIFY(s.bar.PanelText("main").isEmpty());
        QCOMPARE(s.bar.PanelText("Main"), QString("Ready."));
        // An unknown key gives icon number -1.
        QCOMPARE(s.bar.PanelIcon("nothing"), -1);
        QVERIFY(s.bar.PanelWidget(1)->minimumWidth() >= 120);
        // The text is shown as typed, never as markup.
        s.bar.setPanelText("Main", "<b>x</b>");
        // The last QLabel child of the panel widget is taken to be its text label; plain text
        // format shows markup as typed.
        QCOMPARE(s.bar.PanelWidget(1)->findChildren<QLabel*>().last()->textFormat(), Qt::PlainText);
    }

    // A text longer than its panel can hold is never cut off unmarked: what
    // is drawn fits the panel and ends in "…", with the whole text as the
    // tooltip; where the bar has the room, the panel takes its whole text and
    // the panel's own tooltip is back. What is asked for is the whole text.
    void statusPanelTextLongerThanThePanel() {
        MainStatusBar s;
        // At 800 pixels this sentence is too long for both panel 2 (180) and panel 3 (250).
        const QString sentence =
            "3 Items, 12.5 MB, 00:10:00 (6 items not shown: 2 missing or unreadable, 1 with "
            "no audio this program can use, 3 beyond the examination's limits)";
        s.bar.setPanelText("Items List Properties", sentence);
        s.bar.setPanelText("Notes", sentence);
        // The panel's text label is again taken as the last QLabel child of its widget.
        const auto label = [&s](int index) {
            return s.bar.PanelWidget(index)->findChildren<QLabel*>().last();
        };
        // What the panel draws fits it: the whole text, or its beginning and "…".
        const auto drawnInside = [&](int index) {
            QLabel* l = label(index);
            // Fitting means the drawn advance is within the label's contents width, and the text
            // is either the whole sentence or a prefix of it followed by U+2026; chopped(1) drops
            // that one character before the prefix test.
            return l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width() &&
                   (l->text() == sentence ||
                    (l->text().endsWith(QChar(0x2026)) && sentence.startsWith(l->text().chopped(1))));
        };
        for (int index : {2, 3}) {
            // QTRY_VERIFY2 processes events until the check passes or times out, since the label
            // text is only settled once layout has given the panel its width.
            QTRY_VERIFY2(drawnInside(index), qPrintable(label(index)->text()));
            QVERIFY2(label(index)->text() != sentence, qPrintable(label(index)->text()));
            // While the text is cut, the label's tooltip is the whole text, and PanelText still
            // returns the whole text.
            QCOMPARE(label(index)->toolTip(), sentence);
            QCOMPARE(s.bar.PanelText(s.bar.PanelKey(index)), sentence);
        }
        // The panel's own tooltip, set to "Notes" when the panel was added, is kept while the
        // label shows the long text.
        QCOMPARE(s.bar.PanelToolTip("Notes"), QString("Notes"));

        // At 2400 pixels both panels have room for the whole sentence.
        s.bar.resize(2400, 24);
        for (int index : {2, 3}) {
            QTRY_COMPARE(label(index)->text(), sentence);
            QVERIFY(drawnInside(index));
            // With the whole text shown, the label's own tooltip is cleared.
            QCOMPARE(label(index)->toolTip(), QString());
        }

        // A shorter text in the narrow bar is shown whole again.
        s.bar.resize(800, 24);
        // This shorter text fits panel 2's 180 pixels even at 800 wide.
        s.bar.setPanelText("Items List Properties", "3 Items, 12.5 MB, 00:10:00");
        QTRY_COMPARE(label(2)->text(), QString("3 Items, 12.5 MB, 00:10:00"));
        QCOMPARE(label(2)->toolTip(), QString());
    }

    // A text given with a shorter form shows that form, uncut where it fits,
    // while the whole text does not fit (the whole text its tooltip), and is
    // cut only where the short form does not fit either; a text set without
    // one has none.
    void statusPanelShowsTheShortFormWhenNarrow() {
        MainStatusBar s;
        const QString sentence =
            "3 Items, 12.5 MB, 00:10:00 (6 items not shown: 2 missing or unreadable, 1 with "
            "no audio this program can use, 3 beyond the examination's limits)";
        const QString brief = "3 Items (6 not shown)";
        // The third argument is the short form, to be shown while the whole text does not fit.
        s.bar.setPanelText("Items List Properties", sentence, brief);
        QLabel* label = s.bar.PanelWidget(2)->findChildren<QLabel*>().last();
        const auto fits = [&] {
            return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
        };
        // At 800 wide the sentence does not fit, so the short form is shown, uncut, with the
        // sentence as the tooltip.
        QTRY_COMPARE(label->text(), brief);
        QVERIFY(fits());
        QCOMPARE(label->toolTip(), sentence);
        QCOMPARE(s.bar.PanelText("Items List Properties"), sentence);

        s.bar.resize(2400, 24);
        // With room for the whole sentence, the short form gives way and the tooltip is cleared.
        QTRY_COMPARE(label->text(), sentence);
        QCOMPARE(label->toolTip(), QString());

        // Narrower than the short form: it is cut, marked "…".
        const QString longBrief =
            "3 Items, 12.5 MB, 00:10:00 (6 not shown: 2 missing or unreadable, 1 no audio, 3 "
            "over the limits, and then some more words than a panel holds)";
        // This short form is itself too long for the panel at 800 wide, so it is the one that gets
        // cut.
        s.bar.setPanelText("Items List Properties", sentence, longBrief);
        s.bar.resize(800, 24);
        QTRY_VERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
        QVERIFY(longBrief.startsWith(label->text().chopped(1)));
        QVERIFY(fits());
        QCOMPARE(label->toolTip(), sentence);

        // Setting the text with no short form drops the earlier one, so the sentence itself is
        // cut.
        s.bar.setPanelText("Items List Properties", sentence);
        QTRY_VERIFY2(sentence.startsWith(label->text().chopped(1)), qPrintable(label->text()));
        QCOMPARE(label->toolTip(), sentence);
    }

    void statusPanelClickGivesIndex() {
        MainStatusBar s;
        QSignalSpy click(&s.bar, &cStatusBar::PanelClick);
        // A click on panel 3's widget emits PanelClick with index 3, which PanelKey turns back
        // into "Notes".
        QTest::mouseClick(s.bar.PanelWidget(3), Qt::LeftButton);
        QCOMPARE(click.count(), 1);
        QCOMPARE(click.at(0).at(0).toInt(), 3);
        QCOMPARE(s.bar.PanelKey(click.at(0).at(0).toInt()), QString("Notes"));
    }

    // ---- slider, progress bars -------------------------------------------------------------

    void sliderMaxAtLeastOne_data() {
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("expected");
        // setMax keeps the maximum at least 1, so zero and negative lengths both become 1, and a
        // value of 1 is then always in range.
        QTest::newRow("zero-length file") << 0 << 1;
        QTest::newRow("negative") << -5 << 1;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("five minutes") << 300 << 300;
    }
    void sliderMaxAtLeastOne() {
        QFETCH(int, max);
        QFETCH(int, expected);
        cSlider slider;
        slider.setMax(max);
        QCOMPARE(slider.Max(), expected);
        slider.setValue(1);
        QCOMPARE(slider.Value(), 1);
    }

    void sliderReportsDragStartAndEnd() {
        cSlider slider;
        slider.setMax(100);
        slider.setValue(40);
        QSignalSpy start(&slider, &cSlider::ScrollStart);
        QSignalSpy end(&slider, &cSlider::ScrollEnd);
        // setSliderDown(true) acts like a press and must emit ScrollStart once; releasing emits
        // ScrollEnd with the current value, 40.
        slider.setSliderDown(true);
        QCOMPARE(start.count(), 1);
        QCOMPARE(end.count(), 0);
        slider.setSliderDown(false);
        QCOMPARE(end.count(), 1);
        QCOMPARE(end.at(0).at(0).toInt(), 40);
    }

    void progressKeepsWhatWasSet_data() {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("shown");
        QTest::newRow("inside") << 0 << 100 << 40 << 40;
        // Value() and Max() return what was set, while the widget's own value() is clamped into
        // range: 400000 shows as 360000, and 5 below a minimum of 10 shows as 10.
        QTest::newRow("above max (disc overfilled)") << 0 << 360000 << 400000 << 360000;
        QTest::newRow("below min") << 10 << 20 << 5 << 10;
        // A real 0..0 range would show the QProgressBar busy animation, so the adapter must keep
        // the widget's maximum above its minimum.
        QTest::newRow("max zero stays still") << 0 << 0 << 0 << 0;
        QTest::newRow("max zero, value above") << 0 << 0 << 3 << 0;
    }
    void progressKeepsWhatWasSet() {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, value);
        QFETCH(int, shown);
        cProgressBar bar;
        bar.setMin(min);
        bar.setMax(max);
        bar.setValue(value);
        QCOMPARE(bar.Value(), value);
        QCOMPARE(bar.Max(), max);
        QCOMPARE(bar.value(), shown);
        QVERIFY(bar.maximum() > bar.minimum()); // never the busy animation

        // Glimmet gets the same max and value and must also keep the value as set and avoid a 0..0
        // range.
        Glimmet glimmet;
        glimmet.setMax(max);
        glimmet.setValue(value);
        QCOMPARE(glimmet.Value(), value);
        QVERIFY(glimmet.maximum() > glimmet.minimum());
    }

    void progressBarColour() {
        Glimmet bar;
        bar.setBarColor(0x000080FF); // orange as BBGGRR
        // The BBGGRR number 0x000080FF comes out as red 0xFF, green 0x80, blue 0x00, and BarColor
        // returns the number unchanged.
        QCOMPARE(bar.palette().color(QPalette::Highlight), QColor(0xFF, 0x80, 0x00));
        QCOMPARE(bar.BarColor(), qint64(0x000080FF));
    }

    // ---- tab control ------------------------------------------------------------------------

    void tabsRoundTripAndSelection() {
        cImageList images;
        images.LoadStandardSet();
        QWidget window;
        cTabControl tabs(&window);
        tabs.setGeometry(10, 20, 400, 300);
        tabs.setImageList(&images);
        // AddTab returns one-based indexes in order; the second argument is the icon number, so
        // Destination (-1) has no icon.
        QCOMPARE(tabs.AddTab("General", 9, 1, "General"), 1);
        QCOMPARE(tabs.AddTab("Destination", -1, 1, "Destination"), 2);
        QCOMPARE(tabs.AddTab("Events", 10, 1, "Events"), 3);
        // The first tab added becomes the selected one.
        QCOMPARE(tabs.SelectedTab(), 1);
        QVERIFY(!tabs.TabBar()->tabIcon(0).isNull());
        QVERIFY(tabs.TabBar()->tabIcon(1).isNull());
        for (const QString& key : QStringList{"General", "Destination", "Events"})
            QCOMPARE(tabs.TabKey(tabs.TabIndex(key)), key);
        // Tab keys are exact: "events" matches nothing and gives 0.
        QCOMPARE(tabs.TabIndex("events"), 0);
        QVERIFY(tabs.TabKey(0).isEmpty());
        QVERIFY(tabs.TabKey(4).isEmpty());

        QSignalSpy click(&tabs, &cTabControl::TabClick);
        tabs.SelectTab("Events");
        QCOMPARE(tabs.SelectedTab(), 3);
        QCOMPARE(tabs.TabKey(tabs.SelectedTab()), QString("Events"));
        // Selecting from code emits no TabClick, and an unknown key leaves the selection where it
        // was.
        QCOMPARE(click.count(), 0); // from code: no event
        tabs.SelectTab("missing");
        QCOMPARE(tabs.SelectedTab(), 3);

        window.show();
        // Waiting for exposure lets the tab bar lay out its tabs, so tabRect(1) is a real place to
        // click.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // QTabBar counts from zero, so tabRect(1) is the second tab, which TabClick and
        // SelectedTab report as 2.
        QTest::mouseClick(tabs.TabBar(), Qt::LeftButton, {}, tabs.TabBar()->tabRect(1).center());
        QCOMPARE(click.count(), 1);
        QCOMPARE(click.at(0).at(0).toInt(), 2);
        QCOMPARE(tabs.SelectedTab(), 2);

        // The page area lies inside the control, below the tabs, in the parent's coordinates.
        const QRect client(tabs.ClientLeft(), tabs.ClientTop(), tabs.ClientWidth(), tabs.ClientHeight());
        QVERIFY(tabs.geometry().contains(client));
        QVERIFY(client.top() >= tabs.y() + tabs.TabBar()->height());
        // The control is 300 tall, so after the tab bar more than 200 pixels should remain for the
        // page.
        QVERIFY(client.height() > 200);
    }

    // ---- image list, colours, balloon ------------------------------------------------------

    void imageListNumbering() {
        cImageList images;
        // An empty list has no pictures at any index.
        QVERIFY(images.ItemPicture(1).isNull());
        images.LoadStandardSet();
        QCOMPARE(images.Count(), cImageList::StandardCount);
        // Pictures are numbered from 1, so 0 and Count() + 1 are both empty, and icon number -1
        // has none.
        QVERIFY(images.ItemPicture(0).isNull());
        QVERIFY(images.ItemPicture(images.Count() + 1).isNull());
        QVERIFY(images.IconForNumber(-1).isNull());
        // Icon number n is picture n + 1.
        for (qint32 n : {0, 1, 3, 4, 17, 25, 42, 43, 71, 83})
            QCOMPARE(images.IconForNumber(n).cacheKey(), images.ItemPicture(n + 1).cacheKey());
        for (qint32 i = 1; i <= images.Count(); ++i)
            QVERIFY(!images.ItemPicture(i).isNull());
    }

    // The built-in pictures are made when first drawn; they must come out at
    // the size asked for, on plain and on high-density screens, drawn and
    // style-made ones alike (the grid's pictures too).
    void imageListPicturesAtEveryDensity_data() { screenDensities(); }
    void imageListPicturesAtEveryDensity() {
        QFETCH(qreal, ratio);
        cImageList standard;
        standard.LoadStandardSet();
        cImageList grid;
        grid.LoadGridSet();
        // most is the largest side the screen needs: 16 at 1x, 32 at 2x and 24 at 1.5x.
        const int most = qRound(16 * ratio);
        for (cImageList* images : {&standard, &grid}) {
            for (qint32 n : {0, 1, 2, 3, 4, 17, 47, 79}) {
                const QPixmap pixmap = images->IconForNumber(n).pixmap(QSize(16, 16), ratio);
                // deviceIndependentSize divides the pixel size by the pixmap's own ratio, giving
                // the size on screen.
                const QSize shown = pixmap.deviceIndependentSize().toSize();
                const QString what = QStringLiteral("%1: %2x%3 pixels at %4")
                                         .arg(n)
                                         .arg(pixmap.width())
                                         .arg(pixmap.height())
                                         .arg(pixmap.devicePixelRatio());
                // Shown in the box asked for, filling it one way (pictures
                // keep their shape), and never made finer than the screen needs.
                QVERIFY2(!pixmap.isNull(), qPrintable(what));
                QVERIFY2(shown.width() <= 16 && shown.height() <= 16 &&
                             qMax(shown.width(), shown.height()) == 16,
                         qPrintable(what));
                QVERIFY2(pixmap.width() <= most && pixmap.height() <= most, qPrintable(what));
            }
        }
    }

    // A style picture first asked for at its smallest size or below is made
    // from that size alone; at a larger one, from the whole picture. Either
    // way it must come out as the style's own picture would, pixel for pixel,
    // at every size and density, measured, taken or drawn. (Each picture is
    // new and the style's too: the style's pictures draw a size a little
    // differently once they hold it scaled.)
    void imageListStylePicturesMatchTheStyle_data() { screenDensities(); }
    void imageListStylePicturesMatchTheStyle() {
        QFETCH(qreal, ratio);
        const struct {
            qint32 number;
            QStyle::StandardPixmap sp;
        } pictures[] = {
            {0, QStyle::SP_ArrowUp},
            {1, QStyle::SP_ArrowDown},
            {3, QStyle::SP_TrashIcon},
            {4, QStyle::SP_DirIcon},
            {5, QStyle::SP_DialogSaveButton},
            {8, QStyle::SP_FileDialogDetailedView},
            {12, QStyle::SP_DialogHelpButton},
            {13, QStyle::SP_MediaPlay},
            {14, QStyle::SP_MediaStop},
            {16, QStyle::SP_MediaPause},
            {17, QStyle::SP_ComputerIcon},
            {22, QStyle::SP_MessageBoxInformation},
            {25, QStyle::SP_DriveCDIcon},
            {27, QStyle::SP_DialogCloseButton},
            {32, QStyle::SP_FileDialogContentsView},
            {39, QStyle::SP_FileIcon},
            {42, QStyle::SP_DirClosedIcon},
            {43, QStyle::SP_DirOpenIcon},
            {48, QStyle::SP_FileDialogNewFolder},
            {50, QStyle::SP_DialogDiscardButton},
            {51, QStyle::SP_FileDialogInfoView},
            {71, QStyle::SP_DriveDVDIcon},
            {74, QStyle::SP_DialogApplyButton},
            {76, QStyle::SP_TitleBarMinButton},
            {79, QStyle::SP_MediaVolume},
            {80, QStyle::SP_MediaSkipBackward},
            {81, QStyle::SP_MediaSkipForward},
        };
        for (const auto& picture : pictures) {
            // The sizes run from below the 16-pixel size to well above it, so both ways of making
            // a style picture are covered.
            for (int side : {8, 11, 15, 16, 20, 24, 32, 48}) {
                const QString what = QStringLiteral("picture %1 at %2 px").arg(picture.number).arg(side);
                const QSize box(side, side);
                {
                    // Both icons are made fresh inside this block, for the reason given in the
                    // comment above the test.
                    const QIcon ours = cImageList::StandardPictureForTesting(picture.number);
                    const QIcon style = QApplication::style()->standardIcon(picture.sp);
                    // Three ways of reading are compared: actualSize for the measured size, pixmap
                    // for the taken picture, and, below, paint for the drawn one.
                    QVERIFY2(ours.actualSize(box) == style.actualSize(box), qPrintable(what));
                    const QPixmap mine = ours.pixmap(box, ratio);
                    const QPixmap theirs = style.pixmap(box, ratio);
                    QVERIFY2(mine.size() == theirs.size(), qPrintable(what));
                    // Both images are converted to one format, so a difference in storage format
                    // alone cannot fail the comparison.
                    QVERIFY2(mine.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
                                 theirs.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                             qPrintable(what));
                }
                // Drawn into a box, as views and buttons draw it.
                QImage drawn[2];
                const QIcon icons[2] = {cImageList::StandardPictureForTesting(picture.number),
                                        QApplication::style()->standardIcon(picture.sp)};
                for (int i = 0; i < 2; ++i) {
                    // The image is sized in device pixels (at 1.5 a 16 box becomes 24 x 24) and
                    // given the same ratio, so paint draws into the logical box.
                    drawn[i] = QImage(box * ratio, QImage::Format_ARGB32_Premultiplied);
                    drawn[i].setDevicePixelRatio(ratio);
                    drawn[i].fill(Qt::transparent);
                    QPainter p(&drawn[i]);
                    icons[i].paint(&p, QRect(QPoint(0, 0), box));
                }
                QVERIFY2(drawn[0] == drawn[1], qPrintable(what));
            }
        }
    }

    void imageListFromFolder() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        cImageList images;
        // An empty folder loads nothing and must report failure.
        QVERIFY(!images.LoadFromFolder(dir.path())); // nothing there
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        // The names are written out of order to show that loading sorts them by file name.
        const char* names[] = {"b.png", "a.png", "c.png"};
        for (int i = 0; i < 3; ++i) {
            QPixmap p(8, 8);
            p.fill(colours[i]);
            QVERIFY(p.save(dir.filePath(names[i])));
        }
        // d.png holds no picture data; loading skips it, which leaves three pictures.
        QFile bad(dir.filePath("d.png"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        bad.close();
        QVERIFY(images.LoadFromFolder(dir.path()));
        QCOMPARE(images.Count(), 3);
        // File-name order: a (green), b (red), c (blue).
        QCOMPARE(images.ItemPicture(1).pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::green));
        // The pixel at (4, 4) is inside each 8 x 8 picture, so its colour names the file.
        QCOMPARE(images.ItemPicture(2).pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::red));
    }

    void colourNumbers_data() {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QColor>("colour");
        // The low byte is red and the third byte blue, so 0x000000FF is red and 0x00FF0000 blue.
        QTest::newRow("red") << qint64(0x000000FF) << QColor(255, 0, 0);
        QTest::newRow("blue") << qint64(0x00FF0000) << QColor(0, 0, 255);
        QTest::newRow("mixed") << qint64(0x00336699) << QColor(0x99, 0x66, 0x33);
        // Numbers with the high bit set name palette roles of the application, and the same number
        // read as a signed 32-bit value must give the same colour.
        QTest::newRow("button face") << qint64(0x8000000F) << QApplication::palette().color(QPalette::Button);
        QTest::newRow("button face read signed")
            << qint64(qint32(0x8000000F)) << QApplication::palette().color(QPalette::Button);
        QTest::newRow("window background")
            << qint64(0x80000005) << QApplication::palette().color(QPalette::Base);
    }
    void colourNumbers() {
        QFETCH(qint64, number);
        QFETCH(QColor, colour);
        QCOMPARE(controls::ColorFromLong(number), colour);
    }

    void balloonOutlivesItsObjectAndDoesNotBlock() {
        QWidget window;
        window.resize(200, 100);
        window.show();
        // A QPointer becomes null when its widget is destroyed, so it can follow the balloon after
        // the cBalloonTip object is gone.
        QPointer<QWidget> shown;
        {
            cBalloonTip tip;
            // Before Create there is nothing to show at, so Show returns null.
            QVERIFY(tip.Show() == nullptr); // no target yet
            tip.setIcon(1);
            tip.setText("Illegal name.\r\n\r\nThe chars:   /\\:?*<>\"|   are not legal.");
            tip.Create(&window);
            // tip goes out of scope right after this, yet the balloon it showed must stay up,
            // parented to window.
            shown = tip.Show();
        }
        QVERIFY(shown);
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->objectName(), QString(cBalloonTip::WindowName));
        auto* text = shown->findChild<QLabel*>("text");
        QVERIFY(text);
        QVERIFY(text->text().contains("are not legal."));
        QVERIFY(shown->findChild<QLabel*>("icon"));
        // No title was set, so no title label is made; the second balloon below sets one.
        QVERIFY(!shown->findChild<QLabel*>("title"));
        // A second balloon replaces the first.
        cBalloonTip again;
        again.setTitle("Corvane");
        again.Create(&window);
        QPointer<QWidget> second = again.Show();
        // QTRY_VERIFY runs the event loop until the first balloon is destroyed and its pointer
        // turns null.
        QTRY_VERIFY(!shown);
        QVERIFY(second && second->findChild<QLabel*>("title"));
    }
};

// QTEST_MAIN makes the application object the widgets need and runs every private slot of
// tst_adapters.
QTEST_MAIN(tst_adapters)
#include "tst_adapters.moc"
