#include "mixer_value.h"

#include <cmath>

quint32 LevelToMixerValue(int level)
{
    // nearbyint rounds in the current mode, which is to nearest with halves to even.
    return static_cast<quint32>(std::nearbyint(static_cast<double>(level) * 65535.0 / 100.0));
}
