// Costs of the presentation toolkit: the colour rules, reloading the themes,
// painting a button, drawing the built-in pictures and building a message
// dialog, repainting and sorting a cell view. Run under a display (Xvfb): wxWidgets is started once.
#include "resources/MessageIcons.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxLatencyChart.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/BlueTheme.h"
#include "ui/themes/ThemeManager.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <memory>

namespace {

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

// ---- cell view ----

constexpr int kColumns = 12;

// Twelve columns of host-list-like texts; the data source is filled before the view is attached.
std::unique_ptr<wxCellViewDefaultDataSource> MakeTable(int rows) {
    auto source = std::make_unique<wxCellViewDefaultDataSource>();
    for (int c = 0; c < kColumns; ++c) {
        wxColumn column(wxString::Format("Column %d", c), 66, c % 3 == 2 ? AlignRight : AlignLeft, true);
        column.SetSortType(c % 2 ? SortNumeric : SortText);
        source->AddColumn(column);
    }
    unsigned seed = 12345;
    for (int r = 0; r < rows; ++r) {
        wxArrayString cells;
        for (int c = 0; c < kColumns; ++c) {
            seed = seed * 1103515245u + 12345u;
            cells.Add(c % 2 ? wxString::Format("%u ms", (seed >> 8) % 5000)
                            : wxString::Format("host-%05u", (seed >> 8) % 100000));
        }
        source->AddRow(cells);
    }
    return source;
}

// One full repaint of an 800 x 600 view, drawn the way the paint handler draws it.
void BM_CellViewRepaint(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    auto source = MakeTable(rows);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(820, 640));
    auto* view = new wxCellView(frame);
    view->SetSelectionMode(RowSelection);
    frame->Show();
    view->SetClientSize(800, 600);
    view->SetDataSource(source.get());
    view->SetHoverColour(wxColour(164, 183, 210));
    view->SelectRowById(source->GetRowId(3));
    wxYield();
    const bool scrolled = state.range(1) != 0;
    if (scrolled) {
        // The middle of the table: the rows above it must be skipped, not drawn.
        view->Scroll(-1, rows / 2);
    }
    wxBitmap buffer(view->GetClientSize(), 24);
    wxMemoryDC dc(buffer);
    for (auto _ : state) {
        view->PrepareDC(dc);
        view->DrawContents(dc);
    }
    state.counters["rows"] = rows;
    dc.SelectObject(wxNullBitmap);
    view->SetDataSource(nullptr);
    frame->Destroy();
    wxYield();
}
BENCHMARK(BM_CellViewRepaint)
    ->ArgsProduct({{100, 10000, 100000}, {0, 1}})
    ->ArgNames({"rows", "scrolled"})
    ->Unit(benchmark::kMicrosecond);

void BM_CellViewSort(benchmark::State& state) {
    const unsigned column = static_cast<unsigned>(state.range(0));
    auto source = MakeTable(10000);
    int direction = SortAscending;
    for (auto _ : state) {
        source->SortByColumn(column, direction);
        direction = direction == SortAscending ? SortDescending : SortAscending;
    }
    state.SetLabel(column % 2 ? "numeric" : "text");
}
BENCHMARK(BM_CellViewSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One paint of a 600 x 120 latency chart of 60 points, as the statistics window
// shows it (goal: under 2 ms). Arg 1 breaks the curve with a timeout every
// seventh point, so the fill is split into many runs.
void BM_LatencyChartPaint(benchmark::State& state) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    auto* chart = new wxLatencyChart(frame, wxID_ANY, wxPoint(0, 0), wxSize(600, 120));
    std::vector<ScanResult> data(60);
    for (int i = 0; i < 60; ++i) {
        ScanResult& r = data[static_cast<std::size_t>(i)];
        r.scannedAt = 1'700'000'000 + 60 * i;
        const bool timeout = state.range(0) == 1 && i % 7 == 3;
        r.status = timeout ? ProbeStatus::Timeout : ProbeStatus::Available;
        r.latencyUs = timeout ? -1 : 20 + (i * 37) % 90;
    }
    chart->SetData(data);
    wxBitmap bitmap(600, 120, 24);
    wxMemoryDC memory(bitmap);
    wxGCDC dc(memory);
    for (auto _ : state) {
        chart->Render(dc);
    }
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_LatencyChartPaint)->Arg(0)->Arg(1)->ArgName("timeouts")->Unit(benchmark::kMicrosecond);

} // namespace
