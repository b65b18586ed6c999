#include "qtsupport/SoundPlayer.h"

#include <QSoundEffect>
#include <QUrl>

#include "qtsupport/QtText.h"
#include "qtsupport/SoundFile.h"

namespace viv::gui {

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {}

SoundPlayer::~SoundPlayer() = default;

SoundPlayer::Outcome SoundPlayer::play(const QString& path, bool loop) {
    std::string file = toStd(path);
    if (soundRouteOf(file) == SoundRoute::Other)
        return launchTarget(file) ? Outcome::Launched : Outcome::Failed;
    if (!checkWaveFile(file))
        return Outcome::Refused;
    if (!effect_)
        effect_ = std::make_unique<QSoundEffect>();
    effect_->stop();
    effect_->setSource(QUrl::fromLocalFile(path));
    effect_->setLoopCount(loop ? QSoundEffect::Infinite : 1);
    effect_->play();
    looping_ = loop;
    currentWave_ = path;
    return Outcome::PlayingWave;
}

void SoundPlayer::stop() {
    if (effect_)
        effect_->stop();
    looping_ = false;
}

}  // namespace viv::gui
