#pragma once

// The speech engine (espeak-ng), loaded and initialised once in the speech
// worker (corvane-worker speech), never in the program itself: it reads the
// text a user types or pastes, and it switches its process's locale. The
// engine keeps state from one synthesis to the next that none of its calls
// resets (its wave generator's pitch flutter and noise, what its translator
// last read): the worker therefore runs each synthesis in a fresh copy of
// itself (fork), which starts from the state the engine had once set up.
// One synthesis at a time per process.

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Every engine function the speech component calls.
#define CORVANE_ESPEAK_FUNCTIONS(X)                                                                          \
    X(espeak_Info)                                                                                           \
    X(espeak_ListVoices)                                                                                     \
    X(espeak_SetSynthCallback)                                                                               \
    X(espeak_ng_ClearErrorContext)                                                                           \
    X(espeak_ng_GetSampleRate)                                                                               \
    X(espeak_ng_GetStatusCodeMessage)                                                                        \
    X(espeak_ng_Initialize)                                                                                  \
    X(espeak_ng_InitializeOutput)                                                                            \
    X(espeak_ng_InitializePath)                                                                              \
    X(espeak_ng_SetParameter)                                                                                \
    X(espeak_ng_SetVoiceByName)                                                                              \
    X(espeak_ng_Synthesize)

namespace libraries::espeak {

// One installed voice: its display name and the identifier the engine selects it by.
struct Voice {
    QString name;
    QString identifier;
};

// One piece of synthesised speech as the engine hands it over: mono 16-bit
// samples at Engine::SampleRate(), and the words that begin in it.
struct WordMark {
    qint64 sample = 0; // from the start of the speech
    qint32 start = 0;  // the word's offset in the text, in code points from 0
    qint32 length = 0; // in code points
};

// What a synthesis is given; returns false to stop the synthesis.
using SpeechSink = std::function<bool(const short* samples, int count, const std::vector<WordMark>& words)>;

// The settings of one synthesis.
struct SpeechRequest {
    QString voiceIdentifier; // empty: the engine's default voice
    int wordsPerMinute = espeakRATE_NORMAL;
    int volume = 100; // the engine's 0..100, 100 its normal loudness
};

class Engine {
public:
    // The engine of this process, loading and initialising it on the first call.
    static Engine& instance();

    // Why the engine cannot speak (library or data missing); empty when it can.
    QString Error() const { return m_error; }
    // Samples per second of everything it synthesises (0 when it cannot speak).
    int SampleRate() const { return m_rate; }
    // The voices whose data is installed: the default voice first, then the
    // others in the engine's order.
    const std::vector<Voice>& Voices() const { return m_voices; }
    // The folder the engine reads its voice data from (empty until loaded).
    QString DataFolder() const { return m_dataFolder; }

    // Selects the voice (the engine reads its data and dictionary here) and
    // the settings of the next synthesis. False with *error when the engine
    // refused.
    bool SetUp(const SpeechRequest& request, QString* error = nullptr);
    // Synthesises the text (UTF-8 is handed to the engine) with what SetUp
    // selected and hands the speech to `sink` block by block on the calling
    // thread; returns when the speech is complete or the sink stopped it.
    // False with *error when the engine refused.
    bool Speak(const QString& text, const SpeechSink& sink, QString* error = nullptr);

private:
    Engine();
    // Loads and initialises the library and finds its voices.
    void Load();
    // Loads and initialises the library; false with *error when it cannot.
    bool Open(QString* error);
    void FindVoices(const QString& dataFolder);
    QString StatusText(espeak_ng_STATUS status) const;

    struct Api {
#define CORVANE_ESPEAK_MEMBER(name) decltype(&::name) name = nullptr;
        CORVANE_ESPEAK_FUNCTIONS(CORVANE_ESPEAK_MEMBER)
#undef CORVANE_ESPEAK_MEMBER
    };
    Api m_api;
    QString m_error;
    int m_rate = 0;
    std::vector<Voice> m_voices;
    QString m_dataFolder;
};

// The dictionary a voice file names (its "dictionary" line), else its first
// language up to the first "-": a voice speaks only when that dictionary is
// installed. `voiceFile` is the file's text.
QString DictionaryOf(const QString& voiceFile, const QString& firstLanguage);

} // namespace libraries::espeak
