// The preview player: plays one audio file at a time on an output device.
// The file is decoded on a thread of its own into a ring of samples; the GUI
// thread hands them to the audio sink in small steps, so neither a slow disk
// nor a busy window makes the other wait. Opening the file and decoding the
// first samples happen on that thread too, so that a slow or stuck decoding
// worker never holds the GUI thread: Play and OpenFile return at once.
//
// Events: PlayDone arrives once per successful Play, queued, when the file
// has been heard to its end, after Stop, or after a decoding failure (then
// preceded by Error), also one before anything was heard (a file that cannot
// be opened or decoded). It never comes from inside the call that ended
// playback. Started comes when the file begins to be heard (Length is then
// known), Opened when OpenFile has learnt the file's length.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>

class QIODevice;
class QTimer;

namespace components {

class cPlayer : public QObject {
    Q_OBJECT
public:
    explicit cPlayer(QObject* parent = nullptr);
    ~cPlayer() override;

    // Opens the file only to learn its length (Length, then Opened). Refused
    // (non-zero) while a file plays, so a preview never replaces what is
    // heard. 0 = asked; a file that cannot be opened gives no Opened and says
    // why in ErrorText(). An answer a later OpenFile or Play replaced is dropped.
    qint32 OpenFile(const QString& file);
    // Starts playing the file on output device `audioDevice` (an index into the
    // system's outputs; -1 or an unknown index means the default device).
    // 0 = playback starting (IsPlaying from now on; Started, or Error and
    // PlayDone, follow); otherwise no output device can be had, nothing plays
    // and ErrorText() says why. A file that is playing is stopped first (with
    // its PlayDone).
    qint32 Play(const QString& file, qint32 audioDevice);
    // The same for the part of the file from startMs, lengthMs long (to the
    // end when lengthMs is negative); PlayDone comes when that part was heard.
    qint32 Play(const QString& file, qint32 audioDevice, qint64 startMs, qint64 lengthMs);
    void Pause();
    void Resume();
    // Stops at once; PlayDone follows, queued.
    void Stop();
    // Releases the device and the thread for good: stops without a PlayDone and
    // drops one still queued.
    void Close();

    // True from a successful Play until the end or Stop, paused or not.
    bool IsPlaying() const { return m_session != nullptr; }
    bool IsPaused() const { return m_session != nullptr && m_paused; }

    // Of the file last opened or played, in seconds; 0 when unknown (also
    // while a Play has not started yet).
    double Length() const { return m_length; }
    // The position heard now, in seconds (0 when nothing plays).
    double GetPosition() const;
    // Moves playback to `seconds` (clamped to the file); nothing when idle.
    void SetPosition(double seconds);

    // "H:MM:SS", as the position labels show it.
    static QString FormatSeconds(qint64 seconds);

    // The last 100 ms heard, as mono samples in -1..1 at AudioDataRate() (empty
    // when nothing plays). What the level and frequency graphs are fed.
    QVector<float> AudioData() const;
    int AudioDataRate() const { return m_rate; }

    // Why the last OpenFile or Play failed (also when it failed after returning).
    QString ErrorText() const { return m_error; }

signals:
    void PlayDone();
    void Started();
    void Opened();
    // Decoding failed while the file played: the path and the reason. PlayDone follows.
    void Error(const QString& file, const QString& reason);

private:
    struct Shared;
    struct Session;

    // The steps of a start, on the GUI thread, for the session whose ring is `shared`.
    void DecoderOpened(const std::shared_ptr<Shared>& shared, int rate, int channels, qint64 ms);
    void Primed(const std::shared_ptr<Shared>& shared);
    void StartFailed(const std::shared_ptr<Shared>& shared, const QString& reason);
    // The session's decoding, on its own thread.
    static void Decode(std::shared_ptr<Shared> shared, QPointer<QObject> player, QString file, qint64 startMs,
                       qint64 lengthMs);
    // Asks the length of m_openNext off the GUI thread (OpenFile).
    void AskLength();
    void Feed();
    void EndSession(bool notify);
    // Ends playback with Error, then PlayDone.
    void Fail(const QString& reason);
    bool StartSink();
    qint64 PlayedFrames() const;
    void AppendHistory(const char* data, qint64 frames);

    std::unique_ptr<Session> m_session;
    QTimer* m_feedTimer = nullptr;
    bool m_paused = false;
    bool m_closed = false;
    double m_length = 0;
    int m_rate = 0;
    QString m_error;
    quint64 m_openRequest = 0; // bumped by each OpenFile and Play: older answers are dropped
    bool m_openAsking = false; // a length is on its way
    QString m_openNext;        // the file whose length is asked next
};

} // namespace components
