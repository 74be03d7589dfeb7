/*
 * Builds the output settings a job takes for a run. The target-format text gives the format code
 * and the destination extension. The encoder variables, read at the moment of the call, give the
 * matching record or the ACM and APE values, and the log line names the format. A second builder
 * fixes ACM WAV with a tag and format chosen elsewhere.
 */
#include "settings/RunOutput.h"

#include "jobs/BatchTemplates.h"
#include "settings/EncoderSettings.h"
#include "settings/SettingsVariables.h"

namespace settings {

jobs::RunOutput OutputForFormat(const QString& targetFormatText) {
    jobs::RunOutput out;
    out.settings.outputFormat = OutputFormatCode(targetFormatText);
    out.destExtension = jobs::DestExtensionOf(targetFormatText);
    static const char* const names[] = {"WAV", "ACM WAV", "MP3", "WMA", "OGG", "APE"};
    switch (out.settings.outputFormat) {
    case 2:
        out.settings.acmTag = g_sACMTag;
        out.settings.acmFormat = g_sACMFormat;
        break;
    case 3:
        out.settings.mp3 = MP3SettingsRecord();
        break;
    case 4:
        out.settings.wma = WMASettingsRecord();
        break;
    case 5:
        out.settings.ogg = OGGSettingsRecord();
        break;
    case 6:
        out.settings.apeLevel = g_lAPELevel;
        break;
    // Any code outside 2..6 is forced to 1 with the WAV record, which keeps names[outputFormat -
    // 1] inside its six entries.
    default:
        out.settings.outputFormat = 1;
        out.settings.wav = WAVSettingsRecord();
        break;
    }
    // For example, an MP3 text gives code 3, so names[2] yields "Destination format: MP3".
    out.logLine =
        QStringLiteral("Destination format: ") + QLatin1String(names[out.settings.outputFormat - 1]);
    return out;
}

jobs::RunOutput OutputForACM(const QString& tagName, const QString& formatName) {
    jobs::RunOutput out;
    out.settings.outputFormat = 2;
    out.settings.acmTag = tagName;
    out.settings.acmFormat = formatName;
    out.logLine = QStringLiteral("Destination format: ACM WAV");
    // The extension is fixed here rather than derived from a format text.
    out.destExtension = QStringLiteral("wav");
    return out;
}

} // namespace settings
