// What adding a file to an items list decides about one path, without any
// window: whether it is taken at all, and the item row it becomes. The Add
// Files window (frmStat.h) runs this on a job thread.
#pragma once

#include "itemlists/ItemRows.h"
#include "wire/Examination.h"
#include "wire/TagTexts.h"
#include "workerhost/SourceFile.h"

#include <QString>

namespace components {
class cAudioConverter;
}

namespace itemlists {

// The extension of the path (text after the last "." of its last element),
// lower-cased, occurs somewhere in the lower-cased supported-files filter.
// A part of the filter text passes, not only a listed pattern: "mp3", "MP3",
// "wave", "mp" and an empty extension pass; "ape", "flac" and "mid" do not.
bool SupportAudioFile(const QString& sFileName);

// Removes the first occurrence, and only the first, of each of : ? < > \ / * |
// in this order.
QString getLegaName(const QString& sPath);

// The default tag texts an added row gets when the tags are not copied from
// the file, taken from the settings once per add (the settings belong to the
// GUI thread).
struct AddTagDefaults {
    bool copyFromSource = false;
    wire::TagTexts tags;
    static AddTagDefaults FromSettings();
};

// The fate of one path.
struct AddFileResult {
    enum Kind {
        Skipped, // a folder or an unsupported extension: no row, no message
        Refused, // cannot be added: "Cannot add " + path, and `reason`
        Added,   // `row` is the new item row
    };
    Kind kind = Skipped;
    QString reason; // why it was refused, as a sentence
    ItemRow row;
};

// Why the file at `path` was refused, its examination having found
// `examined` (cAudioConverter::examination()), as a sentence in the user's
// terms; what Add Files and Item Properties say of a file that cannot be
// examined.
QString RefusalReason(const QString& path, wire::Examination examined);

// The message of a refused path: "Cannot add " and the path, then the
// reason, both as the caller shows them (controls::ShownLine).
QString CannotAddText(const QString& path, const QString& reason);

// What is known of a path before it is examined: by its name, and by the
// one check of its file (workerhost::OpenSourceFile), which the examination
// then answers from. A folder or an unsupported extension is skipped; a
// file that is no regular one, is empty, has a line break in its path (an
// items list, a text of lines, cannot keep it), or cannot be read is
// refused; any other is to be examined, `file` holding it checked and open.
struct AddFileCheck {
    bool examine = false;
    AddFileResult result; // skipped or refused
    workerhost::SourceFile file;
};
AddFileCheck CheckFileForList(const QString& path);

// Examines a path CheckFileForList passed, whose checked file the calling
// thread handed to the examination (workerhost::media::ExamineAhead), with
// the converter (OpenSource; the file stays open until the next OpenSource
// or Close) and builds its row: marked, audio icon, the cleaned file name,
// the length rounded to whole seconds (halves to even), byte count,
// creation time, whole range and the tags. The size text ("Size") is left
// empty: it follows the locale of the services, which belong to the GUI
// thread, while this may run on another.
AddFileResult ExamineFileForList(const QString& path, components::cAudioConverter& converter,
                                 const AddTagDefaults& defaults);

// Both, for one path.
AddFileResult ProbeFileForList(const QString& path, components::cAudioConverter& converter,
                               const AddTagDefaults& defaults);

} // namespace itemlists
