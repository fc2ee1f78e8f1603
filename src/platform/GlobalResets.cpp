/*
 * Keeps one process-wide list of reset functions in the order they were registered and runs or
 * names them in that order.
 */
#include "platform/GlobalResets.h"

#include <algorithm>
#include <vector>

namespace clavora::platform {

namespace {

struct Entry {
    // Only the pointer is kept, so the text must outlive the list, as a string literal does.
    const char* name;
    GlobalReset reset;
};

// Made on first use: registrations run during static initialisation of other files.
std::vector<Entry>& entries() {
    static std::vector<Entry> list;
    return list;
}

} // namespace

void registerGlobalReset(const char* name, GlobalReset reset) {
    if (!reset) return;
    std::vector<Entry>& list = entries();
    if (std::any_of(list.begin(), list.end(), [reset](const Entry& e) { return e.reset == reset; })) return;
    list.push_back(Entry{name, reset});
}

void resetAllGlobals() {
    // A reset must not register another one, since growing the list would invalidate this loop.
    for (const Entry& e : entries()) e.reset();
}

QStringList globalResetNames() {
    QStringList names;
    for (const Entry& e : entries()) names << QString::fromLatin1(e.name);
    return names;
}

} // namespace clavora::platform
