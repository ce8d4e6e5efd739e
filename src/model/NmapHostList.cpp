/*
 * Turns an nmap XML report into targets, plus the services the catalogue lacks. The XML reader
 * drives the Collector, which builds up one host and one port at a time as elements open and
 * close. Matching against the catalogue starts only after the whole text has been read, so a
 * malformed report ends in an exception and gives no partial result. Services added for one host
 * are found again for later ones, so the order of the hosts decides what a new service is called.
 */
#include "model/NmapHostList.h"

#include "model/HostPatternParser.h"
#include "model/ImportError.h"
#include "model/SafeXmlReader.h"
#include "model/ServiceNames.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

namespace {

struct Port {
    Protocol protocol = Protocol::TCP;
    std::uint16_t number = 0;
    std::string service; // nmap's name for what answered
    // Stays false unless a <state> inside the port says "open"; "open|filtered" does not count.
    bool open = false;
};

struct Host {
    std::string address;
    std::string name;
    // A host without a <status> element counts as up.
    bool up = true;
    std::vector<Port> ports;
};

// Collects <host> elements: <status state>, <address addr addrtype>,
// <hostname name>, <port protocol portid> with <state state> and <service name>.
class Collector : public SafeXmlReader::Handler {
public:
    std::vector<Host> hosts;
    bool rootIsNmap = false;
    bool rootChecked = false;

    // The first element seen must be the root, so any other XML is refused before a host is
    // collected. Past the !host_ test a host is open, which is why the later branches may use
    // host_ unchecked.
    void start(const SafeXmlReader::Element& e) override {
        if (!rootChecked) {
            rootChecked = true;
            rootIsNmap = e.name == "nmaprun";
            if (!rootIsNmap) {
                throw ImportError(e.line, "the root element is <" + e.name + ">, not nmap's <nmaprun>.");
            }
        }
        if (e.name == "host") {
            host_ = Host{};
        } else if (!host_) {
            return;
        } else if (e.name == "status") {
            host_->up = e.attribute("state") == "up";
        } else if (e.name == "address") {
            const std::string type = e.attribute("addrtype");
            if (type == "ipv4" || type == "ipv6") {
                // Each IP address is checked, but only the first is kept. Other address types,
                // such as a MAC, are passed over unread.
                const std::string address = HostPatternParser::canonicalAddress(e.attribute("addr"));
                if (address.empty()) {
                    throw ImportError(e.line,
                                      "\"" + e.attribute("addr") + "\" is not an IPv4 or IPv6 address.");
                }
                if (host_->address.empty()) {
                    host_->address = address;
                }
            }
        } else if (e.name == "hostname") {
            const std::string name = e.attribute("name");
            // The first name that is a valid host name wins; an unusable one is skipped without an
            // error and leaves room for the next.
            if (host_->name.empty() && HostPatternParser::isHostName(name)) {
                host_->name = name;
            }
        } else if (e.name == "port") {
            // An empty result also switches off the <state> and <service> branches until the next
            // <port>.
            port_ = readPort(e);
        } else if (port_ && e.name == "state") {
            port_->open = e.attribute("state") == "open";
        } else if (port_ && e.name == "service") {
            port_->service = e.attribute("name");
        }
    }

    // Ports and hosts are judged when they close, because their state and address arrive in child
    // elements after the start tag.
    void end(const std::string& name) override {
        if (name == "port" && port_ && host_) {
            if (port_->open) {
                host_->ports.push_back(*port_);
            }
            port_.reset();
        } else if (name == "host" && host_) {
            if (host_->up && !host_->address.empty()) {
                hosts.push_back(std::move(*host_));
            }
            host_.reset();
        }
    }

private:
    static std::optional<Port> readPort(const SafeXmlReader::Element& e) {
        const std::string protocol = e.attribute("protocol");
        if (protocol != "tcp" && protocol != "udp") {
            return std::nullopt; // sctp and ip scans have no service of ours
        }
        const std::string id = e.attribute("portid");
        unsigned value = 0;
        const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
        // The whole attribute must be digits: "80x" stops early and fails. The upper bound has to
        // be tested before the cast to 16 bits, where 70000 would turn into 4464.
        if (error != std::errc() || end != id.data() + id.size() || value == 0 || value > 65535) {
            throw ImportError(e.line, "the port \"" + id + "\" is not a number from 1 to 65535.");
        }
        Port port;
        port.protocol = protocol == "tcp" ? Protocol::TCP : Protocol::UDP;
        port.number = static_cast<std::uint16_t>(value);
        return port;
    }

