#pragma once
// A wait panel of a tool run that records, in order, what the run tells it: each begin with its
// total, each position, each end, and with each position what a probe the test gives says at
// that moment (say, whether the database file is still as it was).
#include "domain/ToolFrameUnit.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace clavora::test {

class RecordingToolProgress final : public TToolProgress {
public:
    enum class Kind { Begin, Position, End };
    struct Event {
        Kind kind;
        int32_t value = 0;
        bool probe = false;
    };

    void begin(int32_t total) override {
        events.push_back({Kind::Begin, total, false});
        open = true;
    }
    void setPosition(int32_t position) override {
        if (!open) ++positionsWhileClosed;
        events.push_back({Kind::Position, position, probe ? probe() : false});
    }
    bool cancelRequested() override { return false; }
    void end() override {
        if (open) events.push_back({Kind::End, 0, false});
        open = false;
    }

    // The positions told, in order.
    std::vector<int32_t> positions() const {
        std::vector<int32_t> out;
        for (const Event& e : events)
            if (e.kind == Kind::Position) out.push_back(e.value);
        return out;
    }
    // The last total begun; 0 when none.
    int32_t lastTotal() const {
        for (auto e = events.rbegin(); e != events.rend(); ++e)
            if (e->kind == Kind::Begin) return e->value;
        return 0;
    }

    std::function<bool()> probe;
    std::vector<Event> events;
    // Positions told while no panel stood (before the first begin or after an end).
    int positionsWhileClosed = 0;
    bool open = false;
};

} // namespace clavora::test
