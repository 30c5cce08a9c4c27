#pragma once

class SeparatorComponent;

// Told while a separator is dragged: its distance from the parent's far edge.
class SeparatorListener
{
public:
    virtual ~SeparatorListener() = default;
    virtual void separatorMoved (SeparatorComponent* separator, int distance) = 0;
};
