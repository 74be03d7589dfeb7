#pragma once

#include "audio/TaggedOutput.h"
#include "wire/Examination.h"

#include <QObject>
#include <QString>
#include <QTime>

#include <functional>
#include <memory>

namespace threads {
class JobThread;
} // namespace threads

namespace components {

// The audio converter. It examines files (length, format, tags) and lists the
// codecs the encoders offer; every examining call but OpenSourceLater is
// synchronous: the caller's thread waits while a media worker process reads
// the file (MediaWorkers.h), so the GUI thread uses OpenSourceLater; the
// enumeration signals are emitted before the enumerating call returns.
//
// It also converts one file at a time: StartConvert returns at once, the work
// runs on a job thread, and Progress, then exactly one of Done, Error or
// Aborted arrive queued on the thread the converter lives in. A handler of
// Done or Error may set up and start the next conversion.
//
// The output's format, settings, destination and tags are TaggedOutput's.
class cAudioConverter : public audio::TaggedOutput {
    Q_OBJECT
    Q_PROPERTY(QString SourceFile READ SourceFile WRITE setSourceFile)
    Q_PROPERTY(qint32 RangeStart READ RangeStart WRITE setRangeStart)
    Q_PROPERTY(qint32 RangeLength READ RangeLength WRITE setRangeLength)

public:
    // Results of OpenSource: one for each result of an examination, by the
    // same name after "Open" (Examination.h says what each means).
    enum OpenResult : qint32 {
        OpenOk = 0,
        OpenNoFile = 1,
        OpenNotMedia = 2,
        OpenNoAudio = 3,
        OpenNoDecoder = 4,
        OpenTooManyChannels = 5,
        OpenBeyondBounds = 6,
        OpenOverMemory = 7,
        OpenOverTime = 8,
        OpenExaminerFailed = 9,
        OpenNoExaminer = 10,
        OpenOverBudget = 11,
    };

    // Flag of EnumACMTags: list only the tags a source of the given format can be converted to.
    static constexpr qint32 ACM_FORMATENUMF_CONVERT = 0x100000;

    explicit cAudioConverter(QObject* parent = nullptr);
    ~cAudioConverter() override;

    // Examines the file and keeps it open; 0 (OpenOk) = readable. On any other
    // result nothing stays open and Duration/SampleRate/Channels/BitsPerSample are 0.
    qint32 OpenSource(const QString& path);
    // OpenSource for the GUI thread: returns at once, the file is examined on
    // another thread, and `done` gets OpenSource's result on the converter's
    // thread when the answer comes, the file then open as after OpenSource.
    // An answer that a later OpenSource, OpenSourceLater or Close replaced, or
    // that comes after the converter is gone, is dropped.
    void OpenSourceLater(const QString& path, std::function<void(qint32)> done);
    // What the examination behind the last answer of OpenSource or
    // OpenSourceLater found, in its own terms (Examination.h): why a file
    // was refused, in the words a list gives for it. Examination::NoFile
    // before any answer and after Close.
    wire::Examination examination() const { return m_examination; }
    // With an examination that found no format read: the format of audio
    // the file's first bytes name, as the worker read them (UnreadFormat).
    wire::UnreadFormat unreadFormat() const { return m_unreadFormat; }
    // Of the open file: length in milliseconds, rate in Hz, channels (1 = mono),
    // bits per sample (the decoded sample width; 16 for compressed formats that
    // decode to floating point).
    qint32 Duration() const;
    qint32 SampleRate() const;
    qint16 Channels() const;
    qint32 BitsPerSample() const;
    // Of the open file: the audio stream's bit rate in kbit/s (192 for a
    // 192 kbit/s MP3, 1411 for CD-quality PCM); 0 when the file states none.
    qint32 BitRate() const;
    void CloseSource();
    // Releases everything the instance holds (a running conversion is aborted and
    // answered by Aborted); OpenSource works again afterwards.
    void Close();

    // Loads the file's tags into the seven tag properties. Each call starts from
    // empty tags, so a file that cannot be read leaves all seven empty. True when
    // the file could be read (tags or not).
    bool ReadTags(const QString& path);

    // A time of day whose "HH:mm:ss" text shows the count as two-digit fields
    // (counts of a day or more wrap, as a time of day does).
    static QTime SecondsToTime(qint32 seconds);

    // Emits ACMTagItem once per codec of the WAV container, before returning.
    // With ACM_FORMATENUMF_CONVERT only the codecs that can encode a source of the
    // given rate/channels/bits are listed; with 0 every codec is.
    void EnumACMTags(qint32 formatTag, qint32 samplesPerSec, qint32 channels, qint32 bitsPerSample,
                     qint32 flags);
    // Emits ACMFormatItem once per format of the named codec, before returning.
    // An unknown name lists nothing.
    void EnumACMFormats(const QString& tagName);

    // The WMA encoders and their formats, 0-based, in a fixed order. Indexes out
    // of range give 0 / an empty name.
    qint32 WMACodecCount() const;
    QString WMACodecName(qint32 index) const;
    qint32 WMAFormatCount(qint32 codecIndex) const;
    QString WMAFormatName(qint32 codecIndex, qint32 formatIndex) const;

    QString SourceFile() const { return m_sSourceFile; }
    void setSourceFile(const QString& path) { m_sSourceFile = path; }
    // The part of the source to convert, in seconds; a length of 0 runs to the
    // end. The range applies to the next StartConvert only.
    qint32 RangeStart() const { return m_lRangeStart; }
    void setRangeStart(qint32 seconds) { m_lRangeStart = seconds; }
    qint32 RangeLength() const { return m_lRangeLength; }
    void setRangeLength(qint32 seconds) { m_lRangeLength = seconds; }
    // Converts SourceFile into DestinationFile with the seven tags; returns at
    // once. While a conversion runs, a new start is answered by Error(ErrBusy).
    void StartConvert();
    // Answered by Aborted when a conversion runs; the destination is left as it was.
    void Abort();
    bool IsConverting() const;

signals:
    void ACMTagItem(const QString& name);
    void ACMFormatItem(const QString& name);

    void Progress(qint32 percent);
    void Done();
    void Error(qint32 code, const QString& description); // code: TaggedOutput::OutputError
    void Aborted();
    // Before Done: a line for the log about the output (a source that could
    // be read only in part).
    void Note(const QString& text);

private:
    struct Source;
    std::unique_ptr<Source> m_source; // the examined file, null when none is open
    quint64 m_openRequest = 0;        // bumped by each open and Close: older answers are dropped
    wire::Examination m_examination = wire::Examination::NoFile;
    wire::UnreadFormat m_unreadFormat = wire::UnreadFormat::None;

    QString m_sSourceFile;
    qint32 m_lRangeStart = 0;
    qint32 m_lRangeLength = 0;
    std::unique_ptr<threads::JobThread> m_thread; // last, so it stops a running conversion first
};

} // namespace components
