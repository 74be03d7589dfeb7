// A CDDB server's answers: any bytes as the whole conversation, fed in
// pieces as a socket delivers them.
#include "FuzzSupport.h"

#include "discs/CddbSession.h"

using discs::CddbSession;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The two strings are the commands the session sends; the answers checked below are driven
    // only by the fuzzed bytes.
    CddbSession session(QStringLiteral("cddb hello user host client v1"),
                        QStringLiteral("cddb query 0a000b02 2 150 300 13"));
    // Steps build up across every Feed call, so each check below sees the whole conversation in
    // order.
    QList<CddbSession::Step> steps;
    // Uneven pieces, so that lines are cut anywhere.
    for (qsizetype at = 0, piece = 1; at < bytes.size() && !session.Over();
         at += piece, piece = piece * 3 % 97 + 1)
        session.Feed(bytes.mid(at, piece), steps);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const bool last =
            steps[i].kind == CddbSession::StepKind::Fail || steps[i].kind == CddbSession::StepKind::Entry;
        // A Fail or Entry step must be the very last step, and only when the session is over; one
        // earlier, or missing at the end, is a fault.
        if (last != (i + 1 == steps.size() && session.Over())) fuzzing::Broken("a step after the end");
        if (steps[i].kind == CddbSession::StepKind::Send &&
            (steps[i].text.contains(QLatin1Char('\n')) || steps[i].text.contains(QLatin1Char('\r'))))
            fuzzing::Broken("a command that would split into two");
    }
    // The entry is read only when the session ended with an Entry step.
    if (session.Over() && !steps.isEmpty() && steps.last().kind == CddbSession::StepKind::Entry) {
        const CddbSession::Entry& entry = session.entry();
        // A disc holds at most 99 tracks.
        if (entry.tracks.size() > 99) fuzzing::Broken("more tracks than a disc holds");
    }
    return 0;
}
