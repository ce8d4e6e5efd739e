#include "ui/desktop/AlarmSoundPlayer.h"

#include "app/Logger.h"
#include "app/Translator.h"

#include <canberra.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <atomic>
#include <filesystem>

// What a completion reaches: the callback only hands the outcome to the GUI thread, and only
// while the player still exists.
struct AlarmSoundPlayer::Shared {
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

namespace {

// One sound context for the whole process, made at the first sound and never destroyed.
// Destroying a context unloads the library's output module while the module's playback
// thread may still be finishing, and that thread then runs into unmapped code; a context
// that lives until the process ends never unloads it.
ca_context* sharedContext() {
    static ca_context* const context = [] {
        ca_context* made = nullptr;
        return ca_context_create(&made) == CA_SUCCESS ? made : nullptr;
    }();
    return context;
}

std::uint32_t nextPlayerId() {
    static std::atomic<std::uint32_t> next{1};
    return next++;
}

} // namespace

void AlarmSoundPlayer::onPlayed(ca_context*, std::uint32_t, int error, void* userdata) {
    // Each sound carries its own weak reference to the player's shared part: the sound can
    // end after the player is gone, and the GUI thread may run later still.
    const std::unique_ptr<std::weak_ptr<Shared>> owner(static_cast<std::weak_ptr<Shared>*>(userdata));
    if (error == CA_ERROR_CANCELED || error == CA_ERROR_DESTROYED || !wxTheApp) {
        return;
    }
    wxTheApp->CallAfter([owner = *owner, error] {
        if (const auto shared = owner.lock()) {
            shared->done(error);
        }
    });
}

AlarmSoundPlayer::AlarmSoundPlayer(Beep beep) : shared_(std::make_shared<Shared>()), id_(nextPlayerId()) {
    shared_->beep = beep ? std::move(beep) : Beep([] { wxBell(); });
}

AlarmSoundPlayer::~AlarmSoundPlayer() {
    // Stops this player's sounds; their callbacks see the cancellation and report nothing.
    if (started_) {
        ca_context_cancel(sharedContext(), id_);
    }
}

void AlarmSoundPlayer::stop() {
    if (started_) {
        ca_context_cancel(sharedContext(), id_);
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
    ca_context* context = sharedContext();
    if (!context) {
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
    auto owner = std::make_unique<std::weak_ptr<Shared>>(shared_);
    const int rc = ca_context_play_full(context, id_, props, &AlarmSoundPlayer::onPlayed, owner.get());
    ca_proplist_destroy(props);
    if (rc != CA_SUCCESS) {
        logMessage(LogLevel::WARN, "Alarm sound: playing %s failed: %s", path.c_str(), ca_strerror(rc));
        shared_->beep();
        return Outcome::Beeped;
    }
    // The completion callback owns the reference from here on.
    [[maybe_unused]] const std::weak_ptr<Shared>* handedOver = owner.release();
    started_ = true;
    return Outcome::Playing;
}
