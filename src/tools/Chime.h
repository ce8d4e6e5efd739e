#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The alarm chime "houston.wav": two soft bell tones, a major third apart and
// falling, like a door chime. Generated at build time so that the program
// ships no recorded sound.
inline constexpr int kChimeSampleRate = 44100;

// Mono samples of the chime at `sampleRate`: about 1.2 s long, each tone with
// a short fade-in (no click at its start) and the whole chime faded out to
// silence at its end. The peak stays well below full scale.
std::vector<std::int16_t> synthesizeChime(int sampleRate = kChimeSampleRate);

// The bytes of a RIFF WAVE file holding `samples` as 16-bit PCM, one channel.
std::string encodeWav(std::span<const std::int16_t> samples, int sampleRate);
