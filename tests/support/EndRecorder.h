// How a component's runs ended (its Done, Aborted and Error signals), in
// the order they came, for the tests of the components that report so.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

namespace testsupport {

struct EndRecorder {
    QStringList terminals; // "done", "aborted", "error"
    QList<qint32> codes;   // of each error
    QStringList descriptions;
    int timeoutMs; // a hang, not a slow machine

    template <class Component> EndRecorder(Component& c, int timeoutMs) : timeoutMs(timeoutMs) {
        QObject::connect(&c, &Component::Done, &c, [this] { terminals << "done"; });
        QObject::connect(&c, &Component::Aborted, &c, [this] { terminals << "aborted"; });
        QObject::connect(&c, &Component::Error, &c, [this](qint32 code, const QString& d) {
            terminals << "error";
            codes << code;
            descriptions << d;
        });
    }
    // Runs the events until `condition` holds; false if it never came to.
    bool waitUntil(const std::function<bool()>& condition) const {
        return QTest::qWaitFor(condition, timeoutMs);
    }
    // Runs the events until `count` runs have ended.
    bool waitFor(int count) const {
        return waitUntil([&] { return terminals.size() >= count; });
    }
};

} // namespace testsupport
