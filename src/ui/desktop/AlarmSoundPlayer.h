#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct ca_context;

// Plays the alarm sound asynchronously through the desktop's event-sound library, and sounds
// the beep instead when the file is missing or playing fails. The beep is the seam: tests pass
// their own to see that the fallback was chosen (the X bell cannot be heard under a test display).
class AlarmSoundPlayer {
public:
    enum class Outcome { Playing, Beeped };
    using Beep = std::function<void()>;
    // Runs on the GUI thread when a sound ends: 0 when it played to the end, else the library's
    // error code.
    using Finished = std::function<void(int error)>;

    explicit AlarmSoundPlayer(Beep beep = {});
    ~AlarmSoundPlayer();
    AlarmSoundPlayer(const AlarmSoundPlayer&) = delete;
    AlarmSoundPlayer& operator=(const AlarmSoundPlayer&) = delete;

    // "houston.wav" beside the program, else in the installed data folder.
    static std::string defaultSoundFile();

    // Starts the file and returns at once; beeps when it cannot start.
    Outcome play(const std::string& path);
    Outcome play() { return play(defaultSoundFile()); }
    // Cuts this player's sound short (the outage it told of was acknowledged or muted); a sound
    // cut short reports no end.
    void stop();
    void setFinishedHandler(Finished finished);

private:
    struct Shared;
    // The library's completion callback, on the library's own thread.
    static void onPlayed(ca_context* context, std::uint32_t id, int error, void* userdata);

    std::shared_ptr<Shared> shared_;
    // Tells this player's sounds from other players' in the shared sound context.
    std::uint32_t id_;
    bool started_ = false; // a sound of this player reached the library
};
