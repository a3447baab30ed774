#pragma once

// Whole project files of every kind the reader meets, named: the fuzz harness's seed corpus and
// the tests' end-to-end inputs.

#include "legacy/LegacyFixtureWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace Kavro::LegacyTest
{

std::vector<std::pair<std::string, FixtureWriter>> SeedFixtures();

} // namespace Kavro::LegacyTest
