// Adding many small files through the Add Files window to a list that
// already holds many rows (2,000 to 5,000 by default), against adding the
// same files to an empty list, the two taking turns for several rounds and
// compared by their medians: the work the GUI thread does per added file
// must not grow with the list. A GUI timer (every 10 ms) measures the
// longest pause between its ticks while the files are added. Before each
// add every cell of the grid is read through its accessible interface, as an
// assistive tool reading the list does; scripts/bench.sh runs it on a display
// with the desktop's accessibility bus (a private one) where it can, so that
// what the grid tells such a tool is measured too.
// Targets: ratio <= 1.2, longest GUI pause <= 250 ms.
// Usage: bench_bigadd [rows in the list, default 5000] [files added, default 2000];
// CORVANE_BENCH_ROUNDS sets the rounds (7)
#include "BenchSupport.h"
#include "ListReading.h"
#include "components/cAudioConverter.h"
#include "controls/cGrid.h"
#include "itemlists/ItemsListFile.h"
#include "listviews/ItemsGrid.h"
#include "listviews/frmStat.h"
#include "settings/SettingsVariables.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// `n`'s file: 0.2 s of a 16-bit mono tone at 22,050 Hz, its pitch and
// loudness its own, so that no two files hold the same samples.
QByteArray WavOfItem(int n) {
    constexpr int kRate = 22050, kFrames = kRate / 5;
    QByteArray pcm(kFrames * 2, Qt::Uninitialized);
    const double hz = 200.0 + (n % 4000) * 0.37, level = 3000.0 + (n % 7) * 1000.0;
    for (int i = 0; i < kFrames; ++i)
        qToLittleEndian<qint16>(qint16(std::lround(level * std::sin(2 * M_PI * hz * i / kRate))),
                                pcm.data() + 2 * i);
    QByteArray wav;
    auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav += "RIFF";
    u32(quint32(36 + pcm.size()));
    wav += "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    wav += "data";
    u32(quint32(pcm.size()));
    return wav + pcm;
}

