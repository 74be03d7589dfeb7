// A point on a component's job thread where a test may hold or watch the
// work: an abort or a second start while it runs, a kill at a named step.
// Set from the test's thread, passed on the job thread; empty, it does nothing.
#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace threads {

template <typename... Args> class TestGate {
public:
    void Set(std::function<void(Args...)> gate) {
        const std::lock_guard lock(m_lock);
        m_gate = std::move(gate);
    }
    void Pass(Args... args) {
        std::function<void(Args...)> gate;
        {
            const std::lock_guard lock(m_lock);
            gate = m_gate;
        }
        if (gate) gate(args...);
    }

private:
    std::mutex m_lock;
    std::function<void(Args...)> m_gate;
};

} // namespace threads
