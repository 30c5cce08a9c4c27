#include "core/TimerDeleteThreadJobBase.h"

TimerDeleteThreadJobBase::TimerDeleteThreadJobBase()
    : juce::ThreadPoolJob ("TimerDeleteThreadJob")
{
}

TimerDeleteThreadJobBase::~TimerDeleteThreadJobBase() = default;
