/*
 * Parses a YAML file with libyaml into certificate paths and a table of users, refusing keys it
 * does not know. WebConfig::load builds a Reader that lives for one call; its read loads the whole
 * document, then walks the root mapping and hands the two sections it uses to readTls and
 * readUsers. Complaints go through fail, which throws with the file's path, so no half-filled
 * configuration is returned.
 */
#include "metrics/WebConfig.h"

#include <yaml.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

// The libyaml structures are freed in two steps: the library's delete call releases what they
// hold, then the C++ delete releases the structure itself, which read allocated with new.
struct ParserDelete {
    void operator()(yaml_parser_t* parser) const {
        yaml_parser_delete(parser);
        delete parser;
    }
};
struct DocumentDelete {
    void operator()(yaml_document_t* document) const {
        yaml_document_delete(document);
        delete document;
    }
};
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

class Reader {
public:
    explicit Reader(std::string path) : path_(std::move(path)) {}

    [[noreturn]] void fail(const std::string& why) const {
        throw std::runtime_error("The web configuration " + path_ + " cannot be used: " + why);
    }

    std::string scalar(yaml_node_t* node, const std::string& key) const {
        if (node == nullptr || node->type != YAML_SCALAR_NODE) {
            fail("\"" + key + "\" must be a text");
        }
        // The length comes from the node, not from a terminating zero, so a text holding a zero
        // byte is kept whole.
        return {reinterpret_cast<const char*>(node->data.scalar.value), node->data.scalar.length};
    }

    // Each key and value of a mapping (an empty value, "key:", reads as none).
    template <typename Visit> void mapping(yaml_node_t* node, const std::string& name, Visit visit) const {
        if (node == nullptr || (node->type == YAML_SCALAR_NODE && node->data.scalar.length == 0)) {
            return;
        }
        if (node->type != YAML_MAPPING_NODE) {
            fail("\"" + name + "\" must be a mapping of keys and values");
        }
        // Pairs hold node numbers that are resolved through document_, so read sets it before the
        // first call. A repeated key is visited each time, and for paths and users the last value
        // wins.
        for (yaml_node_pair_t* pair = node->data.mapping.pairs.start; pair < node->data.mapping.pairs.top;
             ++pair) {
            const std::string key = scalar(yaml_document_get_node(document_, pair->key), name + " key");
            visit(key, yaml_document_get_node(document_, pair->value));
        }
    }

    // In /etc/metrics/web.yml the name "server.crt" becomes /etc/metrics/server.crt; the working
    // directory plays no part.
    std::string relative(const std::string& file) const {
        const std::filesystem::path p(file);
        return p.is_absolute() ? file : (std::filesystem::path(path_).parent_path() / p).string();
    }

    WebConfig read() {
        const std::unique_ptr<std::FILE, FileClose> file(std::fopen(path_.c_str(), "rb"));
        if (!file) {
            fail("the file cannot be opened");
        }
        // The file is declared first and so closed last, after the parser that reads from it is
        // gone. The braces zero both structures, so the deleters meet defined fields even when
        // loading fails.
        const std::unique_ptr<yaml_parser_t, ParserDelete> parser(new yaml_parser_t{});
        const std::unique_ptr<yaml_document_t, DocumentDelete> document(new yaml_document_t{});
        if (yaml_parser_initialize(parser.get()) == 0) {
            fail("out of memory");
        }
        yaml_parser_set_input_file(parser.get(), file.get());
        if (yaml_parser_load(parser.get(), document.get()) == 0) {
            // problem_mark.line counts from 0, hence the + 1.
            fail(std::string("not YAML (") + (parser->problem ? parser->problem : "unreadable") +
                 " at line " + std::to_string(parser->problem_mark.line + 1) + ")");
        }
        document_ = document.get();
        WebConfig config;
        mapping(yaml_document_get_root_node(document_), "the file",
                [&](const std::string& key, yaml_node_t* value) {
                    if (key == "tls_server_config") {
                        readTls(value, config);
                    } else if (key == "basic_auth_users") {
                        readUsers(value, config);
                    } else if (key != "http_server_config") {
                        // Not reached for http_server_config: that section is accepted, but its
                        // content is not read.
                        fail("unknown key \"" + key + "\" (known: tls_server_config, basic_auth_users)");
                    }
                });
        if (config.certFile.empty() != config.keyFile.empty()) {
            fail("tls_server_config needs both cert_file and key_file");
        }
        return config;
    }

private:
    void readTls(yaml_node_t* node, WebConfig& config) const {
        mapping(node, "tls_server_config", [&](const std::string& key, yaml_node_t* value) {
            if (key == "cert_file") {
                config.certFile = relative(scalar(value, key));
            } else if (key == "key_file") {
                config.keyFile = relative(scalar(value, key));
            } else {
                fail("tls_server_config: unsupported key \"" + key + "\" (supported: cert_file, key_file)");
            }
        });
    }

    void readUsers(yaml_node_t* node, WebConfig& config) const {
        mapping(node, "basic_auth_users", [&](const std::string& user, yaml_node_t* value) {
            // The length is compared before hash[3] is read, which keeps that access inside a
            // short text such as "$2".
            const std::string hash = scalar(value, user);
            // bcrypt: "$2a$", "$2b$" or "$2y$", a two-digit cost, 53 characters of salt and hash.
            if (hash.size() != 60 || hash.compare(0, 2, "$2") != 0 || hash[3] != '$') {
                fail("the password of user \"" + user + "\" is not a bcrypt hash");
            }
            if (user.empty() || user.find(':') != std::string::npos) {
                fail("a user name may be neither empty nor hold ':'");
            }
            config.users[user] = hash;
        });
    }

    std::string path_;
    // Borrowed from a local of read, so it is valid only while read runs.
    yaml_document_t* document_ = nullptr;
};

} // namespace

WebConfig WebConfig::load(const std::string& path) {
    return Reader(path).read();
}
