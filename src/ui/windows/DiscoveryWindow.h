#pragma once

#include "model/Target.h"
#include "scan/NetworkDiscovery.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

class Resolver;
class TargetRegistry;
class wxButton;
class wxCheckListBox;
class wxGauge;
class wxListCtrl;
class wxStaticText;
class wxTextCtrl;

// The "Discover network" window: the user gives a block or range, starts a
// sweep (NetworkDiscovery) and watches the table fill in as addresses
// answer (address, name, answering services, best latency), with a progress
// bar and Cancel. Ticked hosts, with the ticked services they answered, are
// what Add hands back; nothing is added before that.
class DiscoveryWindow : public wxDialog {
public:
    enum {
        ID_SPEC = 3300,
        ID_START = 3301,
        ID_CANCEL_SWEEP = 3302,
        ID_ADD = 3303,
        ID_CLOSE = 3304,
        ID_HOSTS = 3305,
        ID_SERVICES = 3306,
    };

    DiscoveryWindow(wxWindow* parent, TargetRegistry& registry);
    ~DiscoveryWindow() override;

    // The resolver of the PTR names (tests give one of their own).
    void SetResolver(std::shared_ptr<Resolver> resolver) { m_resolver = std::move(resolver); }
    // The probes' time limit in milliseconds.
    void SetTimeLimit(int milliseconds) { m_timeLimitMs = milliseconds; }

    // After Add: one target per ticked host with its ticked answering services.
    const std::vector<Target>& GetChosen() const { return m_chosen; }
    // True until the window has shown the end of the sweep.
    bool IsSweeping() const { return m_timer.IsRunning(); }

    wxTextCtrl* GetSpecCtrl() const { return m_spec; }
    wxListCtrl* GetHostList() const { return m_hosts; }
    wxCheckListBox* GetServicesCtrl() const { return m_services; }
    wxGauge* GetProgress() const { return m_progress; }
    wxStaticText* GetStatus() const { return m_status; }

private:
    void OnStart();
    void OnCancelSweep();
    void OnAdd();
    void OnTimer();
    void ShowFound();
    wxString ServicesText(const DiscoveredHost& host) const;

    TargetRegistry& m_registry;
    std::shared_ptr<Resolver> m_resolver;
    int m_timeLimitMs = 1000;
    std::unique_ptr<NetworkDiscovery> m_sweep;
    std::vector<DiscoveredHost> m_found;
    std::vector<Service> m_answering; // the services that answered anywhere, as listed
    std::vector<Target> m_chosen;
    wxTimer m_timer;

    wxTextCtrl* m_spec = nullptr;
    wxButton* m_start = nullptr;
    wxButton* m_cancel = nullptr;
    wxListCtrl* m_hosts = nullptr;
    wxCheckListBox* m_services = nullptr;
    wxGauge* m_progress = nullptr;
    wxStaticText* m_status = nullptr;
    wxButton* m_add = nullptr;
};
