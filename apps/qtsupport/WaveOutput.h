#pragma once
// The part of the sound player that needs Qt Multimedia, behind an interface.
// It lives in a module of its own (built from WaveOutputModule.cpp, next to
// the programs) that the player loads the first time a wave plays: the
// multimedia library and the audio and codec libraries under it then cost
// nothing in a program that runs for days without a sound.
#include <QString>

namespace viv::gui {

class WaveOutput {
  public:
    virtual ~WaveOutput() = default;
    // Plays the wave file at `path` once, or until stop() when `loop`;
    // a wave that plays is stopped first.
    virtual void play(const QString& path, bool loop) = 0;
    virtual void stop() = 0;
};

// The module's entry point, looked up by this name: a new output, owned by
// the caller.
using MakeWaveOutput = WaveOutput* (*)();
inline constexpr const char* kMakeWaveOutput = "viv_make_wave_output";
// The module's file name, as it sits next to the programs.
inline constexpr const char* kWaveModuleFile = "libvivwave.so";

}  // namespace viv::gui