// Makes `count` files named with `prefix` in `folder`, the items from `first` on.
QStringList MakeItems(const QDir& folder, const QString& prefix, int first, int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString p =
            folder.filePath(QStringLiteral("%1%2.wav").arg(prefix).arg(i, 5, 10, QLatin1Char('0')));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(WavOfItem(first + i)) < 0) return {};
        paths << p;
    }
    return paths;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int listed = bench::CountArg(argc, argv, 1, 5000);
    const int added = bench::CountArg(argc, argv, 2, 2000);

    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const QDir folder(dir.path());
    const QStringList listedPaths = MakeItems(folder, QStringLiteral("listed"), 0, listed);
    const QStringList addedPaths = MakeItems(folder, QStringLiteral("added"), listed, added);
    const QString list = folder.filePath(QStringLiteral("Bench.flst"));
    if (listedPaths.size() != listed || addedPaths.size() != added || !bench::WriteList(list, listedPaths)) {
        std::printf("bench_bigadd: FAILED: the files could not be written\n");
        return 1;
    }
    std::printf("bench_bigadd: %d WAV files (0.2 s each) added to a list of %d rows and to an empty one\n",
                added, listed);

    settings::g_bCopyID3FromSource = true;
    QWidget owner;
    owner.resize(800, 600);
    owner.show();

    cGrid* grid = nullptr;
    components::cAudioConverter converter;
    itemlists::ItemsListHolder holder;
    std::vector<double> stallsMs, emptyStallsMs;
    int rowsBefore = 0, rowsAfter = 0, walked = 0;
    bool orderKept = true;
    // A fresh grid holding `rows` of the list's items, then the files added
    // through the window while a GUI timer watches; the add's milliseconds.
    auto addTo = [&](bool toTheList, std::vector<double>& stalls) {
        // The grids of the rounds before are kept, hidden: Qt lets go of
        // the accessible cells a grid keeps one at a time, far slower than
        // the add itself, and the process ends without it.
        if (grid) grid->hide();
        grid = new cGrid(&owner);
        listviews::InitGridColumns(*grid, nullptr);
        grid->resize(780, 580);
        grid->show();
        if (toTheList) listviews::LoadItemsListToGrid(*grid, list, converter, holder, nullptr);
        rowsBefore = grid->Rows();
        if (rowsBefore != (toTheList ? listed : 0)) return -1.0;
        // An assistive tool that has read the list: every cell asked for
        // through the grid's accessible interface, which keeps them.
        int read = 0;
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
        QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
        for (int r = 0; cells && r < cells->rowCount(); ++r)
            for (int c = 0; c < cells->columnCount(); ++c)
                read += cells->cellAt(r, c) != nullptr;
        if (toTheList) walked = read;
        frmStat* window = frmStat::Load(&owner);
        qint64 longestGapNs = 0;
        QElapsedTimer sinceTick;
        QTimer timer;
        timer.setInterval(10);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        QStringList paths = addedPaths;
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        timer.start();
        window->AddFilesToList(paths, *grid, &owner, false);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed()); // the last stretch
        timer.stop();
        frmStat::Unload();
        stalls.push_back(double(longestGapNs) / 1e6);
        rowsAfter = grid->Rows();
        const int fileCol = grid->ColumnIndex(itemlists::COL_FILE);
        for (int i = 0; i < added && orderKept; ++i)
            orderKept = grid->CellText(rowsBefore + 1 + i, fileCol) == addedPaths[i] &&
                        grid->RowValue(rowsBefore + 1 + i).has_value();
        return rowsAfter == rowsBefore + added ? ms : -1.0;
    };
    bench::Turns turns;
    // An add takes some 50 ms, which the machine's other work moves by a
    // fifth: seven rounds, so that a few slowed ones move no median.
    if (!bench::Alternate(
            bench::Rounds(7), [&](int) { return addTo(true, stallsMs); },
            [&](int) { return addTo(false, emptyStallsMs); }, &turns)) {
        std::printf("bench_bigadd: FAILED: %d rows before the add, %d after, for %d files\n", rowsBefore,
                    rowsAfter, added);
        return 1;
    }
    const double stall = bench::Median(stallsMs);
    std::printf("  into %d rows: median %.0f ms (%.1f us per file; rounds %s)\n", listed, turns.Ours(),
                turns.Ours() * 1e3 / added, qPrintable(bench::EachRound(turns.ours)));
    std::printf("  into an empty list: median %.0f ms (%.1f us per file; rounds %s)\n", turns.Peer(),
                turns.Peer() * 1e3 / added, qPrintable(bench::EachRound(turns.peer)));
    std::printf("  longest GUI pause: into the list median %.1f ms (rounds %s), into the empty list median "
                "%.1f ms\n",
                stall, qPrintable(bench::EachRound(stallsMs)), bench::Median(emptyStallsMs));
    std::printf("  accessibility %s; %d cells read through it before the last add into the list\n",
                QAccessible::isActive() ? "active" : "not active", walked);
    std::printf("  peak memory (ru_maxrss): %.1f MB\n", bench::MaxRssMb());

    bench::Outcome o;
    o.name = "bench_bigadd";
    o.figure = QStringLiteral("%1 into %2 rows, stall %3 ms")
                   .arg(bench::Secs(turns.Ours() / 1e3))
                   .arg(listed)
                   .arg(stall, 0, 'f', 1);
    o.peer = QStringLiteral("into an empty list ") + bench::Secs(turns.Peer() / 1e3);
    o.ratio = turns.Ratio();
    o.target = "ratio <= 1.2, stall <= 250 ms";
    o.met = o.ratio <= 1.2 && stall <= 250.0;
    if (!orderKept) o.faults << "the added rows are not in the order of the files, or lack their lengths";
    const bool passed = bench::Conclude(o);
    std::fflush(stdout);
    std::_Exit(passed ? 0 : 1); // without taking the grids down (see above)
}
