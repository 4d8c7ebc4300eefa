// The main window's listening: "Anhören" plays the tuned channel from the time clicked in the
// waterfall (ui/channel_player.h) through the sound output, with its position in the waterfall.
#include "ui/unit_Quarnel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "ui/channel_player.h"
#include "ui/file_dialogs.h"
#include "ui/form_controls.h"
#include "ui/sound_output.h"
#include "ui/waterfall_panel.h"

namespace quarnel::ui {

void TQuarnelForm::setSoundOutput(std::unique_ptr<SoundOutput> output) {
    stopListening();
    soundOutput_ = std::move(output);
}

// "Anhören" plays the tuned channel from the time clicked last; pressed again ("Anhalten") it
// stops.
void TQuarnelForm::ButtonAnhoerenClick() {
    if (player_ || filePlayer_) {
        stopListening();
        return;
    }
    startListening(listenSeconds_);
}

bool TQuarnelForm::startListening(double seconds) {
    stopListening();
    if (!openedInput_) {
        showMessage("Erst eine Aufnahme öffnen (\"Öffnen...\"), dann den Kanal anklicken.");
        return false;
    }
    auto opened = ChannelPlayer::open(*state_, *openedInput_, seconds);
    if (const auto* refusal = std::get_if<std::string>(&opened)) {
        showMessage(*refusal);
        return false;
    }
    player_ = std::get<std::unique_ptr<ChannelPlayer>>(std::move(opened));
    const auto refused = soundOutput_->start(
        [this](std::span<std::int16_t> out) {
            return player_ ? player_->pull(out, state_->settings) : std::size_t{0};
        },
        static_cast<int>(std::lround(player_->audioRateHz())));
    if (refused) {
        player_.reset();
        dialogs_->message(*refused);
        return false;
    }
    ButtonAnhoeren->setText(QStringLiteral("Anhalten"));
    playTimer_->start();
    showPlayPosition();
    return true;
}

void TQuarnelForm::stopListening() {
    if (soundOutput_) {
        soundOutput_->stop(); // before the player its source reads goes
    }
    player_.reset();
    filePlayer_.reset();
    if (playTimer_ != nullptr) {
        playTimer_->stop();
    }
    if (ButtonAnhoeren != nullptr) {
        ButtonAnhoeren->setText(QString::fromUtf8("Anhören"));
        ButtonAnhoeren->setEnabled(state_->settings.tuning.isActive() && !isRunning_);
    }
    if (waterfallPanel_ != nullptr) {
        // Back where the next "Anhören" starts.
        waterfallPanel_->setPlayPosition(hasListenStart_ ? std::optional(listenSeconds_)
                                                         : std::nullopt);
    }
}

// The marker follows what the device has played; at the end of the recording playing stops.
void TQuarnelForm::showPlayPosition() {
    if ((!player_ && !filePlayer_) || !soundOutput_->isPlaying()) {
        stopListening();
        return;
    }
    if (!player_) {
        return; // a file: its transmission stays outlined
    }
    waterfallPanel_->setPlayPosition(player_->startSeconds() + soundOutput_->playedSeconds());
}

// A click into the waterfall also chooses where "Anhören" starts; while playing, it plays on
// from there.
void TQuarnelForm::WaterfallTimeChosen(double seconds) {
    if (!GroupBoxEmpfang->isEnabled()) {
        return; // the click tuned nothing
    }
    listenSeconds_ = std::max(seconds, 0.0);
    hasListenStart_ = true;
    waterfallPanel_->setPlayPosition(listenSeconds_);
    LabelAnhoeren->setText(QStringLiteral("ab %1 s").arg(decimalComma(listenSeconds_, 1)));
    if (player_) {
        startListening(listenSeconds_);
    }
}

void TQuarnelForm::TabelleUebertragungenDoubleClick(int row) {
    if (!lastChannelRun_ || row < 0 ||
        row >= static_cast<int>(lastChannelRun_->transmissions.size())) {
        return;
    }
    stopListening();
    const std::string& path = lastChannelRun_->transmissions[static_cast<std::size_t>(row)].file;
    auto opened = FilePlayer::open(path);
    if (const auto* refusal = std::get_if<std::string>(&opened)) {
        showMessage(*refusal);
        return;
    }
    filePlayer_ = std::get<std::unique_ptr<FilePlayer>>(std::move(opened));
    const auto refused = soundOutput_->start(
        [this](std::span<std::int16_t> out) {
            return filePlayer_ ? filePlayer_->pull(out) : std::size_t{0};
        },
        filePlayer_->rateHz());
    if (refused) {
        filePlayer_.reset();
        dialogs_->message(*refused);
        return;
    }
    ButtonAnhoeren->setText(QStringLiteral("Anhalten"));
    ButtonAnhoeren->setEnabled(true);
    playTimer_->start();
}

} // namespace quarnel::ui
