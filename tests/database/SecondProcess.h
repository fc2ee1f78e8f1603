#pragma once
// Kept where the database tests look for it; the helper lives in the test support.
#include "support/SecondProcess.h"
