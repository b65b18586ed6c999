#pragma once
// What a tick of the alarm timer asks the tray window to do, as values.
#include <optional>
#include <string>

namespace viv::alarms {

// The options of section "SETTING" that shape a ring.
struct AlarmSoundOptions {
    bool useSound = true;    // "USESOUND"
    bool loopSound = true;   // "ALARMCONT"
    bool pcSpeaker = false;  // "PCSPEAKER" (always off on this platform)
};

enum class AlarmSound { None, Once, Loop };

// One alarm that rings. The caller makes the alarm page (page 0) the active
// page and the page to show, fills it with subject, timeText and memo, starts
// the sound (a looping sound sets alarmSoundLooping), sounds the tone when
// asked, and calls showReportWindow.
struct AlarmRing {
    int id = 0;
    std::string subject;   // "TITLE"id cut to the page's 100 characters
    std::string timeText;  // 12-hour form
    std::string memo;      // "MEMO"id cut to the page's 1440 characters
    AlarmSound sound = AlarmSound::None;
    std::string soundFile;  // "alarm.wav" in the program folder
    bool speakerTone = false;
    int toneHz = 261;
    int toneMs = 250;
};

struct AlarmTickResult {
    // False when the alarm list is empty (now or after this ring): the timer
    // is then left unset until the settings dialog is used again.
    bool keepTimer = false;
    // The date changed since the last tick: refresh the banner.
    bool newDay = false;
    std::optional<AlarmRing> ring;
};

}  // namespace viv::alarms
