#pragma once
// Listening tests: a scene plays into OpenAL Soft's wave writer and the test analyses the mix.
// OpenAL Soft fixes its backend at first use and the rest of a test binary runs on the null
// backend, so each scene runs in a fresh process: this binary again, filtered to one disabled
// test (the scene), which only runs when asked for.
#include <string>

#include "platform/audio/wav.h"

namespace bs::testing {

// Inside a scene: the wave file to write into; null when the test runs outside a listening test.
const char* listeningOutput();

// Runs the disabled test `testName` ("WaveScene.DISABLED_PlayClip") in a child process with the
// wave writer's output set, and returns what it wrote (empty, with a test failure, when it fails).
WavData listenTo(const std::string& testName);

}  // namespace bs::testing
