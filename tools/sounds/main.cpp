// Writes the softphone's own sounds into a folder: the key tones (the dual tones of the keys), the ring and
// the hang-up signal, and the test sound of the audio tuning wizard.
//   quorvane-make-sounds FOLDER

#include "../common/wav_file.h"

#include <cstdio>
#include <map>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane-make-sounds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // Row and column frequencies of each key.
    const std::map<std::string, std::pair<double, double>> keys = {
        {"Tone1", {697, 1209}}, {"Tone2", {697, 1336}},    {"Tone3", {697, 1477}}, {"Tone4", {770, 1209}},
        {"Tone5", {770, 1336}}, {"Tone6", {770, 1477}},    {"Tone7", {852, 1209}}, {"Tone8", {852, 1336}},
        {"Tone9", {852, 1477}}, {"Tonestar", {941, 1209}}, {"Tone0", {941, 1336}}, {"Tonepnd", {941, 1477}},
    };
    bool ok = true;
    for (const auto &[name, pair] : keys) {
        std::vector<int16_t> samples;
        wav::appendTone(samples, pair.first, pair.second, 120);
        ok = wav::write(folder + "/" + name + ".wav", samples) && ok;
    }
    std::vector<int16_t> ring;
    wav::appendTone(ring, 440, 480, 1000, 5000);
    ok = wav::write(folder + "/ringing.wav", ring) && ok;
    std::vector<int16_t> hangup;
    for (int i = 0; i < 3; ++i) {
        wav::appendTone(hangup, 480, 620, 150, 5000);
        wav::appendSilence(hangup, 100);
    }
    ok = wav::write(folder + "/Hangup.wav", hangup) && ok;
    // A rising and falling run of notes, long enough to judge the level by ear before it starts again.
    std::vector<int16_t> tuning;
    for (const double note : {523.3, 659.3, 784.0, 1046.5, 784.0, 659.3, 523.3}) {
        wav::appendTone(tuning, note, 0, 300, 7000);
        wav::appendSilence(tuning, 60);
    }
    ok = wav::write(folder + "/audiotuning.wav", tuning) && ok;
    return ok ? 0 : 1;
}
