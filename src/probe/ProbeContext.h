#pragma once

#include "probe/TlsClientContext.h"
#include "probe/TlsSessionCache.h"

#include <memory>

class Resolver;

// What every probe of one sensor shares, whatever thread runs it: the TLS
// client context with the sessions to resume, and the resolver with its
// cache of answers.
struct ProbeContext {
    std::shared_ptr<TlsClientContext> tls;
    std::shared_ptr<TlsSessionCache> tlsSessions;
    std::shared_ptr<Resolver> resolver;
};
