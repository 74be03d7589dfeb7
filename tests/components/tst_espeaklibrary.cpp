// The speech engine itself, in a process of its own: loaded once for every
// synthesis, the same text giving the same samples whatever was spoken
// before (another voice, another rate, a speech stopped half-way, a voice
// the engine refused) and from whichever thread, and no memory kept from
// one synthesis to the next.
#include "components/EspeakLibrary.h"

#include <QtTest>

#include <malloc.h>

#include <thread>

using components::espeak::Engine;
using components::espeak::SpeechRequest;
using components::espeak::WordMark;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

const QString kText = QStringLiteral("The quick brown fox jumps over the lazy dog. Then it runs away, fast!");

struct Speech {
    std::vector<short> samples;
    std::vector<qint64> words; // where each word begins, in samples
    bool ok = false;
    QString error;
};

// Speaks `text`; `blocks` > 0 stops the speech after that many blocks.
Speech Speak(const QString& text, const SpeechRequest& request, int blocks = 0) {
    Speech s;
    int seen = 0;
    s.ok = Engine::instance().Synthesize(
        text, request,
        [&](const short* samples, int count, const std::vector<WordMark>& words) {
            s.samples.insert(s.samples.end(), samples, samples + count);
            for (const WordMark& w : words)
                s.words.push_back(w.sample);
            return blocks == 0 || ++seen < blocks;
        },
        &s.error);
    return s;
}

// The identifier of an installed voice whose identifier ends with `suffix`.
QString VoiceEndingWith(const QString& suffix) {
    for (const auto& v : Engine::instance().Voices())
        if (v.identifier.endsWith(suffix)) return v.identifier;
    return {};
}

SpeechRequest American() {
    SpeechRequest r;
    r.voiceIdentifier = VoiceEndingWith("/en-US");
    return r;
}

} // namespace

class tst_espeaklibrary : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(Engine::instance().Error().isEmpty(), qPrintable(Engine::instance().Error()));
        QVERIFY2(!American().voiceIdentifier.isEmpty(), "the American English voice is needed");
        QVERIFY2(!VoiceEndingWith("/de").isEmpty(), "the German voice is needed");
        m_first = Speak(kText, American());
        QVERIFY2(m_first.ok, qPrintable(m_first.error));
        QVERIFY(m_first.samples.size() > size_t(Engine::instance().SampleRate()));
        QVERIFY(m_first.words.size() >= 10);
    }

    // The text is spoken before and after something else: both times, and
    // every time in this process, it gives the samples it gave first.
    void sameTextSameSamplesWhateverCameBefore_data() {
        QTest::addColumn<QString>("voice"); // ends the identifier
        QTest::addColumn<int>("wordsPerMinute");
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("stopAfter"); // blocks; 0: to the end
        QTest::addColumn<bool>("refused");
        QTest::newRow("nothing") << QString() << 0 << 0 << 0 << false;
        QTest::newRow("another text") << "/en-US" << espeakRATE_NORMAL << 100 << 0 << false;
        QTest::newRow("another voice, slowest, quiet") << "/de" << espeakRATE_MINIMUM << 20 << 0 << false;
        // The fastest speech goes through the engine's speed-up stream.
        QTest::newRow("another voice, fastest") << "/fr" << espeakRATE_MAXIMUM << 100 << 0 << false;
        QTest::newRow("stopped half-way") << "/de" << 300 << 100 << 5 << false;
        QTest::newRow("refused voice") << "no-such-voice" << espeakRATE_NORMAL << 100 << 0 << true;
    }
    void sameTextSameSamplesWhateverCameBefore() {
        QFETCH(QString, voice);
        QFETCH(int, wordsPerMinute);
        QFETCH(int, volume);
        QFETCH(int, stopAfter);
        QFETCH(bool, refused);
        const Speech before = Speak(kText, American());
        if (!voice.isEmpty()) {
            SpeechRequest other;
            other.voiceIdentifier = voice.startsWith('/') ? VoiceEndingWith(voice) : voice;
            QVERIFY(!other.voiceIdentifier.isEmpty());
            other.wordsPerMinute = wordsPerMinute;
            other.volume = volume;
            const Speech between =
                Speak(QStringLiteral("Numbers are hard: 42, 1999 and 3.14 read aloud."), other, stopAfter);
            QCOMPARE(between.ok, !refused);
            if (!refused) QVERIFY(!between.samples.empty());
        }
        const Speech after = Speak(kText, American());
        for (const Speech* s : {&before, &after}) {
            QVERIFY2(s->ok, qPrintable(s->error));
            QCOMPARE(s->samples.size(), m_first.samples.size());
            QVERIFY2(s->samples == m_first.samples, "the text sounds different this time");
            QCOMPARE(s->words, m_first.words);
        }
    }

    // Syntheses asked for at once from several threads take turns.
    void threadsTakeTurns() {
        Speech results[3];
        std::vector<std::thread> threads;
        for (Speech& r : results)
            threads.emplace_back([&r] { r = Speak(kText, American()); });
        for (std::thread& t : threads)
            t.join();
        for (const Speech& r : results) {
            QVERIFY2(r.ok, qPrintable(r.error));
            QVERIFY(r.samples == m_first.samples);
        }
    }

    // Hundreds of syntheses keep no memory: each frees what the one before
    // it left in the engine. (Sanitizer builds report such a leak themselves,
    // and their allocator is not the one measured here.)
    void manySynthesesKeepNoMemory() {
        if (kSanitized) QSKIP("the leak checker of this build watches for it");
        const QString voices[] = {"/en-US", "/de", "/fr"};
        const int rates[] = {espeakRATE_MINIMUM, espeakRATE_NORMAL, espeakRATE_MAXIMUM};
        auto speakSome = [&](int count) {
            for (int i = 0; i < count; ++i) {
                SpeechRequest r;
                r.voiceIdentifier = VoiceEndingWith(voices[i % 3]);
                r.wordsPerMinute = rates[(i / 3) % 3];
                if (!Speak(QStringLiteral("Hello, it is %1 now.").arg(i), r).ok) return false;
            }
            return true;
        };
        QVERIFY(speakSome(18)); // every voice at every rate once
        const size_t before = mallinfo2().uordblks;
        QVERIFY(speakSome(270));
        const size_t after = mallinfo2().uordblks;
        const qint64 grown = qint64(after) - qint64(before);
        QVERIFY2(grown < 64 * 1024,
                 qPrintable(QString("%1 bytes more in use after 270 syntheses").arg(grown)));
    }

    // Last: every synthesis of this process had the one engine.
    void loadedOnce() { QCOMPARE(Engine::instance().LoadCount(), 1); }

private:
    Speech m_first;
};

QTEST_GUILESS_MAIN(tst_espeaklibrary)
#include "tst_espeaklibrary.moc"
