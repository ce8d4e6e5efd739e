/*
 * Shows a log file as it grows, with the work split between two threads. ReadLoop reads the tail
 * and then polls for more, passing lines through Hand into m_pending under m_mutex. On the GUI
 * thread the timer calls Flush, which sends them through the filter into the text control and
 * keeps them in m_kept, from which a new level or search redraws the view without touching the
 * file. Clear raises m_generation so that lines read earlier are refused. The controls must exist
 * before the timer and the thread start, and the destructor joins the thread before the members
 * go.
 */
#include "ui/windows/LogWindow.h"

#include "monitor/LogLineFilter.h"

#include "app/LogFileReader.h"
#include "app/Logger.h"
#include "app/Translator.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/themes/ThemeManager.h"

#include <wx/activityindicator.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(200);
constexpr int kFlushMillis = 100;

// Text as UTF-8, or byte by byte when it is not valid UTF-8 (a log line
// must never vanish because of one bad byte).
wxString decode(const std::string& text) {
    // FromUTF8 returns an empty string for invalid input, so an empty result from a text that is
    // not empty means failure. ISO 8859-1 gives every byte a character, so the second attempt
    // keeps them all.
    wxString decoded = wxString::FromUTF8(text.data(), text.size());
    if (decoded.empty() && !text.empty()) {
        decoded = wxString(text.data(), wxConvISO8859_1, text.size());
    }
    return decoded;
}

// The choice's levels, in its order.
constexpr LogLevel kLevels[] = {LogLevel::DEBUG, LogLevel::INFO, LogLevel::WARN, LogLevel::ERROR};

} // namespace

LogWindow::LogWindow(wxWindow* parent, const std::string& logPath, std::shared_ptr<ThemeManager> themes)
    : wxFrame(parent, wxID_ANY, tr("log.title"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE),
      m_path(logPath), m_themes(std::move(themes)), m_level(Logger::instance().minimumLevel()),
      m_timer(this) {
    SetSize(FromDIP(wxSize(800, 600)));
    SetBackgroundColour(systemColour(wxSYS_COLOUR_BTNFACE));
    BuildLayout();
    m_filter = LogLineFilter(m_level, {});

    m_clear->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Clear(); });
    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); });
    m_levelChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        const int index = event.GetSelection();
        // The selection is -1 when nothing is chosen. The index is good for kLevels only because
        // BuildLayout adds the labels in the same order.
        if (index >= 0 && index < static_cast<int>(std::size(kLevels))) {
            SetLevel(kLevels[index]);
        }
    });
    m_search->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { SetSearch(m_search->GetValue()); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    // Escape closes the window, as it does every dialog; with a modifier it is someone else's.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) {
            // In a search box that holds a search, Escape ends the search first.
            if (wxWindow::FindFocus() == m_search && !m_search->GetValue().empty()) {
                // Clear on a text control sends wxEVT_TEXT, so the handler above runs and brings
                // back the lines the search had hidden.
                m_search->Clear();
                return;
            }
            Close();
            return;
        }
        event.Skip();
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Flush(); });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // The sizers move the text control in the default handling, which runs after this handler.
        // Centring is put off until then, or it would use the old rectangle.
        CallAfter([this] { CentreIndicator(); });
    });
    Bind(wxEVT_SYS_COLOUR_CHANGED, &LogWindow::OnSysColourChanged, this);

    m_timer.Start(kFlushMillis);
    // The reader thread may not call the translator: its one text is made here.
    m_reader = std::thread(&LogWindow::ReadLoop, this, m_path, tr("log.truncated").utf8_string());
    CallAfter([this] { CentreIndicator(); });
}

LogWindow::~LogWindow() {
    m_timer.Stop();
    {
        // The flag is set under the mutex the reader waits with. Otherwise it could test the flag,
        // miss the notification and sleep its whole interval. The join must come before the
        // members are destroyed, since the thread uses them.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_reader.joinable()) {
        m_reader.join();
    }
}

