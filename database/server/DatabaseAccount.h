#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

// What the database needs to know about the signed-in user: the user's id
// (empty while nobody is signed in) and the sign-in status bits (4: signed
// in, 8: signed in without a connection). The sign-in code provides the
// real account; until it is attached the database uses a settable one.
class DatabaseAccount
{
public:
    static constexpr int signedInBit = 4;
    static constexpr int signedInOfflineBit = 8;

    virtual ~DatabaseAccount() = default;

    // Both may be called on any thread.
    virtual juce::String getUserId() const = 0;
    virtual int getAuthStatus() const = 0;

    bool isSignedIn() const { return (getAuthStatus() & (signedInBit | signedInOfflineBit)) != 0; }
};

// An account whose id and status are set by its owner.
class SettableDatabaseAccount : public DatabaseAccount
{
public:
    juce::String getUserId() const override
    {
        std::lock_guard<std::mutex> lock (mutex);
        return userId;
    }

    int getAuthStatus() const override
    {
        std::lock_guard<std::mutex> lock (mutex);
        return status;
    }

    void set (const juce::String& newUserId, int newStatus)
    {
        std::lock_guard<std::mutex> lock (mutex);
        userId = newUserId;
        status = newStatus;
    }

private:
    mutable std::mutex mutex;
    juce::String userId;
    int status = 0;
};
