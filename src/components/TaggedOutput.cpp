/*
 * Keeps the ACM tag and format names in m_setup as given, with no check of either.
 */
#include "components/TaggedOutput.h"

namespace components {

TaggedOutput::TaggedOutput(QObject* parent) : QObject(parent) {}

void TaggedOutput::SetACMSettings(const QString& tagName, const QString& formatName) {
    m_setup.ACMTag = tagName;
    m_setup.ACMFormat = formatName;
}

} // namespace components
