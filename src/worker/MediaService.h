// The media worker's side of the conversation: examining files and decoding
// one at a time, each request inside its CPU limit.
#pragma once

namespace worker {

// Answers requests on the channel until it closes; the exit code.
int RunMediaService(int channel);

} // namespace worker
