/*
 * Sorts examination results into the reasons items are hidden, and words the counts of hidden
 * items for each reason. Reasons that belong to the file itself use the constants below. Reasons
 * from a worker's fault or limit take their words from WorkerProcess's table, looked up by one
 * representative result of that reason. HiddenItemsText gives the long form and
 * HiddenItemsShortText the brief one.
 */
#include "itemlists/HiddenReasons.h"

#include "workerhost/WorkerProcess.h"

#include <QStringList>

namespace itemlists {

HiddenReason HiddenReasonOf(wire::Examination examined) {
    using wire::Examination;
    // Results not listed here, NoFile among them, count as Unreadable.
    switch (examined) {
    case Examination::NotMedia:
    case Examination::NoAudio:
    case Examination::NoDecoder:
    case Examination::TooManyChannels:
        return HiddenReason::NoAudio;
    case Examination::BeyondBounds:
    case Examination::OverMemory:
    case Examination::OverTime:
        return HiddenReason::Limits;
    case Examination::OverBudget:
        return HiddenReason::ListTime;
    case Examination::ExaminerFailed:
        return HiddenReason::ExaminerFailed;
    case Examination::NoExaminer:
        return HiddenReason::NoExaminer;
    default:
        return HiddenReason::Unreadable;
    }
}

namespace {
using Words = workerhost::WorkerProcess::ListWords;
// The words of the reasons that are the file's own; the others are a
// worker's fault or limit, worded in the workers' one table.
constexpr Words kMissingWords = {"its file is missing or unreadable", "their files are missing or unreadable",
                                 "missing or unreadable", "missing or unreadable"};
constexpr Words kNoAudioWords = {"its file holds no audio this program can use",
                                 "their files hold no audio this program can use",
                                 "with no audio this program can use", "no audio"};

const Words& WordsOf(int reason) {
    using wire::Examination;
    // A result of each reason that a worker's fault or limit gives.
    auto table = [](Examination result) -> const Words& {
        return *workerhost::WorkerProcess::ExamineListWords(result);
    };
    // The int is cast back to the enum; Unreadable, and any value no case matches, falls through
    // to the missing-or-unreadable words.
    switch (HiddenReason(reason)) {
    case HiddenReason::Unreadable:
        break;
    case HiddenReason::NoAudio:
        return kNoAudioWords;
    case HiddenReason::Limits:
        // All three results of Limits (BeyondBounds, OverMemory, OverTime) share the words the
        // table gives for OverTime.
        return table(Examination::OverTime);
    case HiddenReason::ListTime:
        return table(Examination::OverBudget);
    case HiddenReason::ExaminerFailed:
        return table(Examination::ExaminerFailed);
    case HiddenReason::NoExaminer:
        return table(Examination::NoExaminer);
    }
    return kMissingWords;
}
} // namespace

QString HiddenItemsText(const HiddenCounts& counts) {
    qint32 total = 0;
    int reasons = 0;
    int only = 0;
    for (int i = 0; i < kHiddenReasonCount; ++i) {
        // Counts of zero or below are skipped entirely, adding neither to the total nor to the
        // reasons.
        if (counts[i] <= 0) continue;
        total += counts[i];
        ++reasons;
        // Holds the last reason with a positive count; it is read only when exactly one reason has
        // items.
        only = i;
    }
    if (total == 0) return QString();
    if (reasons == 1)
        return total == 1 ? QStringLiteral("1 item not shown: ") + QLatin1String(WordsOf(only).one)
                          : QString::number(total) + QStringLiteral(" items not shown: ") +
                                QLatin1String(WordsOf(only).many);
    // With several reasons, each gets its own count in reason order: counts of 2 and 1 give "3
    // items not shown: 2 …, 1 …".
    QStringList parts;
    for (int i = 0; i < kHiddenReasonCount; ++i)
        if (counts[i] > 0)
            parts << QString::number(counts[i]) + QLatin1Char(' ') + QLatin1String(WordsOf(i).count);
    return QString::number(total) + QStringLiteral(" items not shown: ") + parts.join(QStringLiteral(", "));
}

QString HiddenItemsShortText(const HiddenCounts& counts) {
    qint32 total = 0;
    QStringList reasons; // with their counts
    QString only;        // the one reason, without
    for (int i = 0; i < kHiddenReasonCount; ++i) {
        if (counts[i] <= 0) continue;
        total += counts[i];
        only = QLatin1String(WordsOf(i).brief);
        reasons << QString::number(counts[i]) + QLatin1Char(' ') + only;
    }
    if (total == 0) return QString();
    // One reason shows its brief words without a count, e.g. "4 not shown: " plus those words;
    // several reasons each carry their own count.
    return QString::number(total) + QStringLiteral(" not shown: ") +
           (reasons.size() == 1 ? only : reasons.join(QStringLiteral(", ")));
}

} // namespace itemlists
