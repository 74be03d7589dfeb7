#include "controls/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>

namespace controls {

namespace {

// Set on a widget whose accessible name came from here, so that it may follow
// its title or tool tip; a name given otherwise is never replaced.
constexpr char kAutoName[] = "corvaneAutoAccessibleName";

bool MayName(const QWidget* widget) {
    return widget->accessibleName().isEmpty() || widget->property(kAutoName).toBool();
}

void SetAutoName(QWidget* widget, const QString& name) {
    if (!MayName(widget) || widget->accessibleName() == name) return;
    widget->setAccessibleName(name);
    widget->setProperty(kAutoName, true);
}

bool IsNamedWindow(const QWidget* widget) {
    if (!widget->isWindow()) return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

void Name(QWidget* widget) {
    if (IsNamedWindow(widget))
        SetAutoName(widget, widget->windowTitle());
    else if (IsPictureButton(widget) && !widget->toolTip().isEmpty())
        SetAutoName(widget, widget->toolTip());
}

class Namer final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::Show:
        case QEvent::ToolTipChange:
        case QEvent::WindowTitleChange:
            if (watched->isWidgetType()) Name(static_cast<QWidget*>(watched));
            break;
        default:
            break;
        }
        return false;
    }
};

// A combo box given a name (by the caption beside it) is told by that name,
// with its choice as its value: Qt's own on this system tells its choice as
// its name too, so that "Version" would be heard as "ID3v2".
class NamedComboBox final : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return box()->isEditable() && box()->lineEdit() ? box()->lineEdit()->text()
                                                            : box()->currentText();
        return QAccessibleWidget::text(t);
    }
    // The list that opens, and the typing line of an editable box.
    int childCount() const override { return 1 + (box()->isEditable() && box()->lineEdit() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override {
        if (index == 0) return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && childCount() == 2) return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = this->child(i); c && c->object() == child->object()) return i;
        return -1;
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        st.expandable = true;
        st.expanded = box()->view()->isVisible();
        st.editable = box()->isEditable();
        return st;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    QString localizedActionDescription(const QString& action) const override {
        return action == showMenuAction() || action == pressAction() ? QStringLiteral("Open the list")
                                                                     : QString();
    }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) return;
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// Windows of the program's own classes would otherwise be told apart from
// their Qt base class only (a plain window is then an unnamed "filler").
QAccessibleInterface* WindowFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("QComboBox") && !widget->accessibleName().isEmpty())
        return new NamedComboBox(static_cast<QComboBox*>(widget));
    if (className.startsWith(QLatin1Char('Q'))) return nullptr;
    // A main window keeps Qt's own description, which knows its docks.
    if (!IsNamedWindow(widget) || qobject_cast<QMainWindow*>(widget)) return nullptr;
    const QAccessible::Role role = qobject_cast<QDialog*>(widget) || widget->windowType() == Qt::Dialog
                                       ? QAccessible::Dialog
                                       : QAccessible::Window;
    return new QAccessibleWidget(widget, role);
}

} // namespace

bool IsPictureButton(const QWidget* widget) {
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (!button) return false;
    for (const QChar c : button->text())
        if (c.isLetterOrNumber()) return false;
    return true;
}

void InstallAccessibleNames() {
    static bool factory = false;
    if (!factory) {
        QAccessible::installFactory(WindowFactory);
        factory = true;
    }
    static QPointer<Namer> installed;
    if (installed || !qApp) return;
    installed = new Namer(qApp);
    qApp->installEventFilter(installed);
    // Windows and buttons that exist already.
    for (QWidget* widget : QApplication::allWidgets())
        Name(widget);
}

} // namespace controls
