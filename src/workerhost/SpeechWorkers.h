// The speech worker: espeak-ng speaks in a worker process (WorkerProcess.h,
// corvane-worker speech), never in this one, so that the text a user types
// or pastes reaches the engine only there, and the engine's locale and
// output stay there. The worker sets the engine up once; each synthesis runs
// in a fresh copy of it, which speaks on a socket of its own as fast as its
// reader takes the speech and no faster. A synthesis that crashes or passes
// its limits ends alone, with the reason; a worker that is lost is started
// again for the next synthesis. A synthesis is held to its text: it may not
// speak for longer than the text can last (LongestSpeechMs), and the count
// of samples its end gives must be the speech it sent; one that breaks
// either is stopped, with the reason.
#pragma once

#include "wire/WorkerMessages.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <memory>
#include <sys/types.h>
#include <vector>

namespace workerhost::speech {

// What the engine offers (WorkerMessages.h), known once a worker has started.
using Voice = wire::Voice;
using EngineInfo = wire::VoiceList;

// The engine's offer, starting the worker when none runs; false, with the
// reason (the engine or its data missing), when there is no speech.
bool Info(EngineInfo& out, QString* error);

struct Request {
    QString text;
    QString voice; // an identifier of EngineInfo; empty: the default voice
    int wordsPerMinute = 175;
    int volume = 100;
    int pieceMs = 20; // speech per message
};

// The longest the speech of `text` may last, in milliseconds. At the slowest
// rate a speech is asked for (80 words a minute, the engine's least), the
// longest any voice takes for a code point is under 12 s, pauses included:
// for one it reads out by its name (a braille pattern, an emoji), and far
// less for prose, numbers or punctuation. kSpeechMsPerPoint leaves more
// than twice that, and kSpeechLeadMs covers the pauses of a text of none.
// A synthesis that speaks longer is one that would never end.
constexpr qint64 kSpeechMsPerPoint = 30000;
constexpr qint64 kSpeechLeadMs = 5000;
qint64 LongestSpeechMs(const QString& text);

// One synthesis, speaking on its socket: kSpeechData messages (samples at
// the engine's rate and the words that begin in them), then kSpeechEnd. The
// speech that would pass LongestSpeechMs of its text, or a kSpeechEnd whose
// count of samples is not what came, is not passed on: the synthesis is
// stopped and ends (Got::Ended) with the reason as its Fault.
class Synthesis {
public:
    ~Synthesis(); // ends it if it still runs
    Synthesis(const Synthesis&) = delete;
    Synthesis& operator=(const Synthesis&) = delete;

    enum class Got {
        Message, // the next message
        Nothing, // none yet (Poll), or none in time (Next)
        Ended,   // no more will come: the socket closed or broke
    };
    // The next message if it is there, without waiting.
    Got Poll(wire::Message& out);
    // Waits up to timeoutMs for the next message.
    Got Next(wire::Message& out, int timeoutMs);
    // Why it ended without its kSpeechEnd: waits up to timeoutMs for the
    // worker to tell. Empty while not known yet.
    QString Fault(int timeoutMs);
    // Ends it at once; nothing more comes.
    void Stop();
    // True when it has been asked for its next message (Poll, Next) and has
    // said nothing for longer than its deadline (kSpeechPieceDeadlineMs):
    // stuck, not computing (its CPU time is limited far below that).
    bool Overdue() const;
    // Ends an overdue synthesis, and replaces the worker when it is the one
    // that never started it; the reason, for the user.
    QString Abandon();
    // The synthesis's process, once it said so (-1 before).
    pid_t Pid() const { return m_pid; }

private:
    friend std::unique_ptr<Synthesis> Start(const Request&, QString*);
    Synthesis() = default;

    // Hands the request to the worker once one runs, when it was made on
    // the GUI thread while none did; false while it still waits.
    bool HandOver();
    // Counts the samples of a message that came against the bound of the
    // text, and checks the count its end gives; false when it broke either:
    // the synthesis is stopped, with the reason.
    bool Tally(const wire::Message& message);

    int m_fd = -1;
    quint32 m_id = 0;
    QByteArray m_pending;       // the request not handed over yet
    int m_pendingEnd = -1;      // and the end of the socket that goes with it
    quint64 m_pendingStart = 0; // the worker's start it waits for
    QString m_why;              // why it ended before it was handed over
    quint64 m_worker = 0;       // which worker runs it
    pid_t m_pid = -1;
    int m_pidfd = -1; // of that process, once known to be a child of its worker
    bool m_ended = false;
    wire::FrameReader m_reader;
    bool m_waiting = false; // asked, and nothing came yet
    QElapsedTimer m_waitingFor;
    qint64 m_longestMs = 0;   // LongestSpeechMs of its text
    qint64 m_mostSamples = 0; // that at the engine's rate, once handed over
    qint64 m_samples = 0;     // the samples that came
};

// Starts a synthesis (and the worker when none runs); null, with the reason,
// when it cannot. A worker is started on a thread of its own: called on the
// GUI thread while none runs, it returns at once, and the synthesis is
// handed to the worker once it has started (its Poll and Next wait for it).
std::unique_ptr<Synthesis> Start(const Request& request, QString* error);

// The worker's process (-1 when none runs) and the syntheses' (tests stop them).
pid_t WorkerPid();
// Ends the worker now; the next synthesis starts another (tests).
void StopWorker();
std::vector<pid_t> SynthesisPids();

} // namespace workerhost::speech
