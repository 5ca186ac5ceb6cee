#pragma once

class nRenderResourceFactory;

// A font drawn from page textures, used for the profiling texts.
class nRasterFont
{
public:
    virtual ~nRasterFont() = default;
    // Loads the description and its page textures.
    virtual bool Load(nRenderResourceFactory* factory, const char* descriptionPath, const char* pageBaseName) = 0;
};
