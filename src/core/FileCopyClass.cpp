/*
 * Copies one file chunk by chunk into a QSaveFile, which replaces the destination only on commit,
 * so every failure or cancel path calls cancelWriting and leaves the target as it was. Copy first
 * resets the outcome fields. The path checks, the read loop and the durable commit each either
 * return early with an error or the cancel flag set, or fall through to success. A guard object
 * sets m_done on every return, and ErrorText hands out the message only after that, because
 * m_error is a plain QString written on the copying thread.
 */
#include "core/FileCopyClass.h"

#include "files/OutputFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace core {

namespace {
constexpr qint32 kDefaultChunk = 32000;
}

QString FileCopyClass::ErrorText() const {
    // Only read once the copy has finished; before that it is always empty.
    return m_done.load() ? m_error : QString();
}

void FileCopyClass::fail(const QString& text) {
    m_error = text;
}

void FileCopyClass::Copy(const QString& source, const QString& destination) {
    m_done = false;
    m_error.clear();
    m_successful = false;
    m_cancelled = false;
    m_percent = 0;
    // A cache size of 0 or below means chunks of 32,000 bytes.
    const qint64 chunk = m_cacheSize > 0 ? m_cacheSize : kDefaultChunk;

    // Its destructor sets m_done on every return below, early or not, so ErrorText becomes
    // readable exactly when Copy ends.
    struct DoneMark {
        std::atomic<bool>& done;
        ~DoneMark() { done = true; }
    } doneMark{m_done};

    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists() || sourceInfo.isDir()) {
        fail(QStringLiteral("The file \"%1\" does not exist.").arg(source));
        return;
    }
    if (QFileInfo(destination).isDir()) {
        fail(QStringLiteral("\"%1\" is a folder.").arg(destination));
        return;
    }

    QElapsedTimer clock;
    clock.start();

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("The file \"%1\" could not be opened: %2").arg(source, in.errorString()));
        return;
    }
    QSaveFile out(destination);
    // With the fallback off, a destination where no temporary file can be created fails to open
    // rather than being written in place.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("The file \"%1\" could not be created: %2").arg(destination, out.errorString()));
        return;
    }

    const qint64 length = in.size();
    qint64 readSoFar = 0;
    qint64 written = 0;
    QByteArray pending;
    auto writePending = [&]() -> bool {
        if (pending.isEmpty()) return true;
        if (!files::WriteAll(out, pending)) {
            fail(QStringLiteral("The file \"%1\" could not be written: %2")
                     .arg(destination, out.errorString()));
            return false;
        }
        written += pending.size();
        pending.clear();
        return true;
    };

    // Reads in chunks and writes in batches of two, so at most about three
    // chunks are held whatever the file's size.
    while (readSoFar < length) {
        if (m_cancel.load()) {
            out.cancelWriting();
            m_cancelled = true;
            return;
        }
        // Never asks for more than what remains of the length measured at the start. An empty
        // piece before that length is treated as a read failure.
        const QByteArray piece = in.read(std::min(chunk, length - readSoFar));
        if (piece.isEmpty()) {
            out.cancelWriting();
            fail(QStringLiteral("The file \"%1\" could not be read: %2").arg(source, in.errorString()));
            return;
        }
        readSoFar += piece.size();
        pending += piece;
        // pending is flushed once it holds two chunks; with 32,000-byte chunks, writes go out in
        // batches of 64,000 bytes.
        if (pending.size() >= 2 * chunk && !writePending()) {
            out.cancelWriting();
            return;
        }
        // Counts written bytes, so it lags reading by up to one batch: 64,000 written of 100,000
        // gives 64. length is above 0 inside the loop.
        m_percent = static_cast<qint16>(std::nearbyint(100.0 * static_cast<double>(written) / length));
        if (onChunk) onChunk(readSoFar);
    }
    // Checked again so that a cancel after the last chunk still discards the copy. An empty source
    // skips the loop and arrives here directly.
    if (m_cancel.load()) {
        out.cancelWriting();
        m_cancelled = true;
        return;
    }
    if (!writePending()) {
        out.cancelWriting();
        return;
    }
    QString why;
    if (!files::CommitDurably(out, &why)) {
        fail(QStringLiteral("The file \"%1\" could not be written: %2").arg(destination, why));
        return;
    }
    m_successful = true;
    // Rounded to the nearest second: 1,499 ms gives 1 and 1,500 ms gives 2.
    m_secondsTaken = static_cast<qint32>(std::llround(clock.elapsed() / 1000.0));
}

} // namespace core
