#pragma once
// The domain services in one include: the shared state and text table, the display texts, the
// words, the settings, the data-folder services, key systems, lookups, relations, sort keys,
// stock, passwords, the locksmith database and sandbox copies. Each concern has its own header
// (UnitCV100<Concern>.h); include one of them where only that concern is needed.
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Locksmith.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100Sandbox.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UnitCV100SortKeys.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100Vocabulary.h"
