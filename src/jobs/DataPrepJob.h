// The item job of the data-disc burner's preparation: each item converted by
// the converter into the temporary folder, or, with "Do not convert", copied
// there unchanged. The copy runs on a job thread like a conversion, so
// both modes share the batch run's events, abort and end.
#pragma once

#include "jobs/BatchRun.h"
#include "jobs/ItemJob.h"
#include "threads/JobThread.h"

#include <functional>
#include <memory>
#include <optional>

namespace jobs {

class DataPrepJob : public ItemJob {
    Q_OBJECT
public:
    // `converter`: the job that converts (the converter component by default).
    explicit DataPrepJob(std::unique_ptr<ItemJob> converter = {}, QObject* parent = nullptr);
    ~DataPrepJob() override;

    // True: the items are copied as they are.
    void setCopyMode(bool copy) { m_copy = copy; }
    bool copyMode() const { return m_copy; }
    ItemJob& converter() { return *m_converter; }

    void BeginRun(const OutputSettings& output) override;
    void StartItem(const ItemRequest& item) override;
    void Abort() override;
    void Close() override;

    // Copies `source` to `destination` through a temporary name beside it,
    // replacing no file of another name; false with a reason.
    static bool CopyFile(const QString& source, const QString& destination,
                         const std::function<bool(qint32 percent)>& keepGoing, QString* error);

private:
    std::unique_ptr<ItemJob> m_converter;
    threads::JobThread m_copier;
    bool m_copy = false;
};

// The preparation's batch run. It lives here, beside its item job, because
// the run is the first stage of DataDiscJob: that job starts it, burns what
// it produced and does the end of the job, so the run has none of its own.
// "Preparing to burn: <n> tracks.", then each
// converted item's "Start to convert: <name>..." in the log and the task
// label, "Ready." between the items and at the end instead of "Done." (at
// the end "Ready with errors (<n> of <m> failed).", logged too, when items
// failed), and no end-of-job events or balloon: the job's burn question
// follows. While
// `copying` says so, the items are not announced one by one and each keeps
// its source's extension; `convertedExtension` gives a converted item's (the
// run's output format's).
BatchPolicy DataPrepPolicy(std::function<bool()> copying,
                           std::function<std::optional<QString>()> convertedExtension);

} // namespace jobs
