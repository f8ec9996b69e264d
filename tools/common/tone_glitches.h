#pragma once

// Judges a steady tone as it arrived at the other end of a call: whether it is the tone that was sent (its
// pitch), and how often it was broken on the way. A dropout is a 10 ms block whose level falls under 30 % of
// the median level; a phase break is an interval between two upward zero crossings that is off the tone's
// period by more than 20 % (a sample lost, doubled or stretched shows there even when the level holds).
// Intervals off within 10 ms of one another are one break: a single jump garbles a few periods, and is
// heard as one click.
// Only the span from the first to the last loud block counts, less a settling margin at each end, so that a
// call's set-up and end are not taken for glitches.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tone {

struct Report {
    double seconds = 0;   // length of the span judged
    double frequency = 0; // upward zero crossings a second where it sounds
    int dropouts = 0;
    int longestGapMs = 0; // the longest run of dropouts
    int phaseBreaks = 0;

    double perMinute(int count) const { return seconds > 0 ? count * 60.0 / seconds : 0; }
    // Whether the span holds the expected tone, within 3 %.
    bool isTone(double hz) const { return seconds > 0 && std::abs(frequency - hz) <= hz * 0.03; }
};

inline Report judge(const std::vector<int16_t> &samples, int rate, double hz, int marginMs = 300, int loudLevel = 300)
{
    Report report;
    const std::size_t block = static_cast<std::size_t>(rate / 100);
    if (block == 0 || samples.size() < block)
        return report;
    std::vector<double> levels;
    for (std::size_t at = 0; at + block <= samples.size(); at += block) {
        double sum = 0;
        for (std::size_t i = at; i < at + block; ++i)
            sum += double(samples[i]) * samples[i];
        levels.push_back(std::sqrt(sum / double(block)));
    }
    std::size_t first = 0;
    while (first < levels.size() && levels[first] < loudLevel)
        ++first;
    std::size_t last = levels.size();
    while (last > first && levels[last - 1] < loudLevel)
        --last;
    const std::size_t margin = static_cast<std::size_t>(marginMs / 10);
    if (last - first <= 2 * margin)
        return report;
    first += margin;
    last -= margin;
    std::vector<double> span(levels.begin() + std::ptrdiff_t(first), levels.begin() + std::ptrdiff_t(last));
    std::nth_element(span.begin(), span.begin() + std::ptrdiff_t(span.size() / 2), span.end());
    const double median = span[span.size() / 2];
    int run = 0;
    for (std::size_t b = first; b < last; ++b) {
        const bool dropout = levels[b] < 0.3 * median;
        report.dropouts += dropout ? 1 : 0;
        run = dropout ? run + 1 : 0;
        report.longestGapMs = std::max(report.longestGapMs, run * 10);
    }

    // Upward crossings, placed between samples by linear interpolation.
    const double period = double(rate) / hz;
    const std::size_t begin = first * block;
    const std::size_t end = last * block;
    double previous = -1;
    double lastBreak = -1e9;
    const double sameBreak = rate / 100.0;
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            const double at = double(i - 1) + double(samples[i - 1]) / double(samples[i - 1] - samples[i]);
            if (previous >= 0 && std::abs(at - previous - period) > 0.2 * period) {
                report.phaseBreaks += at - lastBreak > sameBreak ? 1 : 0;
                lastBreak = at;
            }
            previous = at;
            // The pitch is counted where the tone sounds: the faint noise of a gap crosses zero at random.
            crossings += levels[i / block] >= 0.3 * median ? 1 : 0;
        }
    }
    report.seconds = double(end - begin) / rate;
    const double sounding = report.seconds - report.dropouts * 0.01;
    report.frequency = sounding > 0 ? crossings / sounding : 0;
    return report;
}

} // namespace tone
