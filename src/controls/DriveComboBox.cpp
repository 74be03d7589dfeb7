#include "controls/DriveComboBox.h"

#include <QAbstractItemView>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace controls {

namespace {
// The style draws the label one pixel in from each side of the edit field.
constexpr int kLabelInset = 2;
} // namespace

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {}

QString DriveComboBox::DisplayedText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, qMax(0, field.width() - kLabelInset));
}

void DriveComboBox::showPopup() {
    QAbstractItemView* list = view();
    int width = list->sizeHintForColumn(0) + 2 * list->frameWidth();
    if (count() > maxVisibleItems()) width += list->verticalScrollBar()->sizeHint().width();
    if (const QScreen* shown = screen()) width = qMin(width, shown->availableGeometry().width());
    // The list's least width carries over to the popup that holds it.
    list->setMinimumWidth(width);
    QComboBox::showPopup();
}

void DriveComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = DisplayedText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace controls
