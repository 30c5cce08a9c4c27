#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <functional>
#include <map>

namespace playbacktest
{
// A tiny HTTP/1.0 server on 127.0.0.1 for the download tests: one thread,
// one connection at a time, canned replies by path. Stops when destroyed.
class LocalHttpServer : private juce::Thread
{
public:
    struct Reply
    {
        int status = 200;
        juce::StringPairArray headers { false }; // keys kept as written
        juce::MemoryBlock body;
        bool sendContentLength = true;
        juce::int64 advertisedLength = -1; // a Content-Length other than the body's size
        int chunkBytes = 0; // > 0: send in pieces of this size
        int pauseMs = 0; // pause between pieces
    };

    LocalHttpServer()
        : juce::Thread ("LocalHttpServer")
    {
        // A client that gives up mid-reply closes its end; writing on must
        // fail with an error, not end the test process.
        ::signal (SIGPIPE, SIG_IGN);
        if (socket.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~LocalHttpServer() override
    {
        signalThreadShouldExit();
        socket.close();
        stopThread (5000);
    }

    int getPort() const { return socket.getBoundPort(); }
    juce::String urlFor (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (getPort()) + path; }

    void setReply (const juce::String& path, Reply reply)
    {
        const juce::ScopedLock sl (lock);
        replies[path] = std::move (reply);
    }

    std::function<void()> onPieceSent; // called on the server thread after each piece

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (socket.waitForNextConnection());
            if (client == nullptr || threadShouldExit())
                break;
            serve (*client);
        }
    }

    void serve (juce::StreamingSocket& client)
    {
        juce::String request;
        char c;
        while (! request.endsWith ("\r\n\r\n") && request.length() < 16384)
        {
            if (client.waitUntilReady (true, 2000) != 1 || client.read (&c, 1, true) != 1)
                return;
            request += c;
        }
        const auto path =
            request.upToFirstOccurrenceOf ("\r\n", false, false).fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);

        Reply reply;
        {
            const juce::ScopedLock sl (lock);
            auto it = replies.find (path);
            if (it == replies.end())
                reply.status = 404;
            else
                reply = it->second;
        }

        // The headers go out in the order and letter case they were given,
        // right after the status line.
        juce::String head = "HTTP/1.0 " + juce::String (reply.status) + (reply.status == 200 ? " OK" : " Error") + "\r\n";
        for (auto& key : reply.headers.getAllKeys())
            head << key << ": " << reply.headers[key] << "\r\n";
        if (reply.sendContentLength)
            head << "Content-Length: " << (reply.advertisedLength >= 0 ? reply.advertisedLength : (juce::int64) reply.body.getSize()) << "\r\n";
        head << "Connection: close\r\n\r\n";
        if (client.write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8()) < 0)
            return;

        const auto* data = static_cast<const char*> (reply.body.getData());
        const int total = (int) reply.body.getSize();
        const int piece = reply.chunkBytes > 0 ? reply.chunkBytes : juce::jmax (1, total);
        for (int sent = 0; sent < total && ! threadShouldExit();)
        {
            const int n = juce::jmin (piece, total - sent);
            if (client.write (data + sent, n) < 0)
                return;
            sent += n;
            if (onPieceSent)
                onPieceSent();
            if (reply.pauseMs > 0)
                juce::Thread::sleep (reply.pauseMs);
        }
        client.close();
    }

    juce::StreamingSocket socket;
    juce::CriticalSection lock;
    std::map<juce::String, Reply> replies;
};
} // namespace playbacktest
