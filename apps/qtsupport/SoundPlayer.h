#pragma once
// Plays the programs' notification and alarm sounds: a wave file through Qt
// Multimedia, anything else started or opened (see SoundFile.h). A setting
// that names something unplayable (a folder, a FIFO, an empty or corrupt
// file) is refused before it reaches the sound system, so it can neither
// hang nor crash the program. Qt Multimedia is loaded with the first wave
// (see WaveOutput.h).
#include <QObject>
#include <QString>
#include <memory>

namespace viv::gui {

class WaveOutput;

class SoundPlayer : public QObject {
    Q_OBJECT
  public:
    enum class Outcome {
        PlayingWave,  // handed to the sound system
        Refused,      // a wave name that is not a playable wave file
        Launched,     // started or opened
        Failed,       // could not be started or opened, or no sound system to hand a wave to
    };

    explicit SoundPlayer(QObject* parent = nullptr);
    ~SoundPlayer() override;

    // Plays `path` once, or until stop() when `loop` (waves only).
    Outcome play(const QString& path, bool loop = false);
    // Stops the wave that plays, if any.
    void stop();
    // A wave started with loop = true plays (until stop()).
    bool looping() const { return looping_; }
    // The source last handed to the sound system (tests).
    QString currentWave() const { return currentWave_; }

  private:
    // The wave output, from the module loaded on first use.
    bool loadOutput();

    std::unique_ptr<WaveOutput> output_;
    bool outputFailed_ = false;
    bool looping_ = false;
    QString currentWave_;
};

}  // namespace viv::gui
