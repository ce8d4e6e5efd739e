#pragma once

#include "app/ILoggerSink.h"
#include "monitor/LogLineFilter.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ThemeManager;
class wxActivityIndicator;
class wxBeveledPanel;
class wxChoice;
class wxGradientButton;
class wxTextCtrl;

// A frame that shows the log file and follows it like a tail. A reader thread
// reads the file and hands complete lines over under a mutex; a 100 ms timer
// on the GUI thread moves them into the text control in one append. Clear
// empties the window and the file. Each window has its own reader. A choice
// of level shows the lines of that level and above (a line without a level
// tag always); it starts at the level the log keeps, so DEBUG lines show
// when the user asked for them. A search box beside it keeps only the lines
// that hold its words.
class LogWindow : public wxFrame {
public:
    enum { ID_CLEAR = 3000, ID_CLOSE = 3001 };
    static constexpr int kInitialLines = 200;
    // The most lines the window holds; the oldest go first. The log itself
    // is bounded on disk, the window must be in memory too.
    static constexpr std::size_t kMaxLines = 10000;

    LogWindow(wxWindow* parent, const std::string& logPath, std::shared_ptr<ThemeManager> themes);
    // Stops the timer and the reader (which wakes at once).
    ~LogWindow() override;

    wxTextCtrl* GetTextCtrl() const { return m_text; }
    wxGradientButton* GetClearButton() const { return m_clear; }
    wxGradientButton* GetCloseButton() const { return m_close; }
    wxActivityIndicator* GetIndicator() const { return m_indicator; }
    wxChoice* GetLevelChoice() const { return m_levelChoice; }
    // The least level shown; setting it shows the kept lines again.
    LogLevel GetLevel() const { return m_level; }
    void SetLevel(LogLevel level);
    // The search box: only lines holding every word of it show (letters without case).
    wxTextCtrl* GetSearchCtrl() const { return m_search; }
    void SetSearch(const wxString& search);
    // True until the reader has handed over the end of the file.
    bool IsLoading() const { return m_loading.load(); }
    // The lines the text control holds.
    std::size_t GetLineCount() const { return m_lines; }

    // Moves the pending lines into the text control (the timer's work).
    void Flush();
    // Empties the text control, the pending lines and the log file.
    void Clear();

private:
    void BuildLayout();
    // Runs on the reader thread; `truncatedNote` is the translated line that stands for the lines
    // left out of a long file.
    void ReadLoop(std::string path, std::string truncatedNote);
    // Appends lines read for the clear generation `generation`; lines read
    // before a Clear are dropped.
    bool Hand(std::vector<std::string>& lines, unsigned generation);
    void CentreIndicator();
    bool Shows(const std::string& line) const;
    // Fills the text control again from the kept lines, by the level and the search.
    void ShowKeptAgain();
    void AppendShown(const std::vector<std::string>& lines);
    void ApplyThemeColours();
    void OnSysColourChanged(wxSysColourChangedEvent& event);

    std::string m_path;
    std::shared_ptr<ThemeManager> m_themes;

    wxBeveledPanel* m_panel = nullptr;
    wxTextCtrl* m_text = nullptr;
    wxActivityIndicator* m_indicator = nullptr;
    wxGradientButton* m_clear = nullptr;
    wxGradientButton* m_close = nullptr;
    wxChoice* m_levelChoice = nullptr;
    wxTextCtrl* m_search = nullptr;
    LogLevel m_level = LogLevel::INFO;
    LogLineFilter m_filter{LogLevel::INFO, {}};
    // The newest kMaxLines lines of every level, to show again when the level changes.
    std::deque<std::string> m_kept;
    wxTimer m_timer;
    std::size_t m_lines = 0; // lines in the text control

    std::mutex m_mutex; // guards m_pending, m_generation and the stop wake-up
    std::condition_variable m_wake;
    std::vector<std::string> m_pending; // each line with its line feed
    std::atomic<unsigned> m_generation{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_loading{true};
    std::thread m_reader;
};
