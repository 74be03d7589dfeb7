// The output hand-over of a run: the target format's settings from the
// encoder settings variables, its extension and its log line.
#include "settings/EncoderSettings.h"
#include "settings/RunOutput.h"
#include "settings/SettingsVariables.h"

#include <QtTest>

using namespace jobs;
using namespace settings;

// Checks what OutputForFormat and OutputForACM derive from the encoder settings globals, with one
// case per format.
class tst_RunOutput : public QObject {
    Q_OBJECT

private slots:
    void outputFormats() {
        // The globals are read at each call, so each case sets the ones it relies on first; they
        // stay set for the later cases.
        settings::g_lMP3Bitrate = 128;
        settings::g_bMP3VBRTag = false;
        settings::g_bMP3ABR = false;
        RunOutput o = OutputForFormat("MP3 - MPEG-1 Audio Layer 3 (*.mp3)");
        QCOMPARE(o.settings.outputFormat, 3);
        QCOMPARE(o.settings.mp3.Bitrate, 128);
        QCOMPARE(o.settings.mp3.VBRMethod, 0);
        QCOMPARE(o.logLine, QString("Destination format: MP3"));
        QCOMPARE(*o.destExtension, QString("mp3"));
        settings::g_bMP3VBRTag = true;
        settings::g_bMP3ABR = true;
        // The lower-case name still gives MP3, and with the VBR tag and ABR switched on the method
        // is 3 and WriteVBRTag is -1.
        o = OutputForFormat("mp3 - lower case");
        QCOMPARE(o.settings.mp3.VBRMethod, 3);
        QCOMPARE(o.settings.mp3.WriteVBRTag, qint16(-1));

        settings::g_lWAVSampleRate = 44100;
        settings::g_lWAVChannelsIndex = 1;
        settings::g_lWAVBitsPerSample = 16;
        // An empty format name yields WAV with no destination extension; channels index 1 gives 2
        // channels.
        o = OutputForFormat("");
        QCOMPARE(o.settings.outputFormat, 1);
        QCOMPARE(o.settings.wav.Channels, qint16(2));
        QCOMPARE(o.logLine, QString("Destination format: WAV"));
        QVERIFY(!o.destExtension);

        // Choosing by bitrate sets the Ogg mode to 2 and carries the nominal bitrate over.
        settings::g_bOGGByBitrate = true;
        settings::g_lOGGNominalBitrate = 128;
        o = OutputForFormat("OGG - Ogg Vorbis (*.ogg)");
        QCOMPARE(o.settings.outputFormat, 5);
        QCOMPARE(o.settings.ogg.Mode, 2);
        QCOMPARE(o.settings.ogg.NominalBitrate, 128);
        QCOMPARE(o.logLine, QString("Destination format: OGG"));

        // An ACM target keeps its tag and still writes the wav extension.
        o = OutputForACM("IMA ADPCM", "22050 Hz, 4 Bit, Mono");
        QCOMPARE(o.settings.outputFormat, 2);
        QCOMPARE(o.settings.acmTag, QString("IMA ADPCM"));
        QCOMPARE(*o.destExtension, QString("wav"));
        QCOMPARE(o.logLine, QString("Destination format: ACM WAV"));
    }
};

QTEST_GUILESS_MAIN(tst_RunOutput)
#include "tst_runoutput.moc"
