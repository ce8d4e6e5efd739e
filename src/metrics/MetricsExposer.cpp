#include "metrics/MetricsExposer.h"

#include "metrics/MetricsBoard.h"

#include <CivetServer.h>
#include <civetweb.h>
#include <prometheus/exposer.h>

#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace {

// Scrapes are rare (one every few seconds per Prometheus); two threads let a
// slow scraper not hold up another.
constexpr std::size_t kServerThreads = 2;

// The boards served, by the port their exposer listens on. The web server's
// hook is a plain function that sees only the request, whose local port is
// what tells the exposers of a process apart.
std::mutex servedMutex;
std::map<int, std::shared_ptr<const MetricsBoard>> servedBoards;

std::shared_ptr<const MetricsBoard> servedOn(int port) {
    std::lock_guard<std::mutex> lock(servedMutex);
    const auto found = servedBoards.find(port);
    return found == servedBoards.end() ? nullptr : found->second;
}

void send(mg_connection* connection, const std::string& text) {
    if (!text.empty()) {
        mg_write(connection, text.data(), text.size());
    }
}

// Answers GET and HEAD of /metrics; anything else goes to the web server
// (which answers 404, as the exposer registers no route of its own).
int serveMetrics(mg_connection* connection) {
    const mg_request_info* request = mg_get_request_info(connection);
    if (request == nullptr || request->local_uri == nullptr ||
        std::strcmp(request->local_uri, "/metrics") != 0) {
        return 0;
    }
    const std::shared_ptr<const MetricsBoard> board = servedOn(request->server_port);
    if (!board) {
        return 0;
    }
    const bool head = std::strcmp(request->request_method, "HEAD") == 0;
    if (!head && std::strcmp(request->request_method, "GET") != 0) {
        mg_printf(connection, "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nContent-Length: "
                              "0\r\nConnection: close\r\n\r\n");
        return 405;
    }
    const MetricsBoard::Exposition exposition = board->exposition();
    mg_printf(connection,
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
              "Content-Length: %zu\r\nConnection: close\r\n\r\n",
              exposition.size());
    if (!head) {
        send(connection, *exposition.body);
        send(connection, exposition.live);
    }
    return 200;
}

} // namespace

MetricsExposer::MetricsExposer(const ListenAddress& listen, std::shared_ptr<const MetricsBoard> board)
    : listen_(listen) {
    CivetCallbacks callbacks{};
    callbacks.begin_request = serveMetrics;
    try {
        exposer_ = std::make_unique<prometheus::Exposer>(listen_.text(), kServerThreads, &callbacks);
    } catch (const std::exception&) {
        // The web server says only that it has no context; the usual causes
        // are these two.
        throw std::runtime_error("Cannot serve metrics on " + listen_.text() +
                                 ": the port is taken or the address is not one of this host's");
    }
    const std::vector<int> ports = exposer_->GetListeningPorts();
    port_ = ports.empty() ? listen_.port : static_cast<std::uint16_t>(ports.front());
    std::lock_guard<std::mutex> lock(servedMutex);
    servedBoards[port_] = std::move(board);
}

MetricsExposer::~MetricsExposer() {
    // The web server's threads stop only in the exposer's destructor; until
    // then a request finds no board and is answered 404.
    std::lock_guard<std::mutex> lock(servedMutex);
    servedBoards.erase(port_);
}

std::string MetricsExposer::url() const {
    ListenAddress bound = listen_;
    bound.port = port_;
    return "http://" + bound.text() + "/metrics";
}
