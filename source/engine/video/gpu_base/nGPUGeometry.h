#pragma once
// The GPU renderer's geometry: one display list per triangle list, and any
// extra buffer objects a back end wants to keep with it.

#include <cstdint>

#include "core/nArray.h"
#include "core/nAutoPtr.h"
#include "video/nRenderData.h"

class nGPURenderer;
class nGPUDisplayList;
class nGPUVBO;

class nGPUGeometry : public nRenderGeometry
{
public:
    nGPUGeometry(nGPURenderer* renderer, const char* name);
    ~nGPUGeometry() override;

    // True also when one of its materials has that name.
    bool NameEquals(const char* text) const override;
    bool Setup(nRenderResourceFactory* factory, const nGeometry& geometry) override;
    // count new buffer objects, replacing (deleting) those held before.
    virtual bool CreateBuffers(uint32_t count);
    virtual uint32_t GetBufferCount() const { return buffers.GetCount(); }
    virtual nAutoPtr<nGPUVBO>* GetBuffer(uint32_t index)
    {
        return index < buffers.GetCount() ? &buffers[index] : nullptr;
    }

    uint32_t GetDisplayListCount() const { return displayLists.GetCount(); }
    nGPUDisplayList* GetDisplayList(uint32_t index) const
    {
        return index < displayLists.GetCount() ? displayLists[index].Get() : nullptr;
    }

    // Borrowed: the renderer that made the geometry outlives it.
    nGPURenderer* renderer;
    nArray<nAutoPtr<nGPUVBO>> buffers;
    // Null where a list could not be made.
    nArray<nAutoPtr<nGPUDisplayList>> displayLists;

private:
    void DeleteDisplayLists();
    void DeleteBuffers();
};
