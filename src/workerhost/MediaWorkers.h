// The media workers: files are examined and decoded in worker processes
// (WorkerProcess.h), never in this one. Examining goes through a fixed pool
// of workers that read the files' own headers and load no FFmpeg, so that a
// list of any length, probed from any number of threads, has as many files
// open at once as the pool has workers and no more; a file whose headers
// leave its examination open goes on to a worker with FFmpeg, as many at
// once as the pool has workers. A decoder holds a worker with FFmpeg of its
// own for as long as its file is open, and hands it back for the next one
// (or for such an examination) when it closes.
#pragma once

#include "wire/Examination.h"
#include "workerhost/SourceFile.h"
#include "workerhost/WorkerProcess.h"

#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace workerhost::media {

// How many files are examined at once at most by their headers, and at most
// by FFmpeg beside them (those the headers leave open).
int ExaminerCount();

// Examines the file in a worker of the pool (MediaExamine.h). A worker that
// dies, passes a limit or its deadline on the file, or answers beyond belief
// is replaced. A file lost with its worker (which crashed, was killed or
// stopped answering) is asked once more of another; one that passes a limit,
// or is lost again, gives Examination::OverMemory, OverTime or
// ExaminerFailed. When no worker can be started, NoExaminer, and
// ExaminerStartError() says why.
wire::MediaFacts Examine(const QString& path);
QString ExaminerStartError();
// Sends the examinations of these files ahead, on behalf of the calling
// thread, as far as the pool has room: its next Examine of one of their
// paths takes the answer that is already there or on its way. For a thread
// that examines a run of files (a list's records, the files of one Add
// Files), so that the workers go from file to file without waiting for it.
// Each is a file the caller checked (OpenSourceFile): Examine answers from
// that check, and sends the file the caller opened when the pool had no room
// for it here (a later ExamineAhead sends it once there is), so that the
// file examined is the one checked and nothing checks it again.
void ExamineAhead(std::vector<SourceFile> files);
// The tags of a file, read in a worker of the pool.
bool ReadTags(const QString& path, wire::TagTexts& out);

// What the examinations of one run of files (a list being read) may spend
// on files that pass their limits, so that a list of hostile files costs a
// bounded few of them at the whole limit and the rest far less. A request is
// sent with the whole CPU limit (wire::kExamineCpuMs) while one of the run's
// few whole places is free (as many as the pool has workers) and its costly
// files have spent less than kCostlyCpuMs; otherwise with kShortCpuMs, far
// more than an ordinary file takes, and room for a length measured by
// decoding (MediaExamine.h). A file that passes the short limit is
// asked again at the whole one while the budget lasts; once it is spent, it
// is refused with Examination::OverBudget. A costly
// file is one that passed a limit, or one answered at the whole limit after
// more CPU than the short one: what the worker spent is read from its CPU
// clock by the program, never taken from what the worker says.
class ExaminationBudget {
public:
    static constexpr int kCostlyCpuMs = 4500; // three files at the whole limit
    static constexpr int kShortCpuMs = 500;

    // The limit of a request about to be sent: the whole one when a place
    // is free and the budget lasts (the place is then taken), else the short one.
    int Take();
    // A place for a request asked again at the whole limit, waited for while
    // the budget lasts (at most `waitMs`); false once it is spent.
    bool TakeWhole(int waitMs);
    // A request sent with `cpuMs` is done with; `chargedMs`: what it spent
    // past what an ordinary file takes (0: nothing costly).
    void Settle(int cpuMs, int chargedMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_spentMs = 0; // by costly files at the whole limit
    int m_whole = 0;   // requests out at the whole limit
};

// The examinations and tag reads of the calling thread are charged to the
// budget while this lives.
class BudgetScope {
public:
    explicit BudgetScope(std::shared_ptr<ExaminationBudget> budget);
    ~BudgetScope();
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

private:
    std::shared_ptr<ExaminationBudget> m_previous;
};

// While this lives, the calling thread's requests go to the examiner it
// sent to last as long as that has room. For threads that each send a run
// of files ahead beside one another (a list's reading): each then reads its
// own answers as they come, rather than wait for another thread to read
// them and wake it.
class OneExaminerScope {
public:
    OneExaminerScope();
    ~OneExaminerScope();
    OneExaminerScope(const OneExaminerScope&) = delete;
    OneExaminerScope& operator=(const OneExaminerScope&) = delete;

private:
    bool m_previous;
};

// A worker for one decoder; null, with the reason, when none can be started.
// One given back idle is taken first, else one is made then: a copy of the
// parent with FFmpeg, ready in a few milliseconds once that has started (its
// start, on the first need, takes about a tenth of a second more; the caller
// is off the GUI thread).
std::unique_ptr<WorkerProcess> TakeDecoder(QString* why);
// Back from a decoder whose file is closed: kept for the next one if it is
// still sound, else let go.
void GiveBackDecoder(std::unique_ptr<WorkerProcess> worker);

// Starts an examining worker on another thread where the pool has none and
// none is on its way, so that the next file examined need not wait for the
// examiners' parent to start (some 20 ms: it reads headers only and loads no
// FFmpeg); every examiner after it is a copy of the parent, made in a few.
// The parent that has FFmpeg (for decoders, and for the files whose headers
// leave their examination to it) starts when something first needs it,
// about a tenth of a second. The components that read files ask for it
// when they are made. The starts count as under way from the call
// (StopIdleWorkers waits for them). `whenNoExaminer`, when given and no
// worker with FFmpeg has started yet, is told once, on another thread, why
// the next examiner could not be started, or else the first worker with
// FFmpeg, if it cannot.
void PrepareInBackground(std::function<void(const QString& why)> whenNoExaminer = {});

// The processes of the workers that now run (tests watch and stop them).
std::vector<pid_t> ExaminerPids();
std::vector<pid_t> DecoderPids();    // decoders in use
std::vector<pid_t> LiveWorkerPids(); // every worker, busy or idle
// Stops every idle worker and waits until each has ended (tests measure what
// the workers used once they are gone); the parent that makes them stays
// (WorkerProcess::StopParents).
void StopIdleWorkers();
// Tests: `watch` is told, under the pools' lock, of every Examine and
// ReadTags as it is called about a file and as it returns, and of every
// request sent to an examining worker (ahead too) and done with (answered,
// or lost with its worker); empty: nothing is told.
enum class RequestEvent { Asked, Answered, Sent, Done };
void SetRequestWatchForTesting(std::function<void(RequestEvent event, const QString& path)> watch);
// Tests: how long a list's threads wait for the examiners at hand before
// the pool grows for them (0: as the program has it), so that a test tells
// the rule from the machine's speed.
void SetGrowDelayForTesting(int milliseconds);

} // namespace workerhost::media
