/*
 * Feeds text to the host list readers and checks the targets, new services or failures that come
 * back, then checks that what the CSV writer produces reads back equal. Most tests go through
 * HostListFile::read, which picks the format from the content, while the CSV tests also call
 * CsvHostList directly. Every read gets the same small service catalogue, so expected service
 * names depend on its entries. Failures travel as ImportError, and failureOf turns one into a line
 * and message pair that the tables of cases compare. Only the last test touches the disk.
 */
#include "model/HostListFile.h"
#include "model/CsvHostList.h"
#include "model/CsvReader.h"
#include "model/ImportError.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The host list files read by content: CSV, hosts files and nmap reports,
// with their malformed and hostile forms refused by line and reason.

namespace {

// The order and the gaps both matter. The round-trip test picks entries by index (0 is the echo, 1
// is SSH, 2 is HTTP), and the nmap test needs TCP 22 and UDP 53 to be present but TCP 8443 and UDP
// 161 to be absent. Adding or moving an entry can change what those tests expect.
const std::vector<Service> kCatalogue = {
    {"ICMP Ping", Protocol::ICMP, 0, true}, {"SSH", Protocol::TCP, 22, true},
    {"HTTP", Protocol::TCP, 80, true},      {"HTTP Probe", Protocol::HTTP, 80},
    {"DNS", Protocol::UDP, 53, true},
};

// Gives the line and message of the ImportError that reading `text` raises. An exception of
// another type is not caught here, so it ends the test as a failure instead of passing for a
// refusal.
std::pair<std::size_t, std::string> failureOf(const std::string& text) {
    try {
        // The content read is dropped, since only the throw matters here.
        HostListFile::read(text, kCatalogue);
    } catch (const ImportError& e) {
        return {e.line(), e.what()};
    }
    // Reached only when the read succeeded. The text is cut to 200 bytes because some callers pass
    // more than 100 MB, which would otherwise land in the test log.
    ADD_FAILURE() << "no failure for " << text.substr(0, 200);
    return {0, {}};
}

// Keeps the order of the target's services, so comparing the result with a list checks their
// sequence and any repeats, not just which ones are there.
std::vector<std::string> serviceNames(const Target& target) {
    std::vector<std::string> names;
    for (const Service& s : target.services) {
        names.push_back(s.name);
    }
    return names;
}

// A report with the parts a reader must step over as well as those it uses: a document type
// without declarations, a stylesheet instruction, a comment, a MAC address, a closed port, a host
// that was down, an empty hostnames element, and both a named and a numeric character reference in
// the summary. TCP 8443 is open on two hosts so that a new service found twice can be checked, and
// the second address is in upper case to show that it is made canonical.
const char* const kNmapReport = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE nmaprun>
<?xml-stylesheet href="file:///usr/bin/../share/nmap/nmap.xsl" type="text/xsl"?>
<!-- Nmap 7.93 scan initiated as: nmap -oX - 192.0.2.0/29 -->
<nmaprun scanner="nmap" args="nmap -oX - 192.0.2.0/29" start="1700000000" version="7.93">
<scaninfo type="connect" protocol="tcp" numservices="1000" services="1-1000"/>
<host starttime="1" endtime="2"><status state="up" reason="syn-ack"/>
<address addr="192.0.2.2" addrtype="ipv4"/>
<address addr="02:00:00:00:00:02" addrtype="mac"/>
<hostnames><hostname name="web.example" type="PTR"/></hostnames>
<ports><extraports state="closed" count="997"/>
<port protocol="tcp" portid="22"><state state="open" reason="syn-ack"/><service name="ssh" method="table"/></port>
<port protocol="tcp" portid="8443"><state state="open" reason="syn-ack"/><service name="https-alt" method="table"/></port>
<port protocol="tcp" portid="25"><state state="closed" reason="reset"/><service name="smtp"/></port>
<port protocol="udp" portid="53"><state state="open" reason="udp-response"/><service name="domain"/></port>
<port protocol="udp" portid="161"><state state="open" reason="udp-response"/><service name="snmp"/></port>
</ports></host>
<host><status state="down" reason="no-response"/><address addr="192.0.2.3" addrtype="ipv4"/></host>
<host><status state="up" reason="echo-reply"/><address addr="2001:DB8::4" addrtype="ipv6"/><hostnames/>
<ports><port protocol="tcp" portid="8443"><state state="open"/><service name="https-alt"/></port></ports></host>
<runstats><finished time="3" elapsed="1.5" summary="&lt;done&gt; &#x41;"/><hosts up="2" down="1" total="3"/></runstats>
</nmaprun>
)";

} // namespace

