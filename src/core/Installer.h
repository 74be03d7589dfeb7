// Plays the installer's part at start: the settings keys listed in the
// installation folder's seed are created when missing, with the initial
// values the seed gives them (existing keys and values are never touched),
// and missing assets are copied into the program folder.
#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace core {

// What the installer's part still has to do, found without writing anything.
struct InstallPlan {
    struct Key {
        QString path; // with its hive: HKEY_LOCAL_MACHINE\SOFTWARE\...
        QList<std::pair<QString, QString>> values;
    };
    bool seedRead = false;
    QList<Key> keys;                           // the seed's keys the store lacks
    QList<std::pair<QString, QString>> assets; // source and target of each missing asset
};

// Reads the seed of `installFolder` and looks for its keys in the store and
// its assets in the program folder. Writes nothing (a store file that does
// not exist yet is not created: every key is then missing).
InstallPlan PlanInstallFromSeed(const QString& installFolder);
// Creates the keys and copies the assets of `plan` that are still missing.
// The same result as InstallFromSeed.
bool ApplyInstallPlan(const InstallPlan& plan, bool withValues = true);

// False when the installation folder holds no seed (a broken installation;
// nothing is created or copied then), or when a key of the seed could not be
// created (for example because the settings store is unusable). The start-up
// check then finds no settings key and refuses to run.
// `withValues` false creates the keys empty (tests of the settings' own defaults).
bool InstallFromSeed(bool withValues = true);

} // namespace core
