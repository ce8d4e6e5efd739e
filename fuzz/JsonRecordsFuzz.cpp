// libFuzzer target for the JSON records of a service and a target. Every
// JSON text is offered to both readers; what one accepts must write, read
// back to an equal record, and write the same JSON again, also through its
// text form, and hold nothing outside the bounds of its fields.
#include "model/FieldLimits.h"
#include "model/Service.h"
#include "model/Target.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool withinBounds(const Service& service) {
    return !serviceProblem(service);
}
bool withinBounds(const Target& target) {
    return !targetProblem(target);
}

template <typename Record> void roundTrip(const nlohmann::json& input) {
    Record first;
    try {
        first.fromJson(input);
    } catch (const std::exception&) {
        return; // a rejected record is fine; crashes and sanitizer reports are not
    }
    check(withinBounds(first));
    const nlohmann::json written = first.toJson();
    Record second;
    second.fromJson(written);
    check(second == first);
    check(second.toJson() == written);

    Record third;
    third.fromJson(nlohmann::json::parse(written.dump()));
    check(third == first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const nlohmann::json input = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (input.is_discarded()) {
        return 0;
    }
    roundTrip<Service>(input);
    roundTrip<Target>(input);
    return 0;
}
