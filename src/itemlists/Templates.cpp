/*
 * Builds the end-of-job command from the g_sAppNotice template, and turns a target-format text
 * into an extension and a time-stamped file name. NoticAppTokens fixes the order that
 * ExpandNoticAppTokens pairs with its values array. GetNoticAppParameters and RunNoticApp both
 * read the same setting. BuildNoticAppCall splits the template before expanding, so each value
 * stays inside its own word.
 */
#include "itemlists/Templates.h"

#include "core/Services.h"
#include "core/mdlFunctions.h"
#include "core/mdlModes.h"
#include "settings/SettingsVariables.h"

namespace itemlists {

QStringList NoticAppTokens() {
    return {TOKEN_PROG_NAME, TOKEN_PROG_VERSION,     TOKEN_FILE_RECORDED,
            TOKEN_FILE_SIZE, TOKEN_FILE_TIME_LENGTH, TOKEN_FILE_CREATED};
}

QString ExpandNoticAppTokens(const QString& text, const NoticeFileValues& file) {
    // This array must keep the same order and count as NoticAppTokens: index i pairs token i with
    // its value.
    const std::optional<QString> values[] = {core::g_sProductName, core::g_sProductVersion, file.fileRecorded,
                                             file.fileSize,        file.fileTimeLength,     file.fileCreated};
    const QStringList tokens = NoticAppTokens();
    QString result = text;
    for (qsizetype i = 0; i < tokens.size(); ++i)
        if (values[i]) result.replace(tokens[i], *values[i], Qt::CaseSensitive);
    return result;
}

QString GetNoticAppParameters(const NoticeFileValues& file) {
    return ExpandNoticAppTokens(settings::g_sAppNotice, file);
}

ProgramCall BuildNoticAppCall(const QString& commandTemplate, const NoticeFileValues* file) {
    QStringList words = SplitCommandLine(commandTemplate);
    if (file)
        for (QString& word : words)
            word = ExpandNoticAppTokens(word, *file);
    ProgramCall call;
    // A blank template splits into no words, and the call keeps its empty program and arguments.
    if (words.isEmpty()) return call;
    // The first word is the program, and all the remaining words, already expanded, become its
    // arguments.
    call.program = words.takeFirst();
    call.arguments = words;
    return call;
}

bool RunNoticApp(const NoticeFileValues& file) {
    return StartProgramCall(BuildNoticAppCall(settings::g_sAppNotice, &file));
}

QString GetExt(const QString& targetFormatText) {
    // Only the first three letters count, upper-cased, so "mp3 - ..." and "MP3 - ..." both give
    // "mp3", and an ACM format is written with the "wav" extension.
    const QString code = targetFormatText.left(3).toUpper();
    if (code == u"WAV" || code == u"ACM") return QStringLiteral("wav");
    if (code == u"MP3") return QStringLiteral("mp3");
    if (code == u"WMA") return QStringLiteral("wma");
    if (code == u"OGG") return QStringLiteral("ogg");
    if (code == u"APE") return QStringLiteral("ape");
    return QString();
}

QString CreateFileName(const QString& targetFormatText) {
    const QDateTime now = core::services().now();
    const QString name = now.time().toString(QStringLiteral("HH:mm:ss")) + u'_' +
                         core::services().locale().toString(now.date(), QLocale::ShortFormat) + u'.' +
                         GetExt(targetFormatText);
    return core::MakeSafeFileName(name);
}

} // namespace itemlists