// Leading blanks and a UTF-8 byte order mark do not hide the opening brace of a configuration. The
// CSV header is known whatever its letter case, with blanks around a name or with its names
// quoted. Text that fits none of the others, even an empty one, counts as a hosts file.
TEST(HostListFile, TellsTheFormatsApartByContent) {
    const struct {
        const char* text;
        HostListFile::Format format;
    } cases[] = {
        {"  {\"version\": 1}", HostListFile::Format::Configuration},
        {"\xEF\xBB\xBF{}", HostListFile::Format::Configuration},
        {"<?xml version=\"1.0\"?><nmaprun/>", HostListFile::Format::Nmap},
        {"Hostname, Address,description,GROUP,services,period\r\nweb,,,,,\r\n", HostListFile::Format::Csv},
        {"\"hostname\",\"address\",\"description\",\"group\",\"services\",\"period\"\n",
         HostListFile::Format::Csv},
        {"192.0.2.1 web\n", HostListFile::Format::HostsFile},
        {"", HostListFile::Format::HostsFile},
    };
    for (const auto& c : cases) {
        // Names the failing case in the output, since all of them share one assertion.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HostListFile::detect(c.text), c.format);
    }
}

// Four data rows give three targets: the blank line is skipped, and the last row repeats the
// hostname web1, so the first web1 stays with its own address.
TEST(CsvHostList, ReadsQuotedFieldsServicesAndPeriods) {
    // Line ends are mixed on purpose, CRLF and a bare LF, and one quoted field runs over a line
    // break. In the second row the doubled quotes stand for one quote each, so the name becomes db
    // "main".
    const std::string text = "hostname,address,description,group,services,period\r\n"
                             "web1,192.0.2.10,\"Front, left rack\",Web,SSH;http,120\r\n"
                             "\"db \"\"main\"\"\",2001:DB8::5,\"two\nlines\",,,\r\n"
                             "\r\n"
                             ",192.0.2.11,only an address,,,0\n"
                             "web1,192.0.2.99,a repeat,,,\n";
    const std::vector<Target> targets = CsvHostList::read(text, kCatalogue);
    // An ASSERT, not an EXPECT, because the lines below index the vector and would read past its
    // end if fewer targets came back.
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0].hostname, "web1");
    EXPECT_EQ(targets[0].ipAddress, "192.0.2.10");
    EXPECT_EQ(targets[0].description, "Front, left rack");
    EXPECT_EQ(targets[0].group, "Web");
    // The services field is split at the semicolon, and "http" finds the catalogue's "HTTP"
    // whatever its case. The target carries the catalogue's spelling, not the file's.
    EXPECT_EQ(serviceNames(targets[0]), (std::vector<std::string>{"SSH", "HTTP"}));
    EXPECT_EQ(targets[0].scanPeriod, 120);
    EXPECT_EQ(targets[1].hostname, "db \"main\"");
    // Addresses are stored in canonical form, so the upper-case 2001:DB8::5 comes back in lower
    // case.
    EXPECT_EQ(targets[1].ipAddress, "2001:db8::5");
    EXPECT_EQ(targets[1].description, "two lines") << "a multi-line note becomes one line";
    EXPECT_EQ(serviceNames(targets[1]), (std::vector<std::string>{"ICMP Ping"})) << "no services: the echo";
    EXPECT_EQ(targets[1].scanPeriod, 0);
    EXPECT_EQ(targets[2].hostname, "192.0.2.11") << "no hostname: the address names the host";
}

