#include "itemlists/ItemFileCheck.h"

#include "core/mdlFunctions.h"
#include "core/mdlSupportedFormats.h"
#include "wire/AudioLimits.h"
#include "workerhost/MediaWorkers.h"
#include "workerhost/WorkerProcess.h"

namespace itemlists {

bool SupportAudioFile(const QString& sFileName) {
    const QString ext = core::GetFileExt(sFileName).toLower();
    return core::GetSupportedFilesFilter().toLower().contains(ext);
}

QString getLegaName(const QString& sPath) {
    QString name = sPath;
    for (const QChar c : {u':', u'?', u'<', u'>', u'\\', u'/', u'*', u'|'}) {
        const qsizetype at = name.indexOf(c);
        if (at >= 0) name.remove(at, 1);
    }
    return name;
}

namespace {
// Why a file its check refused cannot be added.
QString CheckRefusal(const workerhost::SourceFile& file) {
    using workerhost::SourceState;
    switch (file.state) {
    case SourceState::Folder:
    case SourceState::NotRegular:
        return QStringLiteral("It is not a file but a folder, a device or a pipe.");
    case SourceState::Empty:
        return QStringLiteral("It is empty (0 bytes).");
    case SourceState::Missing:
    case SourceState::Unreadable:
        if (file.error != 0) return QStringLiteral("It cannot be read: %1.").arg(qt_error_string(file.error));
        break;
    case SourceState::Ok:
        break;
    }
    return QStringLiteral("It cannot be read.");
}
} // namespace

QString RefusalReason(const QString& path, wire::Examination examined, wire::UnreadFormat format) {
    using wire::Examination;
    using workerhost::SourceState;
    switch (examined) {
    case Examination::NoFile: {
        // Said by an examination that made its own check: the file is
        // looked at once more for why.
        const workerhost::SourceFile file = workerhost::OpenSourceFile(path);
        if (file.state == SourceState::Empty) return QStringLiteral("It cannot be read.");
        return CheckRefusal(file);
    }
    case Examination::NoAudio:
        return QStringLiteral("It holds no audio.");
    case Examination::NoDecoder:
        return QStringLiteral("Its audio cannot be decoded.");
    case Examination::BeyondBounds:
        return QStringLiteral("It cannot be examined within the limits set for opening a file.");
    case Examination::OverMemory:
    case Examination::OverTime:
    case Examination::ExaminerFailed:
    case Examination::NoExaminer:
    case Examination::OverBudget:
        // What a worker's fault or limit gave: worded in the workers' one table.
        return workerhost::WorkerProcess::ExamineText(examined, workerhost::media::ExaminerStartError());
    case Examination::TooManyChannels:
        return QStringLiteral("It has more channels than can be used (at most %1).").arg(wire::kMaxChannels);
    default:
        // The worker that examined it read its first bytes, which may name
        // audio of a format not read.
        switch (format) {
        case wire::UnreadFormat::Aiff:
            return QStringLiteral("It is not in a format this program reads (AIFF).");
        case wire::UnreadFormat::AiffC:
            return QStringLiteral("It is not in a format this program reads (AIFF-C).");
        case wire::UnreadFormat::None:
            break;
        }
        return QStringLiteral("It is not an audio file.");
    }
}

QString CannotAddText(const QString& path, const QString& reason) {
    QString text = QStringLiteral("Cannot add ") + path;
    if (!reason.isEmpty()) text += QStringLiteral("\r\n\r\n") + reason;
    return text;
}

ItemFileCheck CheckItemFile(const QString& path, const ItemFileRules& rules) {
    using workerhost::SourceState;
    ItemFileCheck out;
    auto refuse = [&](const QString& reason) {
        out.outcome = ItemFileCheck::Refuse;
        out.reason = reason;
        return std::move(out);
    };
    if (rules.hiddenNamesKept && core::GetFileName(path).startsWith(QLatin1Char('.')))
        return refuse(QString());
    if (rules.offeredNamesOnly && !SupportAudioFile(path)) return out;
    workerhost::SourceFile file = workerhost::OpenSourceFile(path);
    if (rules.offeredNamesOnly && file.state == SourceState::Folder) return out;
    if (rules.refuseUnsound) {
        // A pipe, device or socket is refused by what it is (the check opens
        // none), and an empty file for its size, whatever its name holds.
        if (file.state == SourceState::NotRegular || file.state == SourceState::Empty)
            return refuse(CheckRefusal(file));
        if (path.contains(u'\n') || path.contains(u'\r'))
            return refuse(QStringLiteral("Its name holds a line break, which an items list cannot keep."));
        if (file.state != SourceState::Ok) return refuse(CheckRefusal(file));
    }
    out.outcome = ItemFileCheck::Examine;
    out.file = std::move(file);
    return out;
}

} // namespace itemlists
