#pragma once

#include <map>
#include <string>

// The metrics endpoint's web configuration file, in the form of Prometheus's
// own exporters (YAML):
//
//   tls_server_config:
//     cert_file: server.crt   # PEM; relative paths are taken from the file's folder
//     key_file: server.key
//   basic_auth_users:
//     prometheus: $2b$12$...  # bcrypt hashes (htpasswd -B, or mkpasswd -m bcrypt)
//
// Either part may be left out; an empty file serves plain HTTP to anyone.
struct WebConfig {
    std::string certFile; // both empty: no TLS
    std::string keyFile;
    std::map<std::string, std::string> users; // name -> bcrypt hash; empty: no authentication

    bool tls() const { return !certFile.empty(); }

    // Reads the file. Throws std::runtime_error with a complete English
    // message naming the file and what is wrong (a missing or unknown key, a
    // hash that is not bcrypt, a certificate without its key).
    static WebConfig load(const std::string& path);
};