// The first host puts commas and quotes in its fields, which the writer must quote and double for
// the reader to get them back. The second leaves most fields unset, to show that empty ones
// survive the trip too.
TEST(CsvHostList, WritesWhatItReadsBack) {
    std::vector<Target> targets(2);
    targets[0].hostname = "web, \"one\"";
    targets[0].ipAddress = "192.0.2.1";
    targets[0].description = "spaced, \"quoted\" text";
    targets[0].group = "G";
    targets[0].services = {kCatalogue[1], kCatalogue[2]};
    targets[0].scanPeriod = 300;
    targets[1].hostname = "plain";
    // The echo is set explicitly because a host with no services reads back with ICMP Ping, and
    // the two lists would then differ.
    targets[1].services = {kCatalogue[0]};
    const std::string text = CsvHostList::write(targets);
    // The header is compared up to the first CRLF, which also pins the line end the writer uses.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), CsvHostList::kHeader);
    // Compares whole targets, so a field the writer forgets shows up here as long as one of the
    // two hosts sets it.
    EXPECT_EQ(CsvHostList::read(text, kCatalogue), targets);
    EXPECT_EQ(HostListFile::detect(text), HostListFile::Format::Csv);
}

TEST(CsvHostList, RefusesAMalformedFileNamingTheLine) {
    const std::string header = "hostname,address,description,group,services,period\n";
    // The C1 case splits its literal after \x9B because a hex escape takes in every hex digit that
    // follows, and the b of "web" is one. Joined up, it would be a different and too large escape.
    // The size cases sit just over their limits: 254 against 253 bytes, 1025 against 1024, and
    // 86401 against 86400 seconds.
    const struct {
        const char* name;
        std::string text;
        std::size_t line;
        std::string message;
    } cases[] = {
        {"a quote left open", header + "web,,\"never closed,,,\nnext,,,,,\n", 2,
         "Line 2: a quoted field is not closed."},
        {"too few fields", header + "web,,,,,\nshort,192.0.2.1\n", 3,
         "Line 3: 2 fields where the header has 6."},
        {"too many fields", header + "web,,,,,,extra\n", 2, "Line 2: 7 fields where the header has 6."},
        {"text after a closing quote", header + "\"web\"x,,,,,\n", 2,
         "Line 2: text follows the closing quote of a field."},
        {"an unknown service", header + "web,,,,SSH;Telnet,\n", 2,
         "Line 2, host \"web\": the catalogue has no service named \"Telnet\"."},
        {"an address that is none", header + "web,192.0.2.300,,,,\n", 2,
         "Line 2: \"192.0.2.300\" is not an IPv4 or IPv6 address."},
        {"a period that is no number", header + "web,,,,,-5\n", 2,
         "Line 2, host \"web\": the period \"-5\" is not a number of seconds."},
        {"neither name nor address", header + ",,desc,,,\n", 2,
         "Line 2: the host has neither a hostname nor an address."},
        {"a control character", header + "web,,\"bell\a\",,,\n", 2,
         "Line 2, host \"web\": the description holds a control character (U+0007)."},
        {"an escape sequence in a group", header + "ok,,,,,\nweb,,,\"\x1b[31mred\",,\n", 3,
         "Line 3, host \"web\": the group holds a control character (U+001B)."},
        {"a text-direction override in a description", header + "web,,\"abc\xE2\x80\xAE\",,,\n", 2,
         "Line 2, host \"web\": the description holds a control character (U+202E)."},
        {"a C1 code in a hostname",
         header + "we\xC2\x9B"
                  "b,,,,,\n",
         2, "Line 2, host \"we\\u009bb\": the hostname holds a control character (U+009B)."},
        {"text that is not UTF-8", header + "web,,\"caf\xE9\",,,\n", 2,
         "Line 2, host \"web\": the description is not valid UTF-8."},
        {"a hostname beyond 253 bytes", header + std::string(254, 'h') + ",,,,,\n", 2,
         "Line 2, host \"" + std::string(64, 'h') +
             "\xE2\x80\xA6\": the hostname is 254 bytes long; at most 253 are allowed."},
        {"a description beyond 1 KB", header + "web,," + std::string(1025, 'd') + ",,,\n", 2,
         "Line 2, host \"web\": the description is 1025 bytes long; at most 1024 are allowed."},
        {"a group beyond 1 KB", header + "web,,," + std::string(2000, 'g') + ",,\n", 2,
         "Line 2, host \"web\": the group is 2000 bytes long; at most 1024 are allowed."},
        {"a period beyond a day", header + "web,,,,,86401\n", 2,
         "Line 2, host \"web\": scan period 86401 is outside 0 to 86400 seconds (0: the global period)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [line, message] = failureOf(c.text);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(message, c.message);
    }
    // No header: the file is a hosts file, whose first line is then no address.
    EXPECT_EQ(failureOf("web,192.0.2.1,,,,\n").first, 1u);
    // Called directly, the CSV reader has no other format to fall back on, so the missing header
    // is itself an error.
    EXPECT_THROW(CsvHostList::read("web,192.0.2.1,,,,\n", kCatalogue), ImportError);
}

// The long line comes after at least one good line in each format, so the reported number shows
// that lines were counted up to it. In the hosts file it is a comment, which shows that the limit
// applies to text that would be skipped anyway.
TEST(HostListFile, RefusesALineOf100MegabytesInEveryFormat) {
    // 100 * 1024 * 1024 is 104857600 bytes, far beyond the limit of 65536. Each case below holds a
    // copy of its own, so the test needs some 400 MB at once.
    const std::string huge(std::size_t{100} * 1024 * 1024, 'a');
    const struct {
        const char* name;
        std::string text;
        std::size_t line;
    } cases[] = {
        {"CSV", "hostname,address,description,group,services,period\nweb,,,,,\nx,," + huge + ",,,\n", 3},
        {"hosts file", "192.0.2.1 web\n# " + huge + "\n", 2},
        {"nmap report", "<nmaprun>\n<host comment=\"" + huge + "\"/>\n</nmaprun>\n", 2},
    };
    // Taken by reference, since a copy would add another 100 MB for each case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [line, message] = failureOf(c.text);
        EXPECT_EQ(line, c.line);
        // Only the part all three formats share is looked for, so the rest of the wording may
        // differ between them.
        EXPECT_NE(message.find("longer than 65536 bytes"), std::string::npos) << message;
    }
}

