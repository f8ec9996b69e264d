#pragma once

// 16-bit mono PCM wave files: the program's own sounds, the tests' speech stand-ins, and what the tests
// recorded.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace wav {

inline constexpr int SampleRate = 8000;

// Appends a tone of the given frequencies (one or two) for the given milliseconds.
inline void appendTone(std::vector<int16_t> &samples, double first, double second, int milliseconds,
                       double amplitude = 6000)
{
    const int count = SampleRate * milliseconds / 1000;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / SampleRate;
        double value = std::sin(2 * pi * first * t);
        if (second > 0)
            value = (value + std::sin(2 * pi * second * t)) / 2;
        samples.push_back(static_cast<int16_t>(amplitude * value));
    }
}

inline void appendSilence(std::vector<int16_t> &samples, int milliseconds)
{
    samples.insert(samples.end(), static_cast<std::size_t>(SampleRate * milliseconds / 1000), 0);
}

inline std::string bytes(const std::vector<int16_t> &samples)
{
    std::string out;
    const auto put = [&out](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    const auto dataSize = static_cast<uint32_t>(samples.size() * 2);
    out += "RIFF";
    put(36 + dataSize, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(SampleRate, 4);
    put(SampleRate * 2, 4);
    put(2, 2);
    put(16, 2);
    out += "data";
    put(dataSize, 4);
    for (int16_t sample : samples)
        put(static_cast<uint16_t>(sample), 2);
    return out;
}

inline bool write(const std::string &path, const std::vector<int16_t> &samples)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string data = bytes(samples);
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(file);
}

// A recording as a file holds it: its rate and its samples, which follow the 44-byte header of a plain wave
// file. Empty when the file cannot be read.
struct Recording {
    int rate = 0;
    std::vector<int16_t> samples;
};

inline Recording read(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    constexpr std::size_t header = 44;
    if (data.size() < header)
        return {};
    const auto byte = [&data](std::size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(data[at]));
    };
    Recording recording;
    recording.rate = static_cast<int>(byte(24) | byte(25) << 8 | byte(26) << 16 | byte(27) << 24);
    for (std::size_t at = header; at + 1 < data.size(); at += 2)
        recording.samples.push_back(static_cast<int16_t>(byte(at) | byte(at + 1) << 8));
    return recording;
}

} // namespace wav
