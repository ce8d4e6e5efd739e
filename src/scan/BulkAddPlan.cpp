/*
 * Builds the targets to add by leaving out hostnames that the list already holds. Both
 * constructors look each host up in a hash set of the existing names and count the matches: hosts
 * a, b and c against a list holding b give two targets and an alreadyListed of 1.
 */
#include "scan/BulkAddPlan.h"

#include "model/HostPatternParser.h"

#include <unordered_set>

BulkAddPlan::BulkAddPlan(std::vector<Target> candidates, const std::vector<Target>& existing) {
    std::unordered_set<std::string> listed;
    listed.reserve(existing.size());
    for (const Target& target : existing) {
        listed.insert(target.hostname);
    }
    targets_.reserve(candidates.size());
    for (Target& target : candidates) {
        // Names are compared exactly, and with the existing ones alone: a candidate repeated in
        // the input is kept twice.
        if (listed.count(target.hostname) != 0) {
            ++alreadyListed_;
        } else {
            targets_.push_back(std::move(target));
        }
    }
}

BulkAddPlan::BulkAddPlan(const std::vector<std::string>& hosts, const std::vector<Target>& existing,
                         const Choice& choice) {
    std::unordered_set<std::string> listed;
    listed.reserve(existing.size());
    for (const Target& target : existing) {
        listed.insert(target.hostname);
    }
    targets_.reserve(hosts.size());
    for (const std::string& host : hosts) {
        if (listed.count(host) != 0) {
            ++alreadyListed_;
            continue;
        }
        Target target;
        target.hostname = host;
        target.ipAddress = HostPatternParser::canonicalAddress(host);
        target.group = choice.group;
        target.services = choice.services;
        target.scanPeriod = choice.scanPeriod;
        targets_.push_back(std::move(target));
    }
}
