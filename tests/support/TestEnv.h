// A private world for one test: every folder the program writes to points
// into one temporary folder, power-off is disabled and scripted services are
// installed. Create one before anything reads a path or the registry.
#pragma once

#include <QByteArray>

#include "ScriptedServices.h"

#include <QTemporaryDir>

namespace testsupport {

// A build with AddressSanitizer, whose workers keep their error output for
// its reports.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCheckingBuild = true;
#else
constexpr bool kCheckingBuild = false;
#endif
// Such a build keeps freed memory aside for a while, maps shadow memory
// beside the program's and runs its workers without their memory limit:
// how high memory peaks is judged in the plain build.
constexpr bool kPeakMemoryHolds = !kCheckingBuild;

class TestEnv {
public:
    // `seedRegistry` plays the installer's part: the settings keys (without the
    // seed's initial values) and the assets.
    explicit TestEnv(bool seedRegistry = true);
    ~TestEnv();

    QString root() const { return m_dir.path(); }
    QString home() const;       // CORVANE_HOME (the program folder)
    QString registry() const;   // CORVANE_REGISTRY
    QString drivesRoot() const; // parent of the virtual drive folders
    // Creates a virtual drive folder and adds it to CORVANE_VIRTUAL_DRIVES.
    QString addVirtualDrive(const QString& name);
    // A path inside the temporary folder (the folder is created).
    QString path(const QString& relative) const;

    ScriptedServices& services() { return *m_services; }

private:
    QTemporaryDir m_dir;
    ScriptedServices* m_services = nullptr;
    QStringList m_drives;
};

// The desktop's opener of a test: an "xdg-open" in the test's folder, put
// first on PATH while this lives. It notes each argument it is given (Calls())
// and ends with `exitCode`; with holdUntilReleased it ends only once
// Release() was called.
class FakeOpener {
public:
    FakeOpener(const TestEnv& env, int exitCode, bool holdUntilReleased = false);
    ~FakeOpener();
    QStringList Calls() const;
    void Release();

private:
    QString m_dir;
    QByteArray m_oldPath;
};

// The bytes of a file; empty when it cannot be read.
QByteArray fileBytes(const QString& path);
// Writes `bytes` as the whole file; false when it could not be written in full.
bool writeFileBytes(const QString& path, const QByteArray& bytes);
// Runs the pending deleteLater()s (windows that unload themselves on close).
void processDeletes();
// The names in a folder, files and folders, hidden ones too, by name.
QStringList folderEntries(const QString& folder);
// Every file below a folder, sub-folders and hidden ones included, as paths
// relative to it, sorted.
QStringList filesBelow(const QString& folder);

} // namespace testsupport
