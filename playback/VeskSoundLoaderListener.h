#pragma once

#include "core/VeskListener.h"

class VeskSoundLoader;

// Notices of the sound loader, all on the message thread, in the order the
// listeners were added.
class VeskSoundLoaderListener : public VeskListener
{
public:
    ~VeskSoundLoaderListener() override;

    virtual void soundLoadingStarted (VeskSoundLoader*) {}
    virtual void soundLoadingProgress (VeskSoundLoader*, double /*fraction*/) {}
    virtual void soundHasLoadedEnough (VeskSoundLoader*) {}
    virtual void soundLoaderFinished (VeskSoundLoader*, int /*resultCode*/) {}
    virtual void soundUnloaded (VeskSoundLoader*) {}
    virtual void soundRecordUpdated (VeskSoundLoader*) {}
};
