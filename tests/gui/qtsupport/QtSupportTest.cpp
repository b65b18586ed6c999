// The shared Qt pieces: text cutting, the sound player's refusals and routes,
// the timer table, mnemonic-free accessible names.
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "common/GuiTest.h"
#include "qtsupport/Accessibility.h"
#include "qtsupport/SoundFile.h"
#include "qtsupport/SoundPlayer.h"
#include "qtsupport/TextCut.h"
#include "qtsupport/TimerTable.h"

using viv::gui::SoundPlayer;

namespace {

// A valid 8 kHz mono 8-bit wave of `samples` silent samples.
QByteArray waveBytes(int samples) {
    // Builds the standard 44-byte RIFF/WAVE header followed by the samples. The header declares
    // PCM format 1, one channel, 8000 samples and 8000 bytes per second, a one-byte block and 8
    // bits per sample.
    QByteArray b;
    // Writes a 32-bit value little-endian, low byte first, as RIFF stores it; for example 8000
    // (0x1F40) becomes 40 1F 00 00.
    auto u32 = [&b](quint32 v) {
        for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&b](quint16 v) {
        b.append(char(v & 0xFF));
        b.append(char(v >> 8));
    };
    b.append("RIFF");
    // The RIFF size counts everything after its own field: 4 bytes of WAVE, 24 for the fmt chunk
    // and 8 for the data chunk header make 36, plus the samples. For 800 samples it is 836.
    u32(36 + samples);
    b.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    b.append("data");
    u32(quint32(samples));
    // 8-bit PCM samples are unsigned, so 0x80 is the midpoint and plays as silence.
    b.append(QByteArray(samples, char(0x80)));
    return b;
}

// Writes the bytes to the path and applies permissions only when some are given. A failed open
// makes QVERIFY return from this helper and mark the test failed, while the caller carries on.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions perms = {}) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (perms)
        f.setPermissions(perms);
}

}  // namespace

// Registers Outcome with the meta-type system, so that it can be a column of test data and be
// fetched with QFETCH.
Q_DECLARE_METATYPE(SoundPlayer::Outcome)

class QtSupportTest : public QObject {
    Q_OBJECT

