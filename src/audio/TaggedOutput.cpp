/*
 * Stores the ACM codec choice as its tag and format names, without checking them.
 */
#include "audio/TaggedOutput.h"

namespace audio {

TaggedOutput::TaggedOutput(QObject* parent) : QObject(parent) {}

void TaggedOutput::SetACMSettings(const QString& tagName, const QString& formatName) {
    m_setup.ACMTag = tagName;
    m_setup.ACMFormat = formatName;
}

} // namespace audio
