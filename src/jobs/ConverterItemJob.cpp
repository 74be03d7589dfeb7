/*
 * Adapts the converter component to ItemJob. The constructor forwards the converter's Progress,
 * Done, Error, Aborted and Note signals to the job's own. BeginRun applies the output settings
 * once per run. StartItem then sets the tags, source, optional range and destination before
 * StartConvert. Abort and Close pass straight to the converter.
 */
#include "jobs/ConverterItemJob.h"

#include "components/cAudioConverter.h"

namespace jobs {

ConverterItemJob::ConverterItemJob(components::cAudioConverter* converter, QObject* parent)
    : ItemJob(parent) {
    // With no converter given, the job makes one and keeps it in m_own, so it lives exactly as
    // long as the job.
    if (!converter) {
        m_own = std::make_unique<components::cAudioConverter>();
        converter = m_own.get();
    }
    m_converter = converter;
    using C = components::cAudioConverter;
    connect(m_converter, &C::Progress, this, &ItemJob::Progress);
    connect(m_converter, &C::Done, this, &ItemJob::Done);
    connect(m_converter, &C::Error, this, &ItemJob::Error);
    connect(m_converter, &C::Aborted, this, &ItemJob::Aborted);
    connect(m_converter, &C::Note, this, &ItemJob::Note);
}

ConverterItemJob::~ConverterItemJob() = default;

void ConverterItemJob::BeginRun(const OutputSettings& output) {
    ApplyOutputSettings(*m_converter, output);
}

void ConverterItemJob::StartItem(const ItemRequest& item) {
    if (item.tags) ApplyTags(*m_converter, *item.tags);
    m_converter->setSourceFile(item.source);
    // Range start and length are set only for a ranged item; an unranged item leaves the
    // converter's range values untouched.
    if (item.ranged) {
        m_converter->setRangeStart(item.rangeStart);
        m_converter->setRangeLength(item.rangeLength);
    }
    m_converter->setDestinationFile(item.destination);
    m_converter->StartConvert();
}

void ConverterItemJob::Abort() {
    m_converter->Abort();
}

void ConverterItemJob::Close() {
    m_converter->Close();
}

} // namespace jobs