  private slots:
    // The limit is in bytes, and a character that would not fit whole is left out entirely. In the
    // two-byte rows, 62 a's leave one free byte under the limit of 63, so the character is
    // dropped; with 61 a's it ends exactly at byte 63 and stays.
    void cutsAtCharacterBoundaries_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("short stays") << QByteArray("abc") << 127 << QByteArray("abc");
        QTest::newRow("ascii cut") << QByteArray(200, 'a') << 127 << QByteArray(127, 'a');
        // "é" is two bytes: a limit that falls inside it leaves it out.
        QTest::newRow("two-byte split") << (QByteArray(62, 'a') + "\xC3\xA9") << 63 << QByteArray(62, 'a');
        QTest::newRow("two-byte fits")
            << (QByteArray(61, 'a') + "\xC3\xA9" + "b") << 63 << (QByteArray(61, 'a') + "\xC3\xA9");
        // A four-byte character cut after any of its first three bytes.
        for (int kept = 1; kept <= 3; ++kept)
            QTest::addRow("four-byte split after %d", kept)
                << (QByteArray(255 - kept, 'x') + "\xF0\x9F\x93\xA7") << 255 << QByteArray(255 - kept, 'x');
        // A three-byte character starting after 126 bytes would end at byte 129, past the limit of
        // 127, so only the 126 a's remain.
        QTest::newRow("right-to-left mark split")
            << (QByteArray(126, 'a') + "\xE2\x80\x8F") << 127 << QByteArray(126, 'a');
        // Bytes with no lead byte are cut plainly at the limit, which keeps five of the ten.
        QTest::newRow("stray continuation bytes") << QByteArray(10, '\x80') << 5 << QByteArray(5, '\x80');
    }
    void cutsAtCharacterBoundaries() {
        QFETCH(QByteArray, text);
        QFETCH(int, limit);
        QFETCH(QByteArray, expected);
        // Besides matching the expected bytes, the cut must never be longer than the limit.
        std::string cut = viv::gui::cutUtf8(text.toStdString(), static_cast<size_t>(limit));
        QCOMPARE(QByteArray::fromStdString(cut), expected);
        QVERIFY(cut.size() <= static_cast<size_t>(limit));
    }

    // Each kind names what is put at the wave path before play is called; for the missing kind
    // nothing is put there.
    void refusesWhatCannotBePlayed_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<SoundPlayer::Outcome>("expected");
        QTest::newRow("directory named like a wave") << "directory" << SoundPlayer::Outcome::Refused;
        QTest::newRow("fifo") << "fifo" << SoundPlayer::Outcome::Refused;
        QTest::newRow("empty file") << "empty" << SoundPlayer::Outcome::Refused;
        QTest::newRow("corrupt wave") << "corrupt" << SoundPlayer::Outcome::Refused;
        QTest::newRow("missing wave") << "missing" << SoundPlayer::Outcome::Refused;
        QTest::newRow("valid wave in capitals") << "capitals" << SoundPlayer::Outcome::PlayingWave;
        QTest::newRow("valid wave") << "valid" << SoundPlayer::Outcome::PlayingWave;
    }
    void refusesWhatCannotBePlayed() {
        QFETCH(QString, kind);
        QFETCH(SoundPlayer::Outcome, expected);
        viv::guitest::ProgramFolder folder;
        // The capitals row checks that a file named with an upper-case .WAV is still played as a
        // wave.
        QString path = folder.qpath() + (kind == "capitals" ? "/NOTIFY.WAV" : "/notify.wav");
        if (kind == "directory")
            QVERIFY(QDir().mkdir(path));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        else if (kind == "empty")
            writeFile(path, {});
        else if (kind == "corrupt")
            writeFile(path, QByteArray("RIFX") + QByteArray(100, '\x7F'));
        else if (kind == "capitals" || kind == "valid")
            writeFile(path, waveBytes(800));
        // A fresh player is made for each row, so currentWave reflects only this call: it holds
        // the path when a wave plays and is empty on refusal.
        SoundPlayer player;
        QCOMPARE(player.play(path), expected);
        QCOMPARE(player.currentWave(), expected == SoundPlayer::Outcome::PlayingWave ? path : QString());
        // A looping wave is what an alarm plays; stop ends it.
        if (expected == SoundPlayer::Outcome::PlayingWave) {
            // Playing again with the loop flag replaces the one-shot play, and looping turns false
            // after stop.
            QCOMPARE(player.play(path, true), SoundPlayer::Outcome::PlayingWave);
            QVERIFY(player.looping());
            player.stop();
            QVERIFY(!player.looping());
        }
    }

    // A script with the owner's execute bit must be started as a program rather than played as a
    // sound.
    void startsOrOpensWhatIsNotAWave() {
        viv::guitest::ProgramFolder folder;
        // A program: started without a shell; it leaves a mark to show it ran.
        QString program = folder.qpath() + "/notify.sh";
        QString mark = folder.qpath() + "/ran";
        writeFile(program, QByteArray("#!/bin/sh\ntouch '") + mark.toLocal8Bit() + "'\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SoundPlayer player;
        // Launched comes back as soon as the program is started, so QTRY_VERIFY polls until the
        // script has created the mark.
        QCOMPARE(player.play(program), SoundPlayer::Outcome::Launched);
        QTRY_VERIFY(QFile::exists(mark));
        // Neither a program nor an existing document.
        QCOMPARE(player.play(folder.qpath() + "/missing.exe"), SoundPlayer::Outcome::Failed);
        QVERIFY(player.currentWave().isEmpty());
    }

    void timersFireByIdOnceOrUntilKilled() {
        // Ids 2 and 3 are given at construction. In this test 2 keeps firing while 7, which is not
        // in that list, fires once, and a negative period is refused.
        viv::gui::TimerTable timers({2, 3});
        QSignalSpy fired(&timers, &viv::gui::TimerTable::fired);
        QVERIFY(!timers.arm(9, -1));
        QVERIFY(timers.arm(7, 1));
        QVERIFY(timers.arm(2, 1));
        QCOMPARE(timers.period(7), int64_t{1});
        // At least three signals are needed: 7 fires once and 2, on a 1 ms period, fires the rest,
        // so the count below finds exactly one 7.
        QTRY_VERIFY(fired.count() >= 3);
        // The one-shot id fired once and stopped; the repeating one runs on.
        int sevens = 0;
        for (const QList<QVariant>& args : fired) sevens += args.at(0).toInt() == 7;
        QCOMPARE(sevens, 1);
        QVERIFY(!timers.isArmed(7));
        QVERIFY(timers.isArmed(2));
        timers.kill(2);
        QVERIFY(!timers.isArmed(2));
        // A killed id reports a period of -1.
        QCOMPARE(timers.period(2), int64_t{-1});
        // Arming an id again restarts it with the new period.
        QVERIFY(timers.arm(7, 600000));
        // 3,456,000,000 ms is more than the 2,147,483,647 ms that a QTimer's int interval can
        // take, yet period() must still return the full value.
        const int64_t fortyDays = int64_t{3600000} * 24 * 40;  // beyond what one QTimer holds
        QVERIFY(timers.arm(7, fortyDays));
        QCOMPARE(timers.period(7), fortyDays);
        // Only 7 is armed: 2 was killed, and arming 7 again replaced its entry rather than adding
        // a second one.
        QCOMPARE(timers.armedIds(), (std::set<int>{7}));
    }

    // A single & marks the mnemonic and is dropped, while && is an escaped ampersand and becomes
    // one &.
    void accessibleNamesLeaveOutTheMnemonic_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("marker") << "Check &Now"
                                << "Check Now";
        QTest::newRow("escaped ampersand") << "Tom && Jerry"
                                           << "Tom & Jerry";
        QTest::newRow("none") << "OK"
                              << "OK";
    }
    void accessibleNamesLeaveOutTheMnemonic() {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(viv::gui::withoutMnemonic(text), name);
        QToolButton button;
        // nameIconButton sets both the accessible name and the tooltip from the text, each without
        // the marker.
        viv::gui::nameIconButton(&button, text);
        QCOMPARE(button.accessibleName(), name);
        QCOMPARE(button.toolTip(), name);
    }
};

VIV_GUI_TEST_MAIN(QtSupportTest)
#include "QtSupportTest.moc"
