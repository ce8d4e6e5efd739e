#!/usr/bin/env python3
"""loopback_hosts.py CATALOGUE COUNT: serves COUNT loopback hosts for the memory benchmarks.

Starts one small server per protocol on the wildcard address (every address of
127.0.0.0/8 reaches it), writes a catalogue of COUNT hosts (127.1.x.y) with five
services each (ICMP, a TCP port that answers, HTTP, a UDP request answered, a
closed TCP port) to CATALOGUE, prints "ready" and serves until it is killed.
Nothing leaves this machine.
"""
import http.server, json, socket, struct, sys, threading
IP_PKTINFO = 8  # Linux; the socket module does not name it
ports = {}
def tcp():
    s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(("0.0.0.0", 0)); s.listen(512)
    ports["tcp"] = s.getsockname()[1]
    def serve():
        while True:
            c, _ = s.accept(); c.close()
    threading.Thread(target=serve, daemon=True).start()
def udp():
    # The answer must come from the address asked (the probe's socket is
    # connected to it): IP_PKTINFO gives the request's destination, which
    # becomes the answer's source.
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("0.0.0.0", 0))
    s.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
    ports["udp"] = s.getsockname()[1]
    def serve():
        while True:
            data, anc, _, peer = s.recvmsg(2048, socket.CMSG_SPACE(12))
            info = [d for level, kind, d in anc if level == socket.IPPROTO_IP and kind == IP_PKTINFO]
            reply = struct.pack("=i4s4s", 0, info[0][8:12], b"\0" * 4) if info else None
            s.sendmsg([b"ok"], [(socket.IPPROTO_IP, IP_PKTINFO, reply)] if reply else [], 0, peer)
    threading.Thread(target=serve, daemon=True).start()
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200); self.send_header("Content-Length", "2"); self.end_headers(); self.wfile.write(b"ok")
    def log_message(self, *args): pass
class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a probe closes once it has read the status line
def web():
    httpd = QuietServer(("0.0.0.0", 0), Handler)
    ports["http"] = httpd.server_address[1]
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
def closed():
    s = socket.socket(); s.bind(("0.0.0.0", 0)); ports["closed"] = s.getsockname()[1]; s.close()
tcp(); udp(); web(); closed()
path, count = sys.argv[1], int(sys.argv[2])
services = [{"name": "Ping", "protocol": "ICMP", "port": 0}, {"name": "Web", "protocol": "TCP", "port": ports["tcp"]},
            {"name": "Site", "protocol": "HTTP", "port": ports["http"]},
            {"name": "Sync", "protocol": "UDP", "port": ports["udp"]},
            {"name": "Print", "protocol": "TCP", "port": ports["closed"]}]
targets = [{"hostname": f"127.1.{i // 250}.{i % 250 + 1}", "group": f"Site {i % 20}", "services": services}
           for i in range(count)]
json.dump({"version": 1, "services": services, "targets": targets}, open(path, "w"))
print("ready", flush=True)
threading.Event().wait()
