// The helpers of mdlFunctions that work on widgets.
#include "dialogs/mdlFunctionsGui.h"
#include "core/mdlFunctions.h"

#include "controls/ShownText.h"
#include "controls/cBalloonTip.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolTip>

namespace dialogs {

// Ignores a null control. The balloon object is local; only its window stays visible after this
// function returns.
void ShowBalloonTip(QWidget* control, int icon, const QString& text) {
    if (!control) return;
    cBalloonTip balloon;
    balloon.setIcon(icon);
    balloon.setText(text);
    balloon.Create(control);
    balloon.Show(); // the balloon window outlives the object
}

void FilterNameKeyPress(QWidget* textBox, int& keyAscii) {
    // Only codes from 1 to 0xFFFF can be a single UTF-16 unit. Zero, negative and larger codes,
    // and legal characters, pass through unchanged.
    if (keyAscii <= 0 || keyAscii > 0xFFFF || !core::IsIllegalNameChar(QChar(char16_t(keyAscii)))) return;
    ShowBalloonTip(textBox, 1, core::kIllegalNameBalloonText);
    // Setting 0 tells the caller that the key was swallowed.
    keyAscii = 0;
}

namespace {
class NameKeyFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Only presses that produce exactly one UTF-16 unit are checked. Empty text, and
        // characters needing a surrogate pair, pass through.
        if (text.size() != 1) return false;
        int key = text.at(0).unicode();
        FilterNameKeyPress(qobject_cast<QWidget*>(watched), key);
        // Returning true consumes the press, so the illegal character never reaches the text box.
        return key == 0;
    }
};
} // namespace

void InstallNameKeyFilter(QWidget* textBox) {
    if (!textBox) return;
    // Parented to the text box, so the filter is deleted together with it.
    textBox->installEventFilter(new NameKeyFilter(textBox)); // owned by the text box
}

void LoadListFileToCombo(const QString& file, QComboBox* combo) {
    if (!combo) return;
    // Lines are split only on CRLF. A file with bare LF line endings ends up as a single item.
    const QStringList lines = core::ReadTextFile(file).split(QLatin1String("\r\n"));
    combo->clear();
    for (const QString& line : lines)
        if (!line.isEmpty()) combo->addItem(line);
}

void SavePathHistory(QComboBox* combo) {
    if (combo) core::AddToPathHistory(combo->currentText());
}

void LoadPathHistory(QComboBox* combo) {
    if (!combo) return;
    combo->clear();
    const QStringList lines = core::ReadPathHistory();
    for (const QString& line : lines)
        combo->addItem(line);
    // Selects the first entry when there is one; otherwise the combo stays empty.
    if (combo->count() > 0) combo->setCurrentIndex(0);
}

namespace {
// Both kinds of log box: append at the end, caret after the new line.
template <class LogBox> void appendLogLine(const QString& message, LogBox* log) {
    if (!log) return;
    QTextCursor cursor(log->document());
    // Inserts at the document's end, wherever the user's caret is.
    cursor.movePosition(QTextCursor::End);
    // A line may quote an item's name or a worker's reason: shown safely.
    cursor.insertText(core::FormatLogLine(controls::ShownLines(message)));
    // The visible caret is moved separately, because the local cursor only edits the document.
    log->moveCursor(QTextCursor::End);
    log->ensureCursorVisible();
}
} // namespace

void AddLogLine(const QString& message, QPlainTextEdit* log) {
    appendLogLine(message, log);
}

void AddLogLine(const QString& message, QTextEdit* log) {
    appendLogLine(message, log);
}

} // namespace dialogs
