#pragma once

#include "model/Service.h"
#include "model/Target.h"

#include <cstdint>
#include <memory>

// One probe to run. All jobs of one host from one pass share the same
// read-only copy of the target, so workers never read the registry.
struct ScanJob {
    std::shared_ptr<const Target> target;
    Service service;
    std::int64_t queuedAt = 0; // wall-clock seconds of the pass that made the job
};
