#include "itemlists/AddFilesProbe.h"

#include "components/cAudioConverter.h"
#include "core/mdlFunctions.h"
#include "core/mdlSupportedFormats.h"
#include "settings/SettingsVariables.h"
#include "workers/AudioLimits.h"
#include "workers/MediaWorkers.h"
#include "workers/WorkerProcess.h"

#include <QFile>
#include <QFileInfo>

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
// The name of an audio format the program does not read, when the file's
// first bytes say it is one (whatever its name says); "" otherwise.
QString UnreadAudioFormat(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("FORM")) return QString();
    const QByteArray form = head.mid(8, 4);
    if (form == "AIFF") return QStringLiteral("AIFF");
    if (form == "AIFC") return QStringLiteral("AIFF-C");
    return QString();
}
} // namespace

QString RefusalReason(const QString& path, qint32 opened) {
    using components::cAudioConverter;
    switch (opened) {
    case cAudioConverter::OpenNoFile: {
        const QFileInfo fi(path);
        if (fi.exists() && !fi.isFile())
            return QStringLiteral("It is not a file but a folder, a device or a pipe.");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("It cannot be read: %1.").arg(file.errorString());
        return QStringLiteral("It cannot be read.");
    }
    case cAudioConverter::OpenNoAudio:
        return QStringLiteral("It holds no audio.");
    case cAudioConverter::OpenNoDecoder:
        return QStringLiteral("Its audio cannot be decoded.");
    case cAudioConverter::OpenBeyondBounds:
        return QStringLiteral("It cannot be examined within the limits set for opening a file.");
    case cAudioConverter::OpenOverMemory:
    case cAudioConverter::OpenOverTime:
    case cAudioConverter::OpenExaminerFailed:
    case cAudioConverter::OpenNoExaminer:
    case cAudioConverter::OpenOverBudget:
        // What a worker's fault or limit gave: worded in the workers' one table.
        return workers::WorkerProcess::ExamineText(opened, workers::media::ExaminerStartError());
    case cAudioConverter::OpenTooManyChannels:
        return QStringLiteral("It has more channels than can be used (at most %1).")
            .arg(workers::kMaxChannels);
    default: {
        const QString format = UnreadAudioFormat(path);
        if (!format.isEmpty())
            return QStringLiteral("It is not in a format this program reads (%1).").arg(format);
        return QStringLiteral("It is not an audio file.");
    }
    }
}

QString CannotAddText(const QString& path, const QString& reason) {
    QString shown = path;
    for (QChar& c : shown) {
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7f)
            c = QChar(0x2421);
    }
    QString text = QStringLiteral("Cannot add ") + shown;
    if (!reason.isEmpty()) text += QStringLiteral("\r\n\r\n") + reason;
    return text;
}

AddTagDefaults AddTagDefaults::FromSettings() {
    AddTagDefaults t;
    t.copyFromSource = settings::g_bCopyID3FromSource;
    t.tags = settings::DefaultTags();
    return t;
}

AddFileResult ProbeFileForList(const QString& path, components::cAudioConverter& converter,
                               const AddTagDefaults& defaults) {
    AddFileResult out;
    const QFileInfo fi(path);
    if (fi.isDir()) return out;
    if (!SupportAudioFile(path)) return out;
    // A pipe, device or socket is refused by what it is, before anything opens
    // it (a FIFO without a writer would block the open) and before its byte
    // count of 0 passes it off as an empty file.
    if (fi.exists() && !fi.isFile()) {
        out.kind = AddFileResult::Refused;
        out.reason = RefusalReason(path, components::cAudioConverter::OpenNoFile);
        return out;
    }
    // A path that is gone has no byte count; it goes on to the probe, which refuses it.
    if (fi.exists() && fi.size() == 0) {
        out.kind = AddFileResult::Refused;
        out.reason = QStringLiteral("It is empty (0 bytes).");
        return out;
    }

    if (path.contains(u'\n') || path.contains(u'\r')) {
        out.kind = AddFileResult::Refused;
        out.reason = QStringLiteral("Its name holds a line break, which an items list cannot keep.");
        return out;
    }
    const qint32 opened = converter.OpenSource(path);
    if (opened != components::cAudioConverter::OpenOk) {
        out.kind = AddFileResult::Refused;
        out.reason = RefusalReason(path, opened);
        return out;
    }

    ItemRow& row = out.row;
    row.incIcon = ICON_MARKED;
    row.typeIcon = ICON_AUDIO;
    row.itemName = getLegaName(core::GetFileName(path));
    row.setRange(QStringLiteral("1"), QString(), QString());
    row.setFromSource(path, converter, defaults.copyFromSource);
    if (!defaults.copyFromSource) {
        row.album = defaults.tags.album;
        row.artist = defaults.tags.artist;
        row.comment = defaults.tags.comment;
        row.genre = defaults.tags.genre;
        row.year = defaults.tags.year;
        row.title = defaults.tags.title;
        row.track = defaults.tags.track;
    }
    out.kind = AddFileResult::Added;
    return out;
}

} // namespace itemlists
