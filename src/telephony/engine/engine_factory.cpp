// The engine library's one entry point, looked up by name when the program first needs the engine.
#include "linphone_engine.h"

extern "C" __attribute__((visibility("default"))) VoiceEngine *CreateVoiceEngine(const EngineOptions *options)
{
    return new LinphoneEngine(*options);
}
