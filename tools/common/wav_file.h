#pragma once

// 16-bit mono PCM wave files: the program's own sounds and the tests' speech stand-ins.

#include <cmath>
#include <cstdint>
#include <fstream>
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

} // namespace wav
