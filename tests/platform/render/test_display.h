#pragma once
// A private X server (Xvfb) for tests that need a real window and GL context. Started once per
// test process on a free display number; DISPLAY then points at it. Stopped when the process ends.
#include <string>

namespace bs::test {

// True when a display is ready; otherwise false with the reason (tests skip with it).
bool ensureTestDisplay(std::string* why);

}  // namespace bs::test