TEST(HostsFile, ReadsHostsWithAliasesAndSkipsTheSystemsOwnLines) {
    const std::string text = "127.0.0.1\tlocalhost\n"
                             "127.0.1.1 me.example me\n"
                             "# The following lines are desirable for IPv6 capable hosts\n"
                             "::1     localhost ip6-localhost ip6-loopback\n"
                             "ff02::1 ip6-allnodes\n"
                             "fe00::0 ip6-localnet\n"
                             "\n"
                             "192.0.2.10  nas.example nas   # the file server\n"
                             "2001:db8::20 printer\r\n"
                             "192.0.2.11 nas.example\n";
    const std::vector<Target> targets = HostListFile::read(text, kCatalogue).targets;
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].hostname, "nas.example");
    EXPECT_EQ(targets[0].ipAddress, "192.0.2.10");
    EXPECT_EQ(targets[0].description, "nas");
    EXPECT_EQ(serviceNames(targets[0]), (std::vector<std::string>{"ICMP Ping"}));
    EXPECT_EQ(targets[1].hostname, "printer");
    EXPECT_EQ(targets[1].ipAddress, "2001:db8::20");
}

TEST(HostsFile, RefusesALineThatIsNoHostsLine) {
    std::string manyAliases;
    // The numbers run from 10 to 159. 90 aliases of 8 bytes with their leading space and 60 of 9
    // bytes make 720 + 540 = 1260 bytes, and without the first space the description is the 1259
    // bytes that the message names.
    for (int i = 0; i < 150; ++i) {
        manyAliases += " alias" + std::to_string(i + 10);
    }
    const struct {
        std::string text;
        std::size_t line;
        std::string message;
    } cases[] = {
        {"192.0.2.1 ok\nweb 192.0.2.2\n", 2, "Line 2: \"web\" is not an IPv4 or IPv6 address."},
        {"192.0.2.1\n", 1, "Line 1: the address 192.0.2.1 has no host name."},
        {"192.0.2.1 bad!name\n", 1, "Line 1: \"bad!name\" is not a host name."},
        // The aliases become the description, which holds 1 KB at most.
        {"192.0.2.1 ok\n192.0.2.2 web" + manyAliases + "\n", 2,
         "Line 2, host \"web\": the description is 1259 bytes long; at most 1024 are allowed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [line, message] = failureOf(c.text);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(message, c.message);
    }
}

// Ports are matched to the catalogue by protocol and number, not by nmap's name for them: UDP 53
// is called "domain" in the report and still becomes DNS. The closed port 25 adds nothing, and the
// host that was down yields no target.
TEST(NmapReport, TakesTheHostsThatWereUpWithTheirOpenPorts) {
    const HostListFile::Content content = HostListFile::read(kNmapReport, kCatalogue);
    EXPECT_EQ(content.format, HostListFile::Format::Nmap);
    ASSERT_EQ(content.targets.size(), 2u);
    const Target& web = content.targets[0];
    EXPECT_EQ(web.hostname, "web.example");
    EXPECT_EQ(web.ipAddress, "192.0.2.2");
    // The echo, SSH from the catalogue, the new TCP service, DNS from the
    // catalogue; UDP 161 has no service of the catalogue and is left out.
    EXPECT_EQ(serviceNames(web),
              (std::vector<std::string>{"ICMP Ping", "SSH", "https-alt (TCP 8443)", "DNS"}));
    const Target& v6 = content.targets[1];
    // This host has no name in the report, so its canonical address serves as the hostname.
    EXPECT_EQ(v6.hostname, "2001:db8::4");
    EXPECT_EQ(serviceNames(v6), (std::vector<std::string>{"ICMP Ping", "https-alt (TCP 8443)"}));
    ASSERT_EQ(content.newServices.size(), 1u) << "a new service once, however many hosts use it";
    EXPECT_EQ(content.newServices[0], Service("https-alt (TCP 8443)", Protocol::TCP, 8443));
}

TEST(NmapReport, RefusesHostileAndMalformedXml) {
    const std::string bomb = R"(<?xml version="1.0"?>
<!DOCTYPE lolz [
 <!ENTITY lol "lol">
 <!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
 <!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
]>
<nmaprun>&lol3;</nmaprun>
)";
    const std::string external = "<?xml version=\"1.0\"?>\n<!DOCTYPE nmaprun [ <!ENTITY x SYSTEM "
                                 "\"file:///etc/passwd\"> ]>\n<nmaprun>&x;</nmaprun>\n";
    std::string deep = "<nmaprun>";
    for (int i = 0; i < 100; ++i) {
        deep += "<a>";
    }
    const struct {
        const char* name;
        std::string text;
        std::size_t line;
        const char* message;
    } cases[] = {
        {"an entity expansion bomb", bomb, 2,
         "Line 2: a document type with declarations is refused (entities are not expanded)."},
        {"an external entity", external, 2,
         "Line 2: a document type with declarations is refused (entities are not expanded)."},
        {"an undeclared entity", "<nmaprun>\n<host a=\"&x;\"/></nmaprun>", 2,
         "Line 2: the entity &x; is not one of XML's own (no entity is expanded)."},
        {"an element left open", "<nmaprun>\n<host>\n", 3,
         "Line 3: the element <host> is not closed at the end of the file."},
        {"a mismatched end tag", "<nmaprun>\n<host></hosts>\n</nmaprun>", 2,
         "Line 2: the end tag </hosts> closes no open element."},
        {"another root", "<?xml version=\"1.0\"?>\n<html/>", 2,
         "Line 2: the root element is <html>, not nmap's <nmaprun>."},
        {"nesting without end", deep, 1, "Line 1: elements are nested deeper than 64."},
        {"a port that is none",
         "<nmaprun><host><address addr=\"192.0.2.1\" addrtype=\"ipv4\"/>\n"
         "<ports><port protocol=\"tcp\" portid=\"70000\"/></ports></host></nmaprun>",
         2, "Line 2: the port \"70000\" is not a number from 1 to 65535."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [line, message] = failureOf(c.text);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(message, c.message);
    }
}

// readFile returns the bytes as they are and leaves parsing to read, so the text comes back
// unchanged, with its line end.
TEST(HostListFile, ReadsAFileAndRefusesOneThatIsNotThere) {
    test::TempDir dir;
    test::writeFile(dir.file("hosts"), "192.0.2.1 web\n");
    EXPECT_EQ(HostListFile::readFile(dir.file("hosts").string()), "192.0.2.1 web\n");
    try {
        HostListFile::readFile(dir.file("missing").string());
        // Needed because a read that does not throw would otherwise skip the checks in the handler
        // and let the test pass.
        ADD_FAILURE() << "a missing file was read";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.line(), 0u);
        EXPECT_EQ(std::string(e.what()), "Cannot open file: " + dir.file("missing").string());
    }
}
