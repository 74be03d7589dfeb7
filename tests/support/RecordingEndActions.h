// End-of-job actions that only record what a job ran at its end.
#pragma once

#include "jobs/Job.h"
#include "settings/SettingsVariables.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

// Each action in `calls`, in order ("sound", "folder <folder>", "program",
// "turn off <seconds>", "balloon <text>"), and by kind. The ticked boxes are
// `wanted`, or a window's list once `boxes` points at it
// (FakeBatchView::attach).
class RecordingEndActions : public jobs::EndActions {
public:
    QStringList calls;
    QStringList sounds, folders, balloons;
    int programs = 0;
    QList<qint32> turnOffs;
    QStringList wanted;
    const QStringList* boxes = nullptr;
    bool Wanted(const QString& box) const override { return (boxes ? *boxes : wanted).contains(box); }
    void PlaySound() override {
        calls << QStringLiteral("sound");
        sounds << settings::g_sPlayAtEnd;
    }
    void OpenFolder(const QString& f) override {
        calls << QStringLiteral("folder ") + f;
        folders << f;
    }
    void RunNoticApp() override {
        calls << QStringLiteral("program");
        ++programs;
    }
    void TurnOffCountdown(qint32 s) override {
        calls << QStringLiteral("turn off %1").arg(s);
        turnOffs << s;
    }
    void Balloon(const QString& t) override {
        calls << QStringLiteral("balloon ") + t;
        balloons << t;
    }
};

} // namespace testsupport
