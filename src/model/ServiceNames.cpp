/*
 * Finds services in a catalogue by name or by protocol and returns copies, so a result does not
 * depend on the catalogue afterwards.
 */
#include "model/ServiceNames.h"

#include <algorithm>
#include <cctype>

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values other than EOF, which a plain char
               // above 0x7f can be.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::optional<Service> serviceNamed(const std::vector<Service>& catalogue, std::string_view name) {
    for (const Service& service : catalogue) {
        if (service.name == name) {
            return service;
        }
    }
    // Runs only after the exact pass has seen the whole catalogue: with "WEB" before "Web", asking
    // for "Web" still gets the second.
    for (const Service& service : catalogue) {
        if (sameIgnoringCase(service.name, name)) {
            return service;
        }
    }
    return std::nullopt;
}

Service echoService(const std::vector<Service>& catalogue) {
    for (const Service& service : catalogue) {
        if (service.protocol == Protocol::ICMP) {
            return service;
        }
    }
    return Service("ICMP Ping", Protocol::ICMP, 0, true);
}
