// Entry point of the GUI tests: wxWidgets is started once per process, then
// every test runs with a live application object and display.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <X11/Xlib.h>

#include <cstdio>

namespace {

// The display outlives each test program, and without a window manager the
// keyboard focus follows the pointer only while the server's focus is
// "PointerRoot": a window that took the focus and then closed leaves it on the
// root window instead. Every program starts from the state the tests expect:
// focus following the pointer, and the pointer at the centre of the screen,
// where the tests' windows appear.
void resetDisplayFocus() {
    if (Display* display = XOpenDisplay(nullptr)) {
        const int screen = DefaultScreen(display);
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        XWarpPointer(display, None, RootWindow(display, screen), 0, 0, 0, 0,
                     DisplayWidth(display, screen) / 2, DisplayHeight(display, screen) / 2);
        XSync(display, False);
        XCloseDisplay(display);
    }
}

class GuiTestApp : public wxApp {
public:
    bool OnInit() override {
        // The GUI log target would show a modal box for every logged error,
        // which no one closes in a test run: send log messages to stderr.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxInitAllImageHandlers();
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(GuiTestApp);

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (done at build time, without a display) needs no toolkit.
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    resetDisplayFocus();
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "GUI tests: cannot start wxWidgets (is there a display?)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    const int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
