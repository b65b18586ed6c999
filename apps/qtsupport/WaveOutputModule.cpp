// The wave output module: QSoundEffect behind WaveOutput. Built as a module
// of its own, loaded by SoundPlayer on the first wave (see WaveOutput.h).
#include <QSoundEffect>
#include <QUrl>

#include "qtsupport/WaveOutput.h"

namespace {

class SoundEffectOutput final : public viv::gui::WaveOutput {
  public:
    void play(const QString& path, bool loop) override {
        effect_.stop();
        effect_.setSource(QUrl::fromLocalFile(path));
        effect_.setLoopCount(loop ? QSoundEffect::Infinite : 1);
        effect_.play();
    }
    void stop() override { effect_.stop(); }

  private:
    QSoundEffect effect_;
};

}  // namespace

extern "C" Q_DECL_EXPORT viv::gui::WaveOutput* viv_make_wave_output() {
    return new SoundEffectOutput;
}
