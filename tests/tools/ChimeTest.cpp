/*
 * Checks the chime at two levels: the WAV file found at the build's VORNELSTEAD_CHIME_WAV path,
 * and the encoder and synthesizer called directly. Both routes share parseWav, which turns raw
 * bytes into header fields and samples while recording failures in the container's structure. The
 * fixture parses the file afresh for each test, and the tests then measure loudness with peak and
 * pitch with pitchHz. Positions in time are turned into sample indices through the sample rate.
 */
#include "tools/Chime.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// The alarm chime as the build writes it: a WAV file the sound libraries
// accept (16-bit PCM, 44.1 kHz, one channel), short, without a click at
// either end, and two tones rather than one.

namespace {

// Starts at the highest byte and shifts down to the lowest, so 44 AC 00 00 (hex) reads as
// 0x0000AC44 = 44100. The unsigned cast stops bytes of 0x80 and up from being sign-extended, and
// at() throws when the field runs past the end. Sizes up to 4 fit the result.
std::uint32_t readLittleEndian(const std::string& bytes, std::size_t offset, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes.at(offset + static_cast<std::size_t>(i)));
    }
    return value;
}

// The header fields of a RIFF WAVE file, read by walking its chunks.
struct WavFile {
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::vector<std::int16_t> samples;
};

WavFile parseWav(const std::string& bytes) {
    WavFile wav;
    // The ASSERT macros need a function returning void, so failures here are recorded and parsing
    // goes on. 44 is the 12-byte RIFF opening, a 24-byte format chunk and the 8-byte data chunk
    // head.
    EXPECT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(readLittleEndian(bytes, 4, 4), bytes.size() - 8) << "RIFF size";
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    bool sawFormat = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = readLittleEndian(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        EXPECT_LE(body + size, bytes.size()) << "chunk " << id;
        if (id == "fmt ") {
            sawFormat = true;
            EXPECT_GE(size, 16u);
            wav.format = static_cast<std::uint16_t>(readLittleEndian(bytes, body, 2));
            wav.channels = static_cast<std::uint16_t>(readLittleEndian(bytes, body + 2, 2));
            wav.sampleRate = readLittleEndian(bytes, body + 4, 4);
            wav.byteRate = readLittleEndian(bytes, body + 8, 4);
            wav.blockAlign = static_cast<std::uint16_t>(readLittleEndian(bytes, body + 12, 2));
            wav.bitsPerSample = static_cast<std::uint16_t>(readLittleEndian(bytes, body + 14, 2));
        } else if (id == "data") {
            EXPECT_TRUE(sawFormat) << "the format chunk comes before the data";
            EXPECT_EQ(size % 2, 0u);
            // Testing i + 1 leaves out a lone last byte if the size is odd.
            for (std::size_t i = 0; i + 1 < size; i += 2) {
                wav.samples.push_back(static_cast<std::int16_t>(readLittleEndian(bytes, body + i, 2)));
            }
        }
        // RIFF chunks are padded to an even length that the size field leaves out: a 5-byte body
        // moves the walk on by 8 + 6 bytes.
        at = body + size + (size % 2);
    }
    EXPECT_EQ(at, bytes.size()) << "no bytes after the last chunk";
    return wav;
}

int peak(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
    int largest = 0;
    for (std::size_t i = from; i < to && i < samples.size(); ++i) {
        // Widened to int first, because the absolute value of -32768 does not fit in 16 bits.
        largest = std::max(largest, std::abs(static_cast<int>(samples[i])));
    }
    return largest;
}

// The pitch of a stretch of samples, estimated from its rising zero crossings.
double pitchHz(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to, int rate) {
    // Each rising crossing stands for one cycle: 22 crossings in 2205 samples at 44100 Hz give 22
    // * 44100 / 2205 = 440 Hz. With that window one crossing more or less moves the result by 20
    // Hz. The stretch must lie within the samples and not be empty.
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            ++crossings;
        }
    }
    return crossings * static_cast<double>(rate) / static_cast<double>(to - from);
}

