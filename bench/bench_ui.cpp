// Costs of the presentation toolkit: the colour rules, reloading the themes,
// painting a button, drawing the built-in pictures and building a message
// dialog. Run under a display (Xvfb): wxWidgets is started once.
#include "resources/MessageIcons.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/BlueTheme.h"
#include "ui/themes/ThemeManager.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override {
        delete wxLog::SetActiveTarget(new wxLogStderr);
        return true;
    }
};

void BM_ColourRules(benchmark::State& state) {
    wxColour c(193, 216, 248);
    for (auto _ : state) {
        const wxColour hover = hoverShade(c);
        const wxColour muted = mutedText(hover);
        benchmark::DoNotOptimize(mix(muted, contrastText(c), 0.3));
        c.Set(static_cast<unsigned char>(c.Red() + 1), c.Green(), c.Blue());
    }
}
BENCHMARK(BM_ColourRules);

// Done on every system colour change: all six themes query the system colours.
void BM_ThemeReloadAll(benchmark::State& state) {
    ThemeManager manager;
    for (auto _ : state) {
        manager.reloadAll();
        benchmark::DoNotOptimize(manager.current()->rowHoverColour());
    }
}
BENCHMARK(BM_ThemeReloadAll);

// One paint of a 120 x 36 button with its graphics context, per state.
void BM_GradientButtonPaint(benchmark::State& state) {
    BlueTheme theme;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    auto* button = new wxGradientButton(frame, wxID_ANY, "Apply", theme, wxPoint(10, 10), wxSize(120, 36));
    if (state.range(0) == 1) {
        button->Enable(false);
    }
    wxBitmap bitmap(120, 36, 24);
    wxMemoryDC memory(bitmap);
    wxGCDC dc(memory);
    for (auto _ : state) {
        button->Render(dc);
    }
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_GradientButtonPaint)->Arg(0)->Arg(1)->ArgName("disabled");

// Each message dialog draws its picture at 128 x 128 and scales it to 64.
void BM_MessageIconDraw(benchmark::State& state) {
    const auto kind = static_cast<MessageIcon>(state.range(0));
    for (auto _ : state) {
        wxImage image = messageIconImage(kind);
        benchmark::DoNotOptimize(image.Scale(64, 64, wxIMAGE_QUALITY_BICUBIC).GetData());
    }
}
BENCHMARK(BM_MessageIconDraw)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Building (not showing) a three-button dialog: picture, sizing and layout.
void BM_MessageDialogBuild(benchmark::State& state) {
    ThemeManager manager;
    for (auto _ : state) {
        wxMessageDialogEx dialog("Stop monitoring and close Vornelstead?", "Confirm",
                                 wxYES_NO | wxCANCEL | wxICON_QUESTION | wxCENTRE);
        benchmark::DoNotOptimize(dialog.GetClientSize());
    }
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_MessageDialogBuild)->Unit(benchmark::kMicrosecond);

} // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "bench_ui: cannot start wxWidgets (is there a display?)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
