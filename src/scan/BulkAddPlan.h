#pragma once

#include "model/Service.h"
#include "model/Target.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The hosts a bulk add writes: one target per expanded host that the list
// does not hold yet, all with the same group, services and period. An
// address is also the target's shown address; a name gets its address when
// it is first probed.
class BulkAddPlan {
public:
    struct Choice {
        std::string group;
        std::vector<Service> services;
        std::int32_t scanPeriod = 0; // 0: the global period
    };

    BulkAddPlan(const std::vector<std::string>& hosts, const std::vector<Target>& existing,
                const Choice& choice);
    // Targets made elsewhere (an imported file's), those listed left out.
    BulkAddPlan(std::vector<Target> candidates, const std::vector<Target>& existing);

    const std::vector<Target>& targets() const { return targets_; }
    // Hosts left out because the list holds them already.
    std::size_t alreadyListed() const { return alreadyListed_; }

private:
    std::vector<Target> targets_;
    std::size_t alreadyListed_ = 0;
};
