// The program's entry point: the command line first (so that --help and
// --version answer without a display), then the toolkit's own entry point,
// creating Vornelstead.
#include "program/ProgramOptions.h"
#include "program/Vornelstead.h"

#include <wx/init.h>

wxIMPLEMENT_APP_NO_MAIN(Vornelstead);

int main(int argc, char** argv) {
    if (const std::optional<int> status = ProgramOptions::parse(argc, argv)) {
        return *status;
    }
    return wxEntry(argc, argv);
}
