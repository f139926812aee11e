// The databases the oracle tests read: every .mdb under the access/ and tavi/
// fixture folders, with the passwords of those that have one.
#pragma once

#include <string>
#include <vector>

#include "tests/oracle/readers.h"

namespace oracle {

std::vector<Fixture> AllFixtures();

// A test name made of the path below the fixture folder.
std::string FixtureTestName(const Fixture& fixture);

}  // namespace oracle
