#pragma once

// How many more glitches a stretch of heard tone may show in a sanitizer build than in the normal one: there
// every block of sound costs several times its time on two cores, and only gross faults (a stream chopped,
// thinned out or missing) are judged.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int GlitchSlack = 4;
#else
inline constexpr int GlitchSlack = 1;
#endif
