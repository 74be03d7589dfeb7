// The drive box in a window too narrow for its names, in both kinds of
// style: one whose list opens as a popup and one whose list drops down as
// wide as the box. Closed, it shows the chosen name shortened in the middle
// within its width; open, its list shows the longest name whole.
#include "controls/DriveComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QtTest>

#include <memory>

class tst_drivecombobox : public QObject {
    Q_OBJECT
private slots:
    void namesAreShownWhole_data() {
        QTest::addColumn<QString>("styleName");
        QTest::newRow("popup list") << "Fusion";
        QTest::newRow("drop-down list") << "Windows";
    }
    void namesAreShownWhole() {
        QFETCH(QString, styleName);
        std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
        QVERIFY(style);
        const QString longest = "E: Virtual drive (/home/someone/discs/one/two/three/four/five/six/seven)";
        controls::DriveComboBox box;
        box.setStyle(style.get());
        box.addItems({"D: CD drive (/dev/sr0)", longest, "F: Virtual drive (/tmp/x)"});
        box.setCurrentIndex(1);
        box.resize(200, box.sizeHint().height());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));

        QStyleOptionComboBox option;
        option.initFrom(&box);
        const int room =
            style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box).width();
        const QString shown = box.DisplayedText();
        QVERIFY2(box.fontMetrics().horizontalAdvance(shown) <= room, qPrintable(shown));
        QVERIFY2(shown.startsWith("E: Virtual") && shown.endsWith("seven)") && shown.contains(QChar(0x2026)),
                 qPrintable(shown));

        box.showPopup();
        QAbstractItemView* list = box.view();
        QTRY_VERIFY(list->isVisible());
        QVERIFY2(list->viewport()->width() >= list->fontMetrics().horizontalAdvance(longest),
                 qPrintable(QString("%1 px for %2 px")
                                .arg(list->viewport()->width())
                                .arg(list->fontMetrics().horizontalAdvance(longest))));
        QVERIFY(list->viewport()->width() >= list->sizeHintForColumn(0));
        box.hidePopup();
    }
};

QTEST_MAIN(tst_drivecombobox)
#include "tst_drivecombobox.moc"
