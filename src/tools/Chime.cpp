#include "tools/Chime.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDurationSeconds = 1.2;
constexpr double kFadeInSeconds = 0.012; // long enough to avoid a click, short enough to sound struck
constexpr double kFadeOutSeconds = 0.15;
constexpr double kPeak = 0.55; // of full scale: audible, never harsh, never clipped

// One struck tone: a fundamental with a quieter octave partial, so that it
// sounds like a bell rather than a test tone, decaying exponentially.
struct Tone {
    double start;     // seconds
    double frequency; // Hz
    double decay;     // time constant, seconds
};

// E6 then C6: the falling major third of a door chime.
constexpr Tone kTones[] = {
    {0.0, 1318.51, 0.30},
    {0.32, 1046.50, 0.42},
};

double toneAt(const Tone& tone, double t) {
    const double local = t - tone.start;
    if (local < 0.0) {
        return 0.0;
    }
    const double attack = std::min(1.0, local / kFadeInSeconds);
    const double envelope = attack * std::exp(-local / tone.decay);
    const double phase = 2.0 * std::numbers::pi * tone.frequency * local;
    // The partial decays faster than the fundamental, as on a real bell.
    const double partial = 0.25 * std::exp(-local / (tone.decay / 2.0)) * std::sin(2.0 * phase);
    return envelope * (std::sin(phase) + partial);
}

void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

} // namespace

std::vector<std::int16_t> synthesizeChime(int sampleRate) {
    const auto count = static_cast<std::size_t>(kDurationSeconds * sampleRate);
    std::vector<double> wave(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        double value = 0.0;
        for (const Tone& tone : kTones) {
            value += toneAt(tone, t);
        }
        // A raised-cosine fade to exact silence at the end.
        const double remaining = kDurationSeconds - t;
        if (remaining < kFadeOutSeconds) {
            value *= 0.5 - 0.5 * std::cos(std::numbers::pi * remaining / kFadeOutSeconds);
        }
        wave[i] = value;
    }

    double largest = 0.0;
    for (double v : wave) {
        largest = std::max(largest, std::abs(v));
    }
    const double scale = largest > 0.0 ? kPeak * 32767.0 / largest : 0.0;
    std::vector<std::int16_t> samples(count);
    std::transform(wave.begin(), wave.end(), samples.begin(),
                   [scale](double v) { return static_cast<std::int16_t>(std::lround(v * scale)); });
    return samples;
}

std::string encodeWav(std::span<const std::int16_t> samples, int sampleRate) {
    constexpr std::uint32_t kChannels = 1;
    constexpr std::uint32_t kBitsPerSample = 16;
    constexpr std::uint32_t kBlockAlign = kChannels * kBitsPerSample / 8;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * kBlockAlign);

    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    putLittleEndian(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    putLittleEndian(out, 16, 4); // size of the format chunk
    putLittleEndian(out, 1, 2);  // PCM
    putLittleEndian(out, kChannels, 2);
    putLittleEndian(out, static_cast<std::uint32_t>(sampleRate), 4);
    putLittleEndian(out, static_cast<std::uint32_t>(sampleRate) * kBlockAlign, 4); // bytes per second
    putLittleEndian(out, kBlockAlign, 2);
    putLittleEndian(out, kBitsPerSample, 2);
    out += "data";
    putLittleEndian(out, dataBytes, 4);
    for (std::int16_t s : samples) {
        putLittleEndian(out, static_cast<std::uint16_t>(s), 2);
    }
    return out;
}
