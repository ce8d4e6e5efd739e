#include "ui/windows/AlarmSoundPlayer.h"

#include "app/Logger.h"
#include "app/Translator.h"

#include <canberra.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <filesystem>

// What a completion reaches: the callback only hands the outcome to the GUI thread, and only
// while the player still exists.
struct AlarmSoundPlayer::Shared {
    std::weak_ptr<Shared> self;
    Beep beep;
    Finished finished;

    void done(int error) const {
        if (error != CA_SUCCESS) {
            beep();
        }
        if (finished) {
            finished(error);
        }
    }
};

void AlarmSoundPlayer::onPlayed(ca_context*, std::uint32_t, int error, void* userdata) {
    // The context is destroyed (and its sounds cancelled) before the shared part, so the
    // pointer is valid here; the GUI thread may run after the player is gone, hence the weak one.
    const std::weak_ptr<Shared> owner = static_cast<Shared*>(userdata)->self;
    if (error == CA_ERROR_CANCELED || error == CA_ERROR_DESTROYED || !wxTheApp) {
        return;
    }
    wxTheApp->CallAfter([owner, error] {
        if (const auto shared = owner.lock()) {
            shared->done(error);
        }
    });
}

AlarmSoundPlayer::AlarmSoundPlayer(Beep beep) : shared_(std::make_shared<Shared>()) {
    shared_->self = shared_;
    shared_->beep = beep ? std::move(beep) : Beep([] { wxBell(); });
}

AlarmSoundPlayer::~AlarmSoundPlayer() {
    if (context_) {
        ca_context_destroy(context_);
    }
}

std::string AlarmSoundPlayer::defaultSoundFile() {
    return resourcePath("houston.wav");
}

void AlarmSoundPlayer::setFinishedHandler(Finished finished) {
    shared_->finished = std::move(finished);
}

AlarmSoundPlayer::Outcome AlarmSoundPlayer::play(const std::string& path) {
    std::error_code ec;
    // The library gives the same answer for a missing file and for no sound device, so the
    // file is checked first.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        shared_->beep();
        return Outcome::Beeped;
    }
    if (!context_ && ca_context_create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
        logMessage(LogLevel::WARN, "Alarm sound: the sound library could not start");
        shared_->beep();
        return Outcome::Beeped;
    }
    ca_proplist* props = nullptr;
    if (ca_proplist_create(&props) != CA_SUCCESS) {
        shared_->beep();
        return Outcome::Beeped;
    }
    ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, path.c_str());
    ca_proplist_sets(props, CA_PROP_EVENT_DESCRIPTION, "Service outage");
    const int rc = ca_context_play_full(context_, 1, props, &AlarmSoundPlayer::onPlayed, shared_.get());
    ca_proplist_destroy(props);
    if (rc != CA_SUCCESS) {
        logMessage(LogLevel::WARN, "Alarm sound: playing %s failed: %s", path.c_str(), ca_strerror(rc));
        shared_->beep();
        return Outcome::Beeped;
    }
    return Outcome::Playing;
}
