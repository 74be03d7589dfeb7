// Why an item of a list is not shown, and the words a list gives for the
// items it keeps out of sight (ItemsListHolder keeps their records).
#pragma once

#include "wire/Examination.h"

#include <QString>

#include <array>

namespace itemlists {

// Why an item of a list is not shown (its record is kept and written back,
// ItemsListHolder): each has its own words, so that a file that is there and
// sound is never said to be missing.
enum class HiddenReason {
    Unreadable,     // missing or unreadable
    NoAudio,        // there and readable, but holding no audio this program can use
    Limits,         // its examination passed the memory or time a worker may take on one file
    ListTime,       // its examination passed the shorter time left once the list's costly files
                    // had spent their share (media::ExaminationBudget)
    ExaminerFailed, // the process examining it failed, and again on another
    NoExaminer,     // no process could be started to examine it
};
constexpr int kHiddenReasonCount = 6;
using HiddenCounts = std::array<qint32, kHiddenReasonCount>;
// The reason for a file whose examination found `examined`
// (cAudioConverter::examination()).
HiddenReason HiddenReasonOf(wire::Examination examined);

// The count of items not shown, with why: for one reason its sentence, as
// "1 item not shown: its file is missing or unreadable" or "<n> items not
// shown: their files are missing or unreadable"; for several, "<n> items
// not shown: " and the count of each ("2 missing or unreadable, 1 beyond
// the examination's limits"). "" when there are none.
QString HiddenItemsText(const HiddenCounts& counts);
// The same in fewer words, for a status panel too narrow for the sentence:
// "<n> not shown: missing or unreadable" for one reason; for several,
// "<n> not shown: " and the count of each ("2 missing or unreadable,
// 1 no audio"). "" when there are none.
QString HiddenItemsShortText(const HiddenCounts& counts);

} // namespace itemlists
