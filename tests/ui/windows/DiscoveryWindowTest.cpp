// The "Discover network" window over the loopback: the table fills in as
// addresses answer, Cancel stops a sweep, and only the ticked hosts with the
// ticked services are added.
#include "ui/windows/MainWindowFixture.h"
#include "ui/windows/WindowTestSupport.h"

#include "app/Translator.h"
#include "probe/Resolver.h"
#include "scan/TargetRegistry.h"
#include "support/LoopbackServers.h"
#include "support/TempDir.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/windows/DiscoveryWindow.h"

#include <gtest/gtest.h>

#include <wx/checklst.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>

using namespace uitest;

namespace {

// Plays the user: while an instance lives, wxWidgets calls Enter before a modal dialog appears,
// and a result other than wxID_NONE ends ShowModal at once, with no dialog on screen. The work
// therefore runs on a hidden window, inside the command that opened it.
class DiscoveryAnswerer : public wxModalDialogHook {
public:
    explicit DiscoveryAnswerer(std::function<void(DiscoveryWindow*)> work) : m_work(std::move(work)) {
        Register();
    }
    ~DiscoveryAnswerer() override { Unregister(); }
    std::vector<wxString> messages;

protected:
    // Message boxes are noted and answered, and a dialog of an unexpected kind fails the test but
    // is cancelled, so the run does not hang on it.
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialogEx*>(dialog)) {
            messages.push_back(box->GetMessage());
            return wxOK;
        }
        auto* window = dynamic_cast<DiscoveryWindow*>(dialog);
        if (window == nullptr) {
            ADD_FAILURE() << "an unexpected dialog";
            return wxID_CANCEL;
        }
        // Starts from a known code, so the result is 0 unless the work sets another. As 0 is not
        // wxID_NONE, the window stays hidden either way.
        window->SetReturnCode(0);
        m_work(window);
        return window->GetReturnCode();
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(DiscoveryWindow*)> m_work;
};

class DiscoveryWindowTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // PTR questions go to the loopback only.
        test::writeFile(dir.file("resolv.conf"), "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    }
    std::shared_ptr<Resolver> resolver() const {
        Resolver::Options options;
        options.resolvConf = dir.file("resolv.conf").string();
        return std::make_shared<Resolver>(options);
    }
};

TEST_F(DiscoveryWindowTest, AddsOnlyTheTickedHostsWithTheTickedServices) {
    test::TcpListener web("0.0.0.0");
    ASSERT_TRUE(registry.addService(Service("Web", Protocol::TCP, web.port())));
    openWindow();
    DiscoveryAnswerer answerer([&](DiscoveryWindow* window) {
        window->SetResolver(resolver());
        window->GetSpecCtrl()->ChangeValue("127.0.0.1-3");
        click(window->FindWindow(DiscoveryWindow::ID_START));
        // The sweep advances while events are pumped. A failed ASSERT here leaves only the lambda,
        // and the checks after the command still run.
        ASSERT_TRUE(pumpUntil([&] { return !window->IsSweeping(); }, std::chrono::seconds(20)));
        pumpEvents();
        wxListCtrl* hosts = window->GetHostList();
        ASSERT_EQ(hosts->GetItemCount(), 3);
        EXPECT_EQ(hosts->GetItemText(0, 0), "127.0.0.1");
        EXPECT_NE(hosts->GetItemText(0, 2).Find("Web"), wxNOT_FOUND);
        EXPECT_EQ(window->GetStatus()->GetLabel(), trFormat("discover.done", std::size_t{3}));
        EXPECT_TRUE(hosts->IsItemChecked(1)) << "every host that answered starts ticked";
        hosts->CheckItem(1, false);
        hosts->CheckItem(2, false);
        // Of the services, only Web is kept.
        wxCheckListBox* services = window->GetServicesCtrl();
        for (unsigned i = 0; i < services->GetCount(); ++i) {
            services->Check(i, services->GetString(i) == "Web");
        }
        click(window->FindWindow(DiscoveryWindow::ID_ADD));
    });
    // The answerer must exist before this call, as the whole dialog runs inside it and the lines
    // below read its results.
    command(MainWindow::ID_DISCOVER);
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0],
              trFormat("bulk_add.added", std::size_t{1}, std::size_t{0}, std::size_t{0}));
    ASSERT_EQ(registry.targets().size(), 1u) << "nothing but the ticked host";
    const Target& added = registry.targets()[0];
    EXPECT_EQ(added.ipAddress, "127.0.0.1");
    ASSERT_EQ(added.services.size(), 1u);
    EXPECT_EQ(added.services[0].name, "Web");
    EXPECT_EQ(database->loadTargets().size(), 1u);
}

TEST_F(DiscoveryWindowTest, CancelStopsTheSweepAndNothingIsAddedWithoutAdd) {
    openWindow();
    DiscoveryAnswerer answerer([&](DiscoveryWindow* window) {
        window->SetResolver(resolver());
        // A /16 holds 65,536 addresses, so the sweep is still busy when Cancel is clicked right
        // after Start.
        window->GetSpecCtrl()->ChangeValue("127.1.0.0/16");
        click(window->FindWindow(DiscoveryWindow::ID_START));
        EXPECT_TRUE(window->IsSweeping());
        click(window->FindWindow(DiscoveryWindow::ID_CANCEL_SWEEP));
        EXPECT_FALSE(window->IsSweeping()) << "Cancel ends the sweep at once";
        EXPECT_NE(window->GetStatus()->GetLabel().Find("Cancelled"), wxNOT_FOUND);
        click(window->FindWindow(DiscoveryWindow::ID_CLOSE));
    });
    command(MainWindow::ID_DISCOVER);
    // Closing without Add brings up no summary box either.
    EXPECT_TRUE(answerer.messages.empty());
    EXPECT_TRUE(registry.targets().empty());
}

} // namespace
