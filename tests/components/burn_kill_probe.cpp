// Burns the WAV files given after the first argument to virtual drive D:
// (CORVANE_VIRTUAL_DRIVES) and kills itself with SIGKILL where the first
// argument says: "writing" (as the second track starts), or the number of
// a step of storing the image (cAudioBurner::CommitStep), that number after
// "nolinks:" for a file system that takes no hard links. tst_burner looks at
// what the drive holds after each.
#include "components/cAudioBurner.h"
#include "files/OutputFiles.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 100;
    QString killAt = QString::fromLocal8Bit(argv[1]);
    if (killAt.startsWith(QLatin1String("nolinks:"))) {
        files::PartialFile::SetNoHardLinksForTesting(true);
        killAt = killAt.mid(8);
    }
    using components::cAudioBurner;
    int track = 0;
    if (killAt == QLatin1String("writing"))
        cAudioBurner::SetTrackGateForTesting([&track] {
            if (++track == 2) std::raise(SIGKILL);
        });
    else
        cAudioBurner::SetCommitGateForTesting([step = killAt.toInt()](qint32 reached) {
            if (reached == step) std::raise(SIGKILL);
        });
    cAudioBurner burner;
    for (int i = 2; i < argc; ++i)
        if (!burner.AddTrack(QString::fromLocal8Bit(argv[i]))) return 101;
    const qint32 result = burner.BurnCD(QStringLiteral("D"), cAudioBurner::kMaxSpeed);
    std::fprintf(stderr, "the burn ended with %d instead of being killed\n", int(result));
    return 102;
}
