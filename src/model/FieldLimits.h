#pragma once

#include "model/Service.h"
#include "model/Target.h"
#include "model/TextCheck.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The ranges of the numbers a host or a service holds, and the check of a
// whole record against them and against the text bounds of TextCheck.h.
// Every way in (a dialog, a configuration file, a host list, the command
// line) refuses a record that breaks one, so nothing out of range is stored,
// wrapped or probed.
inline constexpr std::int64_t kMinPort = 1;
inline constexpr std::int64_t kMaxPort = 65535;
// A host's own scan period in seconds; 0 means the global one.
inline constexpr std::int64_t kMinHostPeriod = 1;
inline constexpr std::int64_t kMaxHostPeriod = 86400;
// The HTTP statuses a web service may expect.
inline constexpr std::int64_t kMinHttpStatus = 100;
inline constexpr std::int64_t kMaxHttpStatus = 599;
// A host's alarm mode (-1: the global one, then the three AlarmMode values)
// and its alarm-on choice (-1: the global one, 0 timeouts only, 1 any failure, 2 failures and
// warnings).
inline constexpr std::int64_t kMinAlarmMode = -1;
inline constexpr std::int64_t kMaxAlarmMode = 2;
inline constexpr std::int64_t kMinAlarmOn = -1;
inline constexpr std::int64_t kMaxAlarmOn = 2;
// ICMP echoes per check.
inline constexpr std::int64_t kMinEchoCount = 1;
inline constexpr std::int64_t kMaxEchoCount = 20;
// The thresholds of a degraded answer (0: off): a latency above a day or a
// certificate warning beyond ten years is a typing error.
inline constexpr std::int64_t kMaxWarnLatencyMs = 86'400'000;
inline constexpr std::int64_t kMaxCertificateWarnDays = 3650;
// The request target of the web probes and the text their body must hold:
// both go into every request or every body search, and no real page needs
// more.
inline constexpr std::size_t kMaxHttpPathBytes = kMaxTextBytes;
inline constexpr std::size_t kMaxHttpContainsBytes = kMaxTextBytes;

// Why `service` cannot be stored, as the end of a sentence naming the field
// and its range ("port 70000 is outside 1 to 65535."), or nothing.
std::optional<std::string> serviceProblem(const Service& service);
// The same for `target`, its own services included ("service 2 (\"Web\"):
// port 0 is outside 1 to 65535.").
std::optional<std::string> targetProblem(const Target& target);

// "Host \"web1\"", "Host 3 (\"web1\")", "Host 3": how a message names a
// record of that kind, at that position from 1 (0: none) and with that name
// (empty: none).
std::string recordLabel(const std::string& kind, std::size_t position, const std::string& name);
// A text as a message may show it: control characters written out, invalid
// UTF-8 replaced, and cut after 64 bytes, so a 1 MiB name or an escape
// sequence never reaches a message box or a terminal as it is.
std::string shownText(const std::string& text);