void LogWindow::BuildLayout() {
    const Theme& theme = *m_themes->current();
    m_panel = new wxBeveledPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxBeveledPanel::BEVEL_RAISED, wxBeveledPanel::BEVEL_SUNKEN);
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Without wrapping, one log line is one line of the control. AppendShown counts on that when
    // it turns a number of lines into a text position.
    m_text = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL | wxTE_DONTWRAP);
    m_text->SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)));
    column->Add(m_text, 1, wxEXPAND | wxALL, 8);

    auto* bar = new wxBeveledPanel(m_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxBeveledPanel::BEVEL_SUNKEN, wxBeveledPanel::BEVEL_RAISED);
    m_clear = new wxGradientButton(bar, ID_CLEAR, tr("log.btn_clear"), theme);
    m_close = new wxGradientButton(bar, ID_CLOSE, tr("log.btn_close"), theme);
    wxArrayString levels;
    levels.Add(tr("log.level_debug"));
    levels.Add(tr("log.level_info"));
    levels.Add(tr("log.level_warn"));
    levels.Add(tr("log.level_error"));
    auto* levelLabel = new wxStaticText(bar, wxID_ANY, tr("log.level"));
    m_levelChoice = new wxChoice(bar, wxID_ANY, wxDefaultPosition, wxDefaultSize, levels);
    for (std::size_t i = 0; i < std::size(kLevels); ++i) {
        if (kLevels[i] == m_level) {
            m_levelChoice->SetSelection(static_cast<int>(i));
        }
    }
    m_search = new wxTextCtrl(bar, wxID_ANY, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(200, -1)));
    m_search->SetHint(tr("log.search_hint"));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_search, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    row->Add(levelLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    row->Add(m_levelChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    row->AddStretchSpacer();
    row->Add(m_clear, 0, wxALL, 4);
    row->Add(m_close, 0, wxALL, 4);
    row->AddStretchSpacer();
    bar->SetSizer(row);
    column->Add(bar, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    m_panel->SetSizer(column);
    m_clear->Enable(false);

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(m_panel, 1, wxEXPAND | wxALL, 1);
    SetSizer(frameSizer);

    // A sibling of the text control, so it can be raised above it.
    m_indicator = new wxActivityIndicator(m_panel, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(32, 32)));
    m_indicator->Start();
    Layout();
}

// Runs on the reader thread with its own copies of the path and the note. It hands over the tail
// once, then polls until m_stop is set, and touches no control.
void LogWindow::ReadLoop(std::string path, std::string truncatedNote) {
    LogFileReader reader(std::move(path), kInitialLines);
    unsigned generation = m_generation.load();
    {
        LogFileReader::Tail tail = reader.readTail();
        std::vector<std::string> lines;
        lines.reserve(tail.lines.size() + 1);
        if (tail.truncated) {
            lines.push_back(std::move(truncatedNote));
        }
        for (std::string& line : tail.lines) {
            lines.push_back(std::move(line));
        }
        // A refusal means Clear ran while the tail was being read. The reader then starts again at
        // the beginning of the emptied file instead of at its old place.
        if (!Hand(lines, generation)) {
            reader.rewind();
        }
    }
    // Set even when the file held no lines, so that the next Flush stops the activity indicator
    // for an empty log too.
    m_loading = false;

    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        m_wake.wait_for(lock, kPollInterval, [this] { return m_stop.load(); });
        if (m_stop) {
            break;
        }
        // The file is read without the lock, so Flush on the GUI thread need not wait for the
        // disk. Hand also locks this mutex, which cannot be locked twice by one thread.
        lock.unlock();
        const unsigned now = m_generation.load();
        if (now != generation) {
            // Clear emptied the file: read it again from its start.
            generation = now;
            reader.rewind();
        }
        std::vector<std::string> lines = reader.poll();
        Hand(lines, generation);
        lock.lock();
    }
}

// Compares the generation under the mutex that Clear holds when it raises it. A batch is therefore
// either queued before Clear and wiped with m_pending, or refused here. The strings are moved out
// of `lines`.
bool LogWindow::Hand(std::vector<std::string>& lines, unsigned generation) {
    std::lock_guard lock(m_mutex);
    if (m_generation.load() != generation) {
        return false;
    }
    for (std::string& line : lines) {
        line.push_back('\n');
        m_pending.push_back(std::move(line));
    }
    return true;
}

