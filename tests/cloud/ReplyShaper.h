/*
 * Issues a short-lived certificate, forks a Python HTTPS server with canned replies, and ends it
 * again with the object. The constructor works in a fixed order: folder, certificate, script,
 * child, then a wait for the port number the child writes to a file. That port is also the sign of
 * success, so a caller checks isRunning() before building addresses with url(). The server counts
 * requests by path, and requestsOf() reads those counts back over the same connection type.
 */
#pragma once

// A small local HTTPS server for reply shapes the service stand-in never
// sends (an empty 2xx body, bare digits of our choosing, a 30 MB reply, a
// reply cut short, a slow reply, replies nested hundreds of thousands deep). It is a Python script written at run time,
// serving a certificate issued at run time by the machine's local
// certificate authority, so that the client verifies it exactly as it
// verifies the stand-in.

#include <juce_core/juce_core.h>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvanta::cloudtest
{
// One object owns one child process and one temporary folder, and its destructor releases both, so
// hand it around by reference.
class ReplyShaper
{
public:
    // Nothing is thrown on failure: port stays 0 and getError() has the reason. A certificate
    // failure returns before the fork, so pid is still -1 and the destructor has only the folder
    // to delete.
    ReplyShaper()
    {
        folder = juce::File::createTempFile ("reply-shaper");
        folder.createDirectory();
        // The folder must hold both ca.crt and ca.key, because the signing is done here.
        const auto caDir = juce::SystemStats::getEnvironmentVariable ("ORVANTA_SERVICE_CA_DIR", "/var/lib/orvanta-service-ca");
        const auto key = folder.getChildFile ("key.pem"), csr = folder.getChildFile ("csr.pem"), cert = folder.getChildFile ("cert.pem"),
                   ext = folder.getChildFile ("ext.cnf"), script = folder.getChildFile ("shaper.py"), portFile = folder.getChildFile ("port");

        // The client connects by address, and an address in a URL is matched against the IP entry,
        // not the DNS one.
        ext.replaceWithText ("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
        const auto q = [] (const juce::File& f) { return f.getFullPathName().quoted(); };
        // Three openssl steps make the key, the request and the signed certificate. They are
        // joined by &&, so one failing step gives the whole command a non-zero result. The mask
        // clears the sign bit, which keeps the random serial number a plain positive hex number.
        const auto cmd = "openssl ecparam -genkey -name prime256v1 -noout -out " + q (key) + " && openssl req -new -key " + q (key)
                         + " -subj /CN=127.0.0.1 -out " + q (csr) + " && openssl x509 -req -in " + q (csr) + " -CA " + q (juce::File (caDir + "/ca.crt"))
                         + " -CAkey " + q (juce::File (caDir + "/ca.key")) + " -set_serial 0x"
                         + juce::String::toHexString (juce::Random().nextInt64() & 0x7fffffffffff) + " -days 2 -extfile " + q (ext) + " -out " + q (cert)
                         + " >/dev/null 2>&1";
        if (std::system (cmd.toRawUTF8()) != 0)
        {
            error = "could not issue the shaper's certificate";
            return;
        }

        script.replaceWithText (scriptText());

        pid = ::fork();
        // The child becomes python3 as found on the PATH. If that fails, _exit leaves at once,
        // without running the exit handlers and static destructors copied from the parent.
        if (pid == 0)
        {
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);
            ::execlp ("python3", "python3", script.getFullPathName().toRawUTF8(), cert.getFullPathName().toRawUTF8(), key.getFullPathName().toRawUTF8(),
                      portFile.getFullPathName().toRawUTF8(), (char*) nullptr);
            ::_exit (127);
        }

        // Up to 2000 rounds of 5 ms, so about 10 seconds. A port file that is not there yet reads
        // as empty text and gives 0, which keeps the loop going. The script writes to a second
        // name and renames it, so half a number (431 of 43121) is never picked up.
        for (int i = 0; i < 2000 && port == 0; ++i)
        {
            port = portFile.loadFileAsString().trim().getIntValue();
            if (port == 0)
                juce::Thread::sleep (5);
        }
        if (port == 0)
            error = "the reply shaper did not start";
    }

    ~ReplyShaper()
    {
        // The wait comes before the folder is deleted, so the child has ended by then and leaves
        // no zombie process.
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
        folder.deleteRecursively();
    }

    // Tells only that a port was reported at the start; the process is not looked at again.
    bool isRunning() const { return port != 0; }
    const juce::String& getError() const { return error; }
    juce::String url (const juce::String& path) const { return "https://127.0.0.1:" + juce::String (port) + path; }

    // How many requests of the path the shaper has received.
    int requestsOf (const juce::String& path) const
    {
        // The script answers the count path before it counts, so asking does not change the
        // numbers. Queries are cut off before counting: "/shape/slow?x=1" counts as "/shape/slow".
        // A path not asked for yet gives 0, a failed connection -1.
        juce::WebInputStream stream (juce::URL (url ("/shape/count?path=" + path)), false);
        return stream.connect (nullptr) ? stream.readEntireStreamAsString().getIntValue() : -1;
    }

    // The script repeats this size and pads its reply with "x" to exactly 31457280 bytes; change
    // both together.
    static constexpr int bigReplyBytes = 30 * 1024 * 1024;

private:
    static juce::String scriptText()
    {
        // The raw literal passes backslashes to Python untouched. "/shape/dirty" thus sends a JSON
        // escape for the null character and a bare 0xff byte, which is not valid UTF-8.
        // "/shape/cut" announces 4096 bytes, sends 20 and closes. Requests run on threads of their
        // own, so the slow reply does not hold up others.
        return R"PY(
import http.server, socketserver, ssl, sys, time, urllib.parse
cert, key, portfile = sys.argv[1:4]
BIG = None
COUNTS = {}
def big():
    global BIG
    if BIG is None:
        head = b'{"sounds":[' + b','.join(b'{"id":"big-%d","description":"d"}' % i for i in range(1000)) + b'],"blob":"'
        tail = b'"}'
        BIG = head + b'x' * (30 * 1024 * 1024 - len(head) - len(tail)) + tail
    return BIG
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def reply(self, status, body, length=None, close=False):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body) if length is None else length))
        if close: self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        if close: self.close_connection = True
    def handle_any(self):
        n = int(self.headers.get("Content-Length") or 0)
        if n: self.rfile.read(n)
        p = self.path.split("?")[0]
        if p == "/shape/count":
            self.reply(200, str(COUNTS.get(urllib.parse.unquote(self.path.split("path=")[-1]), 0)).encode())
            return
        COUNTS[p] = COUNTS.get(p, 0) + 1
        if p == "/shape/empty": self.reply(200, b"")
        elif p == "/shape/digits": self.reply(200, b"12345")
        elif p == "/shape/brace": self.reply(200, b"{")
        elif p == "/shape/dirty": self.reply(200, b'{"text":"a\\u0000b\xffc"}')
        elif p == "/shape/big": self.reply(200, big())
        elif p == "/shape/deep-array": self.reply(200, b"[" * 500000)
        elif p == "/shape/deep-object": self.reply(200, b'{"a":' * 200000)
        elif p == "/shape/cut": self.reply(200, b'{"sounds":[{"id":"a"', length=4096, close=True)
        elif p == "/shape/json500": self.reply(500, b'{"message":"no code"}')
        elif p == "/shape/zero500": self.reply(500, b'{"code":0}')
        elif p == "/shape/empty500": self.reply(500, b"")
        elif p == "/shape/slow": time.sleep(1.5); self.reply(200, b"{}")
        elif p == "/v1/collection/members": self.reply(200, b"{}")
        elif p == "/v1/collection/manage": self.reply(200, b'{"name":"no id"}')
        elif p == "/v3/collection/user": self.reply(200, b'{"sources":[]}')
        elif p in ("/v1/collection/delete", "/v1/collection/unsubscribe", "/v1/collection/tree"): self.reply(200, b"")
        else: self.reply(404, b"")
    do_GET = handle_any
    do_POST = handle_any
class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
s = S(("127.0.0.1", 0), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
s.socket = ctx.wrap_socket(s.socket, server_side=True)
open(portfile + ".tmp", "w").write(str(s.server_address[1]))
import os; os.rename(portfile + ".tmp", portfile)
s.serve_forever()
)PY";
    }

    juce::File folder;
    juce::String error;
    // Stays -1 without a child. The destructor tests for above 0 because kill with -1 would signal
    // every process it may reach.
    pid_t pid = -1;
    int port = 0;
};
} // namespace orvanta::cloudtest
