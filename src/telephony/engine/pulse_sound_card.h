#pragma once

struct _MSFactory;

// The engine's sound goes through the sound server on streams of our own, in place of the media library's
// own PulseAudio cards. Theirs take samples only when the server asks for them and, when the server asks for
// less than the call makes (as it does at the start of every call), hold the rest back and later thin it out
// a few samples at a time: the subscriber hears the far end chopped, hundreds of breaks a minute. Ours hand
// the server every block as it is made and let the server's buffer, sized for a call, absorb the unevenness;
// a backlog that builds up anyway (a speaker and a microphone on different clocks) is dropped at once, one
// short gap instead of hundreds. The cards keep the names the server's devices had before.
// Returns false when there is no sound server to talk to; the media library's cards are then left in place.
bool UsePulseSoundCards(_MSFactory *factory);
