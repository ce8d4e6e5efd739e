#pragma once

#include "model/Service.h"
#include "model/Target.h"

#include <string_view>
#include <vector>

// The hosts of an nmap scan report (nmap -oX): every host that was up, named
// by its first host name (else its address), with its address, the ICMP
// echo and a service for each open port: the catalogue's service on that
// protocol and port when there is one, else (TCP only) a new TCP service
// named after what nmap saw there. Read with SafeXmlReader, so the file's
// errors are ImportErrors naming the line.
class NmapHostList {
public:
    struct Result {
        std::vector<Target> targets;
        std::vector<Service> newServices; // to add to the catalogue, each once
    };

    // Whether the text looks like an nmap report: XML whose root is <nmaprun>.
    static bool looksLikeNmap(std::string_view text);

    static Result read(std::string_view text, const std::vector<Service>& catalogue);
};
