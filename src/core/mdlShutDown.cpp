/*
 * Asks the services layer to power the machine off and keeps the reason for the last failure in
 * one shared record; LastShutdownError returns that record until the next ShutdownSystem call
 * clears it.
 */
#include "core/mdlShutDown.h"

#include "core/Services.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstring>

namespace core {

namespace {
ShutdownError s_lastError;

void raise(qint32 number, const QString& description) {
    s_lastError.number = number;
    s_lastError.source = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".mShutDown";
    s_lastError.description = description;
}
} // namespace

const ShutdownError& LastShutdownError() {
    return s_lastError;
}

bool ShutdownSystem(qint32 flags) {
    s_lastError = ShutdownError();
    // Only flags from 0 to 31 are accepted; any other value fails before a power-off is tried.
    if (flags < 0 || flags > 31) {
        raise(kErrShutdownInvalidParameter, "Invalid parameter to ShutdownSystem: " + QString::number(flags));
        return false;
    }
    QString reason;
    if (!services().powerOff(&reason)) {
        raise(kErrShutdownFailed, "ShutdownSystem failed: " + reason);
        return false;
    }
    return true;
}

QString GetSystemErrorText(qint32 errorCode) {
    // Zero and negative codes give no text.
    if (errorCode <= 0) return QString();
    const char* text = std::strerror(errorCode);
    const QString message = text ? QString::fromLocal8Bit(text) : QString();
    // Unknown codes come back as "Unknown error N".
    if (message.isEmpty() || message.startsWith(QLatin1String("Unknown error"))) return QString();
    return message + "\r\n";
}

} // namespace core
