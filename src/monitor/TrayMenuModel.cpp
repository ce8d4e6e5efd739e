/*
 * Works out the tray's tool tip and menu from the targets and the result board. The constructor
 * does all the looking up and keeps the failing hosts with two service counts; toolTip and entries
 * only turn these into translated text. The model is therefore a snapshot, and a new one must be
 * built to show later results.
 */
#include "monitor/TrayMenuModel.h"

#include "app/Translator.h"
#include "monitor/NotificationText.h"

#include <unordered_set>

TrayMenuModel::TrayMenuModel(const std::vector<Target>& targets, const ResultBoard& board, bool paused,
                             const Quiet& quiet, bool offerAcknowledge)
    : paused_(paused), offerAcknowledge_(offerAcknowledge) {
    // A hostname listed twice is one host to the results: named once.
    std::unordered_set<std::string> seen;
    for (const Target& target : targets) {
        // The enabled test comes first, so a disabled listing does not enter its hostname in
        // `seen` and hide an enabled one further down.
        if (!target.enabled || !seen.insert(target.hostname).second) {
            continue;
        }
        FailingHost host{target.hostname, hostTitle(target), {}};
        for (const Service& service : target.services) {
            const ScanResult* result = board.find(target.hostname, service.name);
            // A service without a result yet is neither failing nor degraded. `quiet` is tested
            // before the call because calling an empty std::function throws.
            if (result && result->status != ProbeStatus::Available &&
                !(quiet && quiet(target.hostname, service.name))) {
                host.services.push_back(service.name);
            }
            // Counted without asking `quiet`, which silences failures only.
            degradedServices_ += result && isDegraded(*result) ? 1 : 0;
        }
        if (!host.services.empty()) {
            // The size must be read before the host is moved away.
            failingServices_ += host.services.size();
            failing_.push_back(std::move(host));
        }
    }
}

wxString TrayMenuModel::toolTip() const {
    if (paused_) {
        return tr("tray.tooltip_paused");
    }
    const auto degraded = static_cast<long long>(degradedServices_);
    // failing_ holds only hosts with at least one failure that is not quiet, so when every failure
    // is quiet the tip reads as if nothing failed.
    if (failing_.empty()) {
        return degraded == 0 ? tr("tray.tooltip") : trPlural("tray.tooltip_degraded", degraded, degraded);
    }
    wxString failing = failingToolTip();
    if (degraded > 0) {
        failing << " " << trPlural("tray.tooltip_and_degraded", degraded, degraded);
    }
    return failing;
}

// Expects at least one failing host, as toolTip has checked. One host with three failures gives
// the count 3 and its title; two hosts with 2 and 1 failures give the counts 3 and 2, without
// titles.
wxString TrayMenuModel::failingToolTip() const {
    if (failing_.size() == 1) {
        const FailingHost& host = failing_.front();
        if (failingServices_ == 1) {
            return trFormat("tray.tooltip_failing_one", host.title);
        }
        return trFormat("tray.tooltip_failing_host", static_cast<int>(failingServices_), host.title);
    }
    return trFormat("tray.tooltip_failing", static_cast<int>(failingServices_),
                    static_cast<int>(failing_.size()));
}

std::vector<TrayMenuEntry> TrayMenuModel::entries() const {
    using Action = TrayMenuEntry::Action;
    std::vector<TrayMenuEntry> menu;
    menu.push_back({Action::Restore, tr("tray.restore"), true, {}});
    // A default entry has no action and an empty label, which makes it a separator.
    menu.push_back({});
    menu.push_back({Action::PauseResume, tr(paused_ ? "tray.resume" : "tray.pause"), true, {}});
    // Stays in the menu while paused, but disabled.
    menu.push_back({Action::ScanNow, tr("tray.scan_now"), !paused_, {}});
    if (!failing_.empty()) {
        menu.push_back({});
        menu.push_back({Action::None, tr("tray.failing_heading"), false, {}});
        // With 12 failing hosts, 10 get a line each and the line after them carries the remaining
        // 2.
        const std::size_t named = std::min(failing_.size(), kMaxHosts);
        for (std::size_t i = 0; i < named; ++i) {
            menu.push_back({Action::ShowHost, hostLabel(failing_[i]), true, failing_[i].hostname});
        }
        if (failing_.size() > named) {
            menu.push_back({Action::ShowProblems,
                            trFormat("tray.more_hosts", static_cast<int>(failing_.size() - named)),
                            true,
                            {}});
        }
        // Inside the failing block, so the line is left out when no host is listed, even if it was
        // offered.
        if (offerAcknowledge_) {
            menu.push_back({Action::AcknowledgeAll, tr("tray.acknowledge_all"), true, {}});
        }
    }
    menu.push_back({});
    menu.push_back({Action::Exit, tr("tray.exit"), true, {}});
    return menu;
}

wxString TrayMenuModel::hostLabel(const FailingHost& host) {
    wxString services;
    // Five failing services give three names followed by ", …"; exactly three give no ellipsis.
    const std::size_t named = std::min(host.services.size(), kMaxServicesNamed);
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) {
            services << ", ";
        }
        // Decoded explicitly as UTF-8, so the names do not depend on the current locale.
        services << wxString::FromUTF8(host.services[i]);
    }
    if (host.services.size() > named) {
        services << wxString::FromUTF8(", …");
    }
    return host.title + wxString::FromUTF8(" — ") + services;
}
