#pragma once

#include "audio/TaggedOutput.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace threads {
class JobThread;
} // namespace threads

namespace components {

// The audio joiner: a list of inputs (each whole or a range of it), joined in
// list order into one file of the output format, with the seven tags.
//
// StartJoin returns at once; the work runs on a job thread: every input is
// decoded, brought to the output's rate and channels and fed to one encoder,
// so the output holds the inputs back to back, exact to the sample.
// Progress(index, percent) follows each input (and Note after an input that
// could be read only in part), then exactly one of Done, Error or Aborted
// arrives, queued on the thread the joiner lives in.
//
// The output is written under a partial name beside the destination and
// renamed over it only when complete: an aborted or failed join leaves no
// output (and an existing destination as it was).
//
// The output's format (1 WAV, 2 ACM WAV, 3 MP3, 4 WMA, 5 OGG, 6 APE), its
// settings, destination and tags are TaggedOutput's.
class cAudioJoin : public audio::TaggedOutput {
    Q_OBJECT

public:
    // Codes of the Error event: TaggedOutput's (OutputError, those the
    // converter gives for the same faults), and this one of its own.
    enum JoinError : qint32 {
        ErrNothingToJoin = 7,
    };

    explicit cAudioJoin(QObject* parent = nullptr);
    ~cAudioJoin() override;

    // The join list. Indexes are 1-based, in the order of AddFile.
    qint32 FileCount() const { return qint32(m_inputs.size()); }
    // Appends an input: start and length in seconds, both -1 for the whole
    // file; a length of 0 or less runs to the end of the file.
    void AddFile(const QString& path, qint32 start, qint32 length);
    // Removes an input; an index outside 1..FileCount() changes nothing.
    void RemoveFile(qint32 index);
    // The path of an input with its start and length (an empty path and -1, -1
    // for an index outside the list).
    QString GetFile(qint32 index, qint32& start, qint32& length) const;

    // Joins the list into DestinationFile; returns at once. While a join runs,
    // a new start is answered by Error(ErrBusy).
    void StartJoin();
    // Answered by Aborted when a join runs.
    void Abort();
    // Makes sure nothing of an unfinished output stays: a running join is
    // stopped as by Abort, and its partial file is gone before Aborted
    // arrives; a stopped join has left none (it removes its own as it stops).
    void Cleanup();
    // Releases everything: a running join is aborted (and answered by
    // Aborted), the list and the tags are emptied.
    void Close();
    bool IsJoining() const;

signals:
    // index: 1-based input being joined; percent: 0 to 100 within it.
    void Progress(qint32 index, qint32 percent);
    void Done();
    void Error(qint32 code, const QString& description);
    void Aborted();
    // After an input's last Progress: a line for the log about it (an input
    // that could be read only in part).
    void Note(const QString& text);

private:
    struct Input {
        QString path;
        qint32 start = -1;
        qint32 length = -1;
    };

    QList<Input> m_inputs;
    std::unique_ptr<threads::JobThread> m_thread; // last, so it stops a running join first
};

} // namespace components
