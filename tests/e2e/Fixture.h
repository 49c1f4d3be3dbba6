#pragma once
// The render-host fixture plug-in built beside these tests.
#include <string>

namespace vyxtest
{
// The built fixture bundle.
inline std::string fixtureBundle() { return VYX_FIXTURE_BUNDLE; }
}
