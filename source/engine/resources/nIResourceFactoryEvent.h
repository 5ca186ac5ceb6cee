#pragma once
// Progress notifications of the resource factories' loaders. The base does
// nothing; a loading screen may derive from it.

#include "core/nSharedObject.h"

class nIResourceFactoryEvent : public nSharedObject
{
public:
    ~nIResourceFactoryEvent() override = default;
    virtual void OnLoadBegin() {}
    virtual void OnLoadProgress(const char* text, float progress)
    {
        (void)text;
        (void)progress;
    }
    virtual void OnLoadEnd() {}
};
