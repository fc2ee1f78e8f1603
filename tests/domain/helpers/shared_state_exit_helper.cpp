// A program whose only use of the domain's shared state is making it: its first database comes
// from the shared state, and the process ends without cleaning anything up. Under the sanitizers
// a database that outlives a list it leaves at its end shows as a failure.
#include "domain/UnitCV100Globals.h"
#include "database/MiniDBUnit.h"

#include <cstdio>

int main() {
    clavora::TMiniDB& db = clavora::mainDB();
    std::printf("%d\n", db.isLoaded() ? 1 : 0);
    return 0;
}
