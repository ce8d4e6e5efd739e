// The start of every benchmark program that needs wxWidgets and a display:
// the toolkit starts once, then every benchmark runs, then the toolkit ends.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override {
        // Toolkit messages go to the terminal, not into modal boxes that
        // would stop a run.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "%s: cannot start wxWidgets (is there a display?)\n", argv[0]);
        return 1;
    }
    wxTheApp->CallOnInit();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
