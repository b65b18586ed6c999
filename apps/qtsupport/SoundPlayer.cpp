#include "qtsupport/SoundPlayer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include "qtsupport/QtText.h"
#include "qtsupport/SoundFile.h"
#include "qtsupport/WaveOutput.h"

namespace viv::gui {

namespace {

// Next to the running program first (the programs and the module share one
// folder); then where the build put it, for programs that run from elsewhere
// in the build tree, such as the tests.
QStringList waveModuleCandidates() {
    QStringList paths{QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                      QLatin1String(kWaveModuleFile)};
#ifdef VIV_WAVE_MODULE
    paths << QStringLiteral(VIV_WAVE_MODULE);
#endif
    return paths;
}

}  // namespace

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {}

SoundPlayer::~SoundPlayer() = default;

bool SoundPlayer::loadOutput() {
    if (output_)
        return true;
    if (outputFailed_)
        return false;
    // Loaded once and kept: the module stays in the process until it ends.
    for (const QString& path : waveModuleCandidates()) {
        if (!QFileInfo::exists(path))
            continue;
        QLibrary module(path);
        auto make = reinterpret_cast<MakeWaveOutput>(module.resolve(kMakeWaveOutput));
        if (!make) {
            qWarning("Sound: %s", qPrintable(module.errorString()));
            continue;
        }
        output_.reset(make());
        if (output_)
            return true;
    }
    qWarning("Sound: no usable %s; waves stay silent", kWaveModuleFile);
    outputFailed_ = true;
    return false;
}

SoundPlayer::Outcome SoundPlayer::play(const QString& path, bool loop) {
    std::string file = toStd(path);
    if (soundRouteOf(file) == SoundRoute::Other)
        return launchTarget(file) ? Outcome::Launched : Outcome::Failed;
    if (!checkWaveFile(file))
        return Outcome::Refused;
    if (!loadOutput())
        return Outcome::Failed;
    output_->play(path, loop);
    looping_ = loop;
    currentWave_ = path;
    return Outcome::PlayingWave;
}

void SoundPlayer::stop() {
    if (output_)
        output_->stop();
    looping_ = false;
}

}  // namespace viv::gui
