#pragma once

namespace wire {

// How decoded samples are handed out: 16-bit integers or 32-bit floats, interleaved.
enum class SampleKind { S16, Float };

} // namespace wire