    // Set only between a <host> and its end.
    std::optional<Host> host_;
    // Set only inside a tcp or udp <port>.
    std::optional<Port> port_;
};

// The first match wins. The pointer leads into the vector given, so it is valid only until that
// vector grows; null means no service there.
const Service* onPort(const std::vector<Service>& services, Protocol protocol, std::uint16_t port) {
    const auto it = std::find_if(services.begin(), services.end(),
                                 [&](const Service& s) { return s.protocol == protocol && s.port == port; });
    return it == services.end() ? nullptr : &*it;
}

// A new TCP service's name: what nmap saw there, else "TCP <port>", made
// unique among the catalogue's names.
std::string newServiceName(const Port& port, const std::vector<Service>& catalogue,
                           const std::vector<Service>& added) {
    const std::string number = std::to_string(port.number);
    // For example "http (TCP 8080)"; without a service name, or when textProblem objects to the
    // text, it is "TCP 8080".
    std::string name = port.service + " (TCP " + number + ")";
    if (port.service.empty() || textProblem("name", name, kMaxTextBytes)) {
        name = "TCP " + number;
    }
    const auto taken = [&](const std::string& n) {
        return serviceNamed(catalogue, n).has_value() || serviceNamed(added, n).has_value();
    };
    return taken(name) ? "TCP " + number : name;
}

} // namespace

bool NmapHostList::looksLikeNmap(std::string_view text) {
    // A quick look only: the first character after blanks and byte order mark bytes must be '<',
    // and "<nmaprun" must occur somewhere. The Collector checks the real root.
    const std::size_t root = text.find("<nmaprun");
    return text.find_first_not_of(" \t\r\n\xEF\xBB\xBF") != std::string_view::npos &&
           text[text.find_first_not_of(" \t\r\n\xEF\xBB\xBF")] == '<' && root != std::string_view::npos;
}

NmapHostList::Result NmapHostList::read(std::string_view text, const std::vector<Service>& catalogue) {
    Collector collector;
    SafeXmlReader::read(text, collector);
    Result result;
    const Service echo = echoService(catalogue);
    std::unordered_set<std::string> seen;
    for (const Host& host : collector.hosts) {
        Target target;
        target.hostname = host.name.empty() ? host.address : host.name;
        target.ipAddress = host.address;
        // When two hosts end up with the same hostname, the first is kept and the later one's
        // ports are dropped, adding no services.
        if (!seen.insert(target.hostname).second) {
            continue;
        }
        target.services.push_back(echo);
        for (const Port& port : host.ports) {
            const Service* known = onPort(catalogue, port.protocol, port.number);
            if (known == nullptr) {
                // Finds what an earlier port or host added, so a port open on ten hosts gives one
                // new service.
                known = onPort(result.newServices, port.protocol, port.number);
            }
            // A UDP port that the catalogue does not know is left out of the target.
            if (known == nullptr && port.protocol == Protocol::TCP) {
                result.newServices.emplace_back(newServiceName(port, catalogue, result.newServices),
                                                Protocol::TCP, port.number);
                known = &result.newServices.back();
            }
            if (known != nullptr) {
                // Copied at once, since the next emplace_back may move the new services and leave
                // the pointer dangling.
                target.services.push_back(*known);
            }
        }
        result.targets.push_back(std::move(target));
    }
    return result;
}
