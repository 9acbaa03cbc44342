// A tone queue for host tests: the entries the test put in, taken from the front one by one, as
// a host's player clock takes them.
#pragma once
#include <deque>

#include "base/host.h"

class QueueToneSource : public ToneSource {
public:
    std::deque<ToneEntry> entries;
    bool takeToneEntry(ToneEntry& entry) override
    {
        if (entries.empty()) return false;
        entry = entries.front();
        entries.pop_front();
        return true;
    }
};