class GeneratedChime : public ::testing::Test {
protected:
    void SetUp() override {
        wav_ = parseWav(test::readFile(VORNELSTEAD_CHIME_WAV));
        // A fatal failure in SetUp skips the test body, so the tests can use front(), back() and
        // the peak without checking for an empty file.
        ASSERT_FALSE(wav_.samples.empty());
    }
    WavFile wav_;
};

TEST_F(GeneratedChime, IsSixteenBitMonoPcmAt44100) {
    EXPECT_EQ(wav_.format, 1);
    EXPECT_EQ(wav_.channels, 1);
    EXPECT_EQ(wav_.sampleRate, 44100u);
    EXPECT_EQ(wav_.bitsPerSample, 16);
    EXPECT_EQ(wav_.blockAlign, 2);
    EXPECT_EQ(wav_.byteRate, 88200u);
}

TEST_F(GeneratedChime, LastsUnderOneAndAHalfSeconds) {
    const double seconds = static_cast<double>(wav_.samples.size()) / wav_.sampleRate;
    EXPECT_GT(seconds, 0.6) << "long enough to be noticed";
    EXPECT_LT(seconds, 1.5);
}

TEST_F(GeneratedChime, FadesInAndOutWithoutAClick) {
    const auto& s = wav_.samples;
    const int loudest = peak(s, 0, s.size());
    EXPECT_GT(loudest, 32767 / 4) << "clearly audible";
    EXPECT_LT(loudest, 32767 * 9 / 10) << "headroom, no clipping";
    EXPECT_EQ(s.front(), 0);
    EXPECT_LE(std::abs(static_cast<int>(s.back())), 2);
    // The first millisecond rises gently; the last 10 ms are near silence.
    EXPECT_LT(peak(s, 0, 44), loudest / 8);
    // 441 samples are 10 ms at 44100 Hz.
    EXPECT_LT(peak(s, s.size() - 441, s.size()), loudest / 20);
    // No jump between neighbouring samples larger than a loud tone makes.
    int largestStep = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        largestStep = std::max(largestStep, std::abs(s[i] - s[i - 1]));
    }
    EXPECT_LT(largestStep, loudest / 2);
}

TEST_F(GeneratedChime, SoundsTwoDifferentTones) {
    const auto& s = wav_.samples;
    const int rate = static_cast<int>(wav_.sampleRate);
    // 50 ms inside the first tone, and 50 ms after the second has begun.
    const double first = pitchHz(s, rate / 20, rate / 10, rate);
    // At 44100 Hz this covers samples 19845 to 22050, the same 50 ms length as the first window,
    // so both estimates have the same resolution.
    const double second = pitchHz(s, rate * 45 / 100, rate / 2, rate);
    EXPECT_GT(first, 200.0);
    EXPECT_LT(first, 4000.0);
    EXPECT_GT(std::abs(first - second), first * 0.1) << first << " Hz then " << second << " Hz";
    // The second tone is struck: the level rises again when it starts.
    EXPECT_GT(peak(s, rate * 33 / 100, rate * 38 / 100), peak(s, rate * 28 / 100, rate * 31 / 100));
}

TEST(ChimeEncoding, WritesTheSamplesLittleEndianAfterTheHeader) {
    // Covers zero, both signs and both ends of the 16-bit range. 32767 has index 3, so its two
    // bytes stand at offsets 6 and 7 after the 44-byte header.
    const std::vector<std::int16_t> samples{0, 1, -1, 32767, -32768};
    const std::string bytes = encodeWav(samples, 8000);
    ASSERT_EQ(bytes.size(), 44u + 10u);
    const WavFile wav = parseWav(bytes);
    EXPECT_EQ(wav.sampleRate, 8000u);
    EXPECT_EQ(wav.byteRate, 16000u);
    EXPECT_EQ(wav.samples, samples);
    EXPECT_EQ(static_cast<unsigned char>(bytes[44 + 6]), 0xFFu); // 32767 low byte
    EXPECT_EQ(static_cast<unsigned char>(bytes[44 + 7]), 0x7Fu);
}

TEST(ChimeSynthesis, IsTheSameOnEveryBuild) {
    EXPECT_EQ(synthesizeChime(), synthesizeChime());
    EXPECT_EQ(synthesizeChime(22050).size(), synthesizeChime(44100).size() / 2);
}

} // namespace
