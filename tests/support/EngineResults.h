// Taking a list engine's results in a test, as the window takes them.
#pragma once

#include "itemlists/ListEngine.h"

#include <QtTest>

#include <functional>

namespace testsupport {

// Hands each result of a started engine to `take`, in the order of its
// items, as they come; false when they did not all come within `timeoutMs`.
inline bool takeEachResult(itemlists::ListEngine& engine,
                           const std::function<void(const itemlists::ListEngine::Result&)>& take,
                           int timeoutMs = 600000) {
    return QTest::qWaitFor(
        [&] {
            while (const itemlists::ListEngine::Result* r = engine.Next()) {
                take(*r);
                engine.Release();
            }
            return engine.AllTaken();
        },
        timeoutMs);
}

} // namespace testsupport
