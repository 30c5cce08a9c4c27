#pragma once

class ClipModel;
class VeskSoundLoader;

// Implemented by the components that follow the clip of the loaded sound.
// They attach to the clip's tree in selectedClipChanged and detach in
// selectedClipCleared.
class UpdatesFromSelectedClip
{
public:
    explicit UpdatesFromSelectedClip (VeskSoundLoader* loader);
    virtual ~UpdatesFromSelectedClip();

    virtual void selectedClipChanged (ClipModel* clip) = 0;
    virtual void selectedClipCleared() = 0;

protected:
    VeskSoundLoader* soundLoader = nullptr;
};
