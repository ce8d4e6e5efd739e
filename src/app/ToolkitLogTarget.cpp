/*
 * Hands each toolkit record to logMessage under one of the program's own levels.
 */
#include "app/ToolkitLogTarget.h"

#include "app/Logger.h"

namespace {

// The toolkit numbers its levels from the most severe up, so fatal errors fall under ERROR, and
// plain and status messages under INFO.
LogLevel levelOf(wxLogLevel level) {
    if (level <= wxLOG_Error) {
        return LogLevel::ERROR;
    }
    if (level == wxLOG_Warning) {
        return LogLevel::WARN;
    }
    if (level <= wxLOG_Info) {
        return LogLevel::INFO;
    }
    return LogLevel::DEBUG;
}

} // namespace

void ToolkitLogTarget::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) {
    logMessage(levelOf(level), "wxWidgets: %s", msg.utf8_str().data());
}
