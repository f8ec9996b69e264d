#pragma once

#include <QtGlobal>

// A level in percent as the mixer's volume: level x 65535 / 100, halves rounded to even.
quint32 LevelToMixerValue(int level);
