// The media workers: FFmpeg examines and decodes files in worker processes
// (WorkerProcess.h), never in this one. Examining goes through a fixed pool,
// so that a list of any length, probed from any number of threads, has as
// many files open at once as the pool has workers and no more; a decoder
// holds a worker of its own for as long as its file is open, and hands it
// back for the next one when it closes.
#pragma once

#include "components/MediaExamine.h"
#include "components/WorkerProcess.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace components::media {

// How many files are examined at once at most.
int ExaminerCount();

// Examines the file in a worker of the pool (MediaExamine.h). A worker that
// dies, passes a limit or its deadline on the file, or answers beyond belief
// is replaced. A file lost with its worker (which crashed, was killed or
// stopped answering) is asked once more of another; one that passes a limit,
// or is lost again, gives OpenOverMemory, OpenOverTime or OpenExaminerFailed
// (cAudioConverter::OpenResult). When no worker can be started,
// OpenNoExaminer, and ExaminerStartError() says why.
MediaFacts Examine(const QString& path);
QString ExaminerStartError();
// Sends the examinations of these files ahead, on behalf of the calling
// thread, as far as the pool has room: its next Examine of one of them takes
// the answer that is already there or on its way. For a thread that
// examines a run of files (a list's records), so that the workers go from
// file to file without waiting for it.
void ExamineAhead(const QStringList& paths);
// The tags of a file, read in a worker of the pool.
bool ReadTags(const QString& path, TagTexts& out);

// A worker for one decoder; null, with the reason, when none can be started.
// One more is kept started for the next decoder.
std::unique_ptr<WorkerProcess> TakeDecoder(QString* why);
// Back from a decoder whose file is closed: kept for the next one if it is
// still sound, else let go.
void GiveBackDecoder(std::unique_ptr<WorkerProcess> worker);

// Starts an examining and a decoding worker on another thread, once, so that
// the first file examined, played or converted need not wait for a worker
// to start (which takes tens of milliseconds). The components that read
// files ask for it when they are made.
void PrepareInBackground();

// The processes of the workers that now run (tests watch and stop them).
std::vector<pid_t> ExaminerPids();
std::vector<pid_t> DecoderPids();    // decoders in use
std::vector<pid_t> LiveWorkerPids(); // every worker, busy or idle
// Stops every idle worker and waits until each has ended (tests measure what
// the workers used once they are gone).
void StopIdleWorkers();

} // namespace components::media
