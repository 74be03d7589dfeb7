// The speech worker's service: lists the engine's voices and runs each
// synthesis in a child of its own (see SpeechService.cpp).
#pragma once

namespace worker {

// Answers the program on `channel` until it closes; the engine is set up.
int RunSpeechService(int channel);

} // namespace worker
