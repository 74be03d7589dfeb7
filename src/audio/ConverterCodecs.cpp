/*
 * Builds the fixed codec tables offered for WAV and WMA output and turns their entries into the
 * names shown to the user. Each table is built once, on its first call, and is then returned by
 * reference. FindAcmFormat finds an entry by rebuilding every format's name with AcmFormatName, so
 * the name text is the lookup key, and any change to that text changes which stored names still
 * match. AcmEncoder then gives the encoder for the chosen entry.
 */
#include "audio/ConverterCodecs.h"

namespace audio::codecs {

namespace {

// Every rate is paired with every bit depth, mono before stereo, with no bit rate set; for example
// Grid({8000, 11025}, {8, 16}) gives eight formats, starting 8000/8 mono, 8000/8 stereo, 8000/16
// mono.
std::vector<AcmFormat> Grid(std::initializer_list<int> rates, std::initializer_list<int> bits) {
    std::vector<AcmFormat> out;
    for (int rate : rates)
        for (int b : bits)
            for (int ch : {1, 2})
                out.push_back({rate, ch, b});
    return out;
}

// The rates and bit rates the three MPEG versions share with the WAV world.
std::vector<AcmFormat> Mp3Formats() {
    struct Row {
        int rate;
        std::initializer_list<int> kbps;
    };
    const Row rows[] = {
        {8000, {8, 16, 24, 32}},
        {11025, {16, 24, 32}},
        {22050, {32, 48, 64}},
        {44100, {64, 96, 128, 160, 192, 256, 320}},
    };
    std::vector<AcmFormat> out;
    for (const Row& r : rows)
        for (int k : r.kbps)
            for (int ch : {1, 2})
                out.push_back({r.rate, ch, 0, k * 1000});
    return out;
}

QString ChannelsText(int channels) {
    return channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo");
}

} // namespace

const std::vector<AcmTag>& AcmTags() {
    // The function-local static is initialised once, on the first call, and every later call
    // returns the same vector.
    static const std::vector<AcmTag> tags = [] {
        // Listed without asking FFmpeg, whose libraries load only after the
        // program has started; an encoder the installed FFmpeg lacks is
        // reported when a conversion asks for it.
        return std::vector<AcmTag>{
            {"PCM", "pcm_s16le", Grid({8000, 11025, 16000, 22050, 32000, 44100, 48000}, {8, 16})},
            {"IMA ADPCM", "adpcm_ima_wav", Grid({8000, 11025, 22050, 44100}, {4})},
            {"MS ADPCM", "adpcm_ms", Grid({8000, 11025, 22050, 44100}, {4})},
            {"CCITT A-Law", "pcm_alaw", Grid({8000, 11025, 22050, 44100}, {8})},
            {"CCITT u-Law", "pcm_mulaw", Grid({8000, 11025, 22050, 44100}, {8})},
            {"GSM 6.10", "libgsm_ms", {{8000, 1, 0}}},
            {"MPEG Layer-3", "libmp3lame", Mp3Formats()},
        };
    }();
    return tags;
}

// The tag is not used. For {44100, 2, 16} the name is "44100 Hz, 16 Bit, Stereo", and for an MP3
// entry {44100, 2, 0, 128000} it is "44100 Hz, 128 kbps, Stereo". Any channel count other than 1
// reads as Stereo.
QString AcmFormatName(const AcmTag&, const AcmFormat& f) {
    QString s = QStringLiteral("%1 Hz, ").arg(f.sampleRate);
    if (f.bitsPerSample > 0) s += QStringLiteral("%1 Bit, ").arg(f.bitsPerSample);
    if (f.bitRate > 0) s += QStringLiteral("%1 kbps, ").arg(f.bitRate / 1000);
    return s + ChannelsText(f.channels);
}

// The first entry whose names match wins. Each out pointer may be null, and a found entry is
// copied into it.
bool FindAcmFormat(const QString& tagName, const QString& formatName, AcmTag* tag, AcmFormat* format) {
    for (const AcmTag& t : AcmTags()) {
        if (t.name != tagName) continue;
        for (const AcmFormat& f : t.formats) {
            if (AcmFormatName(t, f) != formatName) continue;
            if (tag) *tag = t;
            if (format) *format = f;
            return true;
        }
    }
    return false;
}

QString AcmEncoder(const AcmTag& tag, const AcmFormat& format) {
    // PCM uses one tag for both 8 and 16 bits, and 8-bit PCM WAV is unsigned, so only that case
    // changes the encoder.
    if (tag.encoder == QLatin1String("pcm_s16le") && format.bitsPerSample == 8)
        return QStringLiteral("pcm_u8");
    return tag.encoder;
}

const std::vector<WmaCodec>& WmaCodecs() {
    static const std::vector<WmaCodec> codecs = [] {
        // Both encoders take the same formats; 24 kbps is their lowest rate.
        const std::vector<WmaFormat> formats = {
            {128000, 44100, 2}, {160000, 44100, 2}, {192000, 44100, 2}, {256000, 44100, 2},
            {320000, 44100, 2}, {96000, 44100, 2},  {80000, 44100, 2},  {64000, 44100, 2},
            {48000, 44100, 2},  {192000, 48000, 2}, {160000, 48000, 2}, {128000, 48000, 2},
            {64000, 44100, 1},  {48000, 44100, 1},  {32000, 44100, 1},  {48000, 32000, 2},
            {32000, 32000, 2},  {32000, 22050, 2},  {32000, 22050, 1},  {24000, 22050, 1},
            {24000, 16000, 1},  {24000, 11025, 1},  {24000, 8000, 1},
        };
        return std::vector<WmaCodec>{
            {"WMA version 2", "wmav2", formats},
            {"WMA version 1", "wmav1", formats},
        };
    }();
    return codecs;
}

// For {128000, 44100, 2} the name is "128 kbps, 44100 Hz, Stereo"; the division by 1000 is an
// integer division.
QString WmaFormatName(const WmaFormat& f) {
    return QStringLiteral("%1 kbps, %2 Hz, %3")
        .arg(f.bitRate / 1000)
        .arg(f.sampleRate)
        .arg(ChannelsText(f.channels));
}

} // namespace audio::codecs
