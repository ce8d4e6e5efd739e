#pragma once

#include <memory>

struct ssl_ctx_st;
class Resolver;

// What every probe of one sensor shares, whatever thread runs it: the TLS
// client context (null when it could not be made) and the resolver with its
// cache of answers.
struct ProbeContext {
    std::shared_ptr<ssl_ctx_st> tls;
    std::shared_ptr<Resolver> resolver;
};