// Takes all pending lines with a swap, so the lock is held only briefly. With 12,000 pending lines
// the oldest 2,000 are erased and 10,000 go on to the control.
void LogWindow::Flush() {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(m_mutex);
        lines.swap(m_pending);
    }
    if (lines.size() > kMaxLines) {
        // More than the window keeps in one go: only the newest can stay.
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(kMaxLines));
    }
    // The append must come before the loop below, which moves the strings out of `lines`.
    AppendShown(lines);
    for (std::string& line : lines) {
        m_kept.push_back(std::move(line));
    }
    while (m_kept.size() > kMaxLines) {
        m_kept.pop_front();
    }
    if (!m_loading) {
        if (m_indicator->IsShown()) {
            m_indicator->Stop();
            m_indicator->Hide();
        }
        // Clear disables its own button. It comes back here with the first lines that arrive
        // afterwards.
        if (!m_clear->IsEnabled() && !m_kept.empty()) {
            m_clear->Enable(true);
        }
    }
}

bool LogWindow::Shows(const std::string& line) const {
    return m_filter.shows(line);
}

// Appends the lines of the chosen levels to the text control, in one go.
void LogWindow::AppendShown(const std::vector<std::string>& lines) {
    std::string text;
    std::size_t count = 0;
    for (const std::string& line : lines) {
        if (Shows(line)) {
            text += line;
            ++count;
        }
    }
    if (count == 0) {
        return;
    }
    m_text->Freeze();
    m_text->AppendText(decode(text));
    m_lines += count;
    if (m_lines > kMaxLines) {
        // With 9,990 lines shown and 25 added, m_lines is 10,015 and the excess is 15.
        // XYToPosition(0, 15) is the start of the sixteenth line, so exactly the first fifteen go,
        // line feeds included.
        const long excess = static_cast<long>(m_lines - kMaxLines);
        m_text->Remove(0, m_text->XYToPosition(0, excess));
        m_lines = kMaxLines;
    }
    m_text->Thaw();
}

void LogWindow::SetLevel(LogLevel level) {
    m_level = level;
    for (std::size_t i = 0; i < std::size(kLevels); ++i) {
        if (kLevels[i] == level && m_levelChoice->GetSelection() != static_cast<int>(i)) {
            m_levelChoice->SetSelection(static_cast<int>(i));
        }
    }
    ShowKeptAgain();
}

void LogWindow::SetSearch(const wxString& search) {
    // ChangeValue sends no text event, so a call from code does not come back here through the
    // box's handler. When the box itself is the caller, the texts are equal and its cursor is left
    // alone.
    if (m_search->GetValue() != search) {
        m_search->ChangeValue(search);
    }
    ShowKeptAgain();
}

// Lines still in m_pending are not in m_kept yet. The next Flush adds them through the filter made
// here, so none is shown twice or lost.
void LogWindow::ShowKeptAgain() {
    m_filter = LogLineFilter(m_level, m_search->GetValue().utf8_string());
    m_text->Clear();
    m_lines = 0;
    AppendShown(std::vector<std::string>(m_kept.begin(), m_kept.end()));
}

void LogWindow::Clear() {
    m_text->Clear();
    m_lines = 0;
    m_kept.clear();
    // Empty the file first, then tell the reader: a pass that read before
    // the file was emptied finds its generation changed and drops its lines.
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    // O_TRUNC has emptied the file by the time open returns, so the descriptor has no further use.
    // O_NOFOLLOW makes the call fail when the path is a symbolic link, which ends in the warning
    // below.
    if (fd >= 0) {
        ::close(fd);
    } else {
        logMessage(LogLevel::WARN, "Log window: cannot empty the log file %s", m_path.c_str());
    }
    {
        std::lock_guard lock(m_mutex);
        m_pending.clear();
        ++m_generation;
    }
    m_clear->Enable(false);
}

// The indicator and the text control are both children of m_panel, so the rectangle and the new
// position share one origin.
void LogWindow::CentreIndicator() {
    if (!m_indicator->IsShown()) {
        return;
    }
    const wxRect area = m_text->GetRect();
    const wxSize size = m_indicator->GetSize();
    m_indicator->Move(area.x + (area.width - size.x) / 2, area.y + (area.height - size.y) / 2);
    m_indicator->Raise();
}

void LogWindow::ApplyThemeColours() {
    const Theme& theme = *m_themes->current();
    m_clear->SetTheme(theme);
    m_close->SetTheme(theme);
}

void LogWindow::OnSysColourChanged(wxSysColourChangedEvent& event) {
    // The themes are loaded again first, because ApplyThemeColours reads the current one.
    m_themes->reloadAll();
    SetBackgroundColour(systemColour(wxSYS_COLOUR_BTNFACE));
    ApplyThemeColours();
    Refresh();
    event.Skip();
}
