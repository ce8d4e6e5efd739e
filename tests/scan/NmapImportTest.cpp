// A real nmap scan report of a network namespace of the test's own, read as
// an import reads it: the host that answered with its open ports, the silent
// one left out.
#include "../probe/NetworkNamespace.h"

#include "model/HostListFile.h"
#include "support/LoopbackServers.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A TCP socket listening on 127.0.0.1:port (the namespace's own loopback).
class FixedPortListener {
public:
    // A failed step is kept in ok_ instead of raised, because a constructor cannot use
    // ASSERT_TRUE. Nothing accepts here: the kernel completes handshakes for a listening socket,
    // which is enough for a connect scan to see the port open.
    explicit FixedPortListener(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // listen() runs only when bind() succeeded. A failed socket() leaves fd_ at -1, so bind()
        // fails too and ok_ is false.
        ok_ =
            ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 16) == 0;
    }
    ~FixedPortListener() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    FixedPortListener(const FixedPortListener&) = delete;
    FixedPortListener& operator=(const FixedPortListener&) = delete;
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = false;
};

bool haveNmap() {
    return std::system("command -v nmap >/dev/null 2>&1") == 0;
}

} // namespace

TEST(NmapImport, ReadsARealScanOfTheTestsNetwork) {
    if (!haveNmap()) {
        GTEST_SKIP() << "nmap is not installed (scripts/install-deps installs it)";
    }
    test::NetworkNamespace network;
    if (!network.ready()) {
        GTEST_SKIP() << network.why();
    }
    test::TempDir dir;
    const std::string report = dir.file("scan.xml").string();
    std::uint16_t otherPort = 0;
    // Stays -1 when an ASSERT inside the lambda fails: that leaves the lambda only, and the status
    // check after it then ends the test.
    int status = -1;
    // Both listeners live until the end of the lambda, so nmap has to run inside it. std::system
    // blocks until the scan is over.
    network.run([&] {
        FixedPortListener ssh(22);
        ASSERT_TRUE(ssh.ok());
        test::TcpListener other("127.0.0.1");
        // Carried out of the lambda, as the listener is gone when the report is checked.
        otherPort = other.port();
        // 127.0.0.1 answers; 10.213.0.2 is silent behind the veth.
        const std::string command = "nmap -n -sT -T4 --max-retries 1 --host-timeout 30s -p 22,25," +
                                    std::to_string(otherPort) + " -oX " + report +
                                    " 127.0.0.1 10.213.0.2 >/dev/null 2>&1";
        status = std::system(command.c_str());
    });
    ASSERT_EQ(status, 0);
    // Ports 22 and 25 are known here and otherPort is not, so the import has to report it as a new
    // service.
    const std::vector<Service> catalogue = {{"ICMP Ping", Protocol::ICMP, 0, true},
                                            {"SSH", Protocol::TCP, 22, true},
                                            {"SMTP", Protocol::TCP, 25, true}};
    const HostListFile::Content content = HostListFile::read(HostListFile::readFile(report), catalogue);
    EXPECT_EQ(content.format, HostListFile::Format::Nmap);
    ASSERT_EQ(content.targets.size(), 1u) << "the silent host was down";
    const Target& host = content.targets[0];
    EXPECT_EQ(host.hostname, "127.0.0.1");
    EXPECT_EQ(host.ipAddress, "127.0.0.1");
    ASSERT_EQ(host.services.size(), 3u) << "the echo, SSH, and the other open port; 25 is closed";
    EXPECT_EQ(host.services[0].protocol, Protocol::ICMP);
    EXPECT_EQ(host.services[1].name, "SSH");
    EXPECT_EQ(host.services[2].protocol, Protocol::TCP);
    EXPECT_EQ(host.services[2].port, otherPort);
    // SSH matched its catalogue entry by TCP port 22, which leaves otherPort as the single new
    // service.
    ASSERT_EQ(content.newServices.size(), 1u);
    EXPECT_EQ(content.newServices[0].port, otherPort);
}
