// The tag texts of an MP3 file as a list shows them, from what its ID3 tags
// hold: the examination gives a file's tags so, and so does the MP3 Tags
// Editor for the rows of the file it saved, so that both give a row the same
// texts.
#pragma once

#include "wire/TagTexts.h"

#include <QString>

namespace id3 {
struct Mp3Tags;
}

namespace wire {

// A full date ("2001-03-14", "2001-03-14T10:00") stands for its year.
QString YearOfDate(const QString& date);

// The texts of id3::ReadMp3Tags, each cut to wire::kMaxTagChars, the year of
// a full date alone.
TagTexts TagTextsOfMp3(const id3::Mp3Tags& tags);

} // namespace wire
