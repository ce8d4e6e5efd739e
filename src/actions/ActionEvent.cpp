/*
 * Gives each event kind its fixed lowercase word, and "test" for a value outside the enum as well.
 */
#include "actions/ActionEvent.h"

const char* actionEventName(ActionEventKind kind) {
    switch (kind) {
    case ActionEventKind::Outage:
        return "outage";
    case ActionEventKind::Recovery:
        return "recovery";
    case ActionEventKind::Warning:
        return "warning";
    case ActionEventKind::Test:
        return "test";
    }
    return "test";
}
