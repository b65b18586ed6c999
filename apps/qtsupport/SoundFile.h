#pragma once
// What a notification sound setting names, decided before anything is handed
// to the sound system: a wave file to play, or something to start or open.
// GUI-free.
#include <string>

#include "base/Result.h"

namespace viv::gui {

enum class SoundRoute {
    Wave,   // the name ends in "wav" (any case): played as a wave sound
    Other,  // anything else: started when it is a program, else opened
};

SoundRoute soundRouteOf(const std::string& path);

// Whether `path` can be given to the sound system without risk: a regular,
// readable file (never a folder, a FIFO or a device, which could block or
// fail inside the player) that starts with a RIFF/WAVE header. Reads at most
// the header, without blocking. Error text says why not.
Status checkWaveFile(const std::string& path);

// Starts `target` when it is a program (an executable regular file, or a bare
// name the search path may hold), else opens it with the desktop's default
// application. Never through a shell. Error: "Could not find <target>.".
Status launchTarget(const std::string& target);

}  // namespace viv::gui
