/*
 * Decides, for one path being added to an items list, whether it is skipped, refused with a
 * sentence, or added as a row. CheckFileForList judges the path by its extension and by one check
 * of the file. ProbeFileForList then hands that checked file to workerhost::media::ExamineAhead
 * before ExamineFileForList opens the path through the converter. A refusal's sentence comes from
 * RefusalReason, which maps the examination's result to words and, for a format it cannot name
 * otherwise, looks at the file's first bytes.
 */
#include "itemlists/AddFilesProbe.h"

#include "components/cAudioConverter.h"
#include "core/mdlFunctions.h"
#include "core/mdlSupportedFormats.h"
#include "settings/SettingsVariables.h"
#include "wire/AudioLimits.h"
#include "workerhost/MediaWorkers.h"
#include "workerhost/WorkerProcess.h"

#include <QFile>

namespace itemlists {

bool SupportAudioFile(const QString& sFileName) {
    const QString ext = core::GetFileExt(sFileName).toLower();
    return core::GetSupportedFilesFilter().toLower().contains(ext);
}

QString getLegaName(const QString& sPath) {
    QString name = sPath;
    // Each character is looked for once, so only its first occurrence goes: "C:/x/y" loses ':' to
    // give "C/x/y", then its first '/' to give "Cx/y".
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
    // A file that cannot be opened, or that is shorter than 12 bytes, yields "", and the caller
    // falls back to "It is not an audio file."
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("FORM")) return QString();
    // In an IFF container, bytes 0..3 are "FORM" and bytes 8..11 name the form type; the size
    // field in bytes 4..7 is not looked at.
    const QByteArray form = head.mid(8, 4);
    if (form == "AIFF") return QStringLiteral("AIFF");
    if (form == "AIFC") return QStringLiteral("AIFF-C");
    return QString();
}

// Why a file its check refused cannot be added.
QString CheckRefusal(const workerhost::SourceFile& file) {
    using workerhost::SourceState;
    // Missing or Unreadable with an error of 0, and Ok, all end in the general sentence after the
    // switch.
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

QString RefusalReason(const QString& path, wire::Examination examined) {
    using wire::Examination;
    using workerhost::SourceState;
    switch (examined) {
    case Examination::NoFile: {
        // Said by an examination that made its own check: the file is
        // looked at once more for why.
        const workerhost::SourceFile file = workerhost::OpenSourceFile(path);
        // A file that this second look finds empty gets the general sentence, not CheckRefusal's
        // sentence about its size.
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
    // NotMedia and every result not listed above land here, and only here is the file's head read
    // to name a known format the program does not take.
    default: {
        const QString format = UnreadAudioFormat(path);
        if (!format.isEmpty())
            return QStringLiteral("It is not in a format this program reads (%1).").arg(format);
        return QStringLiteral("It is not an audio file.");
    }
    }
}

QString CannotAddText(const QString& path, const QString& reason) {
    QString text = QStringLiteral("Cannot add ") + path;
    // The reason follows a blank line; with an empty reason the text is the single first line.
    if (!reason.isEmpty()) text += QStringLiteral("\r\n\r\n") + reason;
    return text;
}

AddTagDefaults AddTagDefaults::FromSettings() {
    AddTagDefaults t;
    // Both values are copied into a plain struct here, so the examination that uses them later
    // reads no settings.
    t.copyFromSource = settings::g_bCopyID3FromSource;
    t.tags = settings::DefaultTags();
    return t;
}

AddFileCheck CheckFileForList(const QString& path) {
    using workerhost::SourceState;
    AddFileCheck out;
    // An unsupported extension and a folder return the default result, with examine false and kind
    // Skipped, so no row and no message.
    if (!SupportAudioFile(path)) return out;
    workerhost::SourceFile file = workerhost::OpenSourceFile(path);
    if (file.state == SourceState::Folder) return out;
    // The lambda moves `out` into the return value; every path that calls it returns at once, so
    // `out` is not used after the move.
    auto refuse = [&](const QString& reason) {
        out.result.kind = AddFileResult::Refused;
        out.result.reason = reason;
        return std::move(out);
    };
    // A pipe, device or socket is refused by what it is (the check opens
    // none), and an empty file for its size, whatever its name holds.
    if (file.state == SourceState::NotRegular || file.state == SourceState::Empty)
        return refuse(CheckRefusal(file));
    // This test comes after the NotRegular and Empty tests, so a pipe or an empty file with a line
    // break in its name gets its own reason, but it comes before the Missing and Unreadable test.
    if (path.contains(u'\n') || path.contains(u'\r'))
        return refuse(QStringLiteral("Its name holds a line break, which an items list cannot keep."));
    if (file.state != SourceState::Ok) return refuse(CheckRefusal(file));
    out.examine = true;
    out.file = std::move(file);
    return out;
}

AddFileResult ProbeFileForList(const QString& path, components::cAudioConverter& converter,
                               const AddTagDefaults& defaults) {
    AddFileCheck checked = CheckFileForList(path);
    if (!checked.examine) return std::move(checked.result);
    std::vector<workerhost::SourceFile> files;
    files.push_back(std::move(checked.file));
    // The one checked file is handed over before ExamineFileForList calls OpenSource, so the
    // examination answers from that check rather than opening the path again.
    workerhost::media::ExamineAhead(std::move(files));
    return ExamineFileForList(path, converter, defaults);
}

AddFileResult ExamineFileForList(const QString& path, components::cAudioConverter& converter,
                                 const AddTagDefaults& defaults) {
    AddFileResult out;
    // Any open result other than OpenOk refuses the file, worded from the converter's examination
    // result.
    if (converter.OpenSource(path) != components::cAudioConverter::OpenOk) {
        out.kind = AddFileResult::Refused;
        out.reason = RefusalReason(path, converter.examination());
        return out;
    }

    ItemRow& row = out.row;
    row.incIcon = ICON_MARKED;
    row.typeIcon = ICON_AUDIO;
    row.itemName = getLegaName(core::GetFileName(path));
    row.setRange(QStringLiteral("1"), QString(), QString());
    row.setFromSource(path, converter, defaults.copyFromSource);
    // When tags are copied, the row keeps what setFromSource read; otherwise the defaults
    // overwrite them.
    if (!defaults.copyFromSource) row.tags = defaults.tags;
    out.kind = AddFileResult::Added;
    return out;
}

} // namespace itemlists
