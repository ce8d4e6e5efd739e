#pragma once

#include <wx/log.h>

// Sends the toolkit's own log messages (wxLogError, wxLogWarning, ...) to the
// program's log instead of the toolkit's default GUI target, which would
// collect errors such as "could not launch the browser" into a modal box.
class ToolkitLogTarget : public wxLog {
protected:
    // The record itself, without the toolkit's time stamp and level prefix:
    // the program's log adds its own.
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
};
