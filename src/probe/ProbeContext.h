#pragma once

#include "probe/TlsClientContext.h"

#include <memory>

class Resolver;

// What every probe of one sensor shares, whatever thread runs it: the TLS
// client context and the resolver with its cache of answers.
struct ProbeContext {
    std::shared_ptr<TlsClientContext> tls;
    std::shared_ptr<Resolver> resolver;
};
