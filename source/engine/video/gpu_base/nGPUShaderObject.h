#pragma once
// One compiled stage of a GPU program; the back end holds the device handle.

class nGPUShaderObject
{
public:
    nGPUShaderObject() = default;
    virtual ~nGPUShaderObject() = default;
    nGPUShaderObject(const nGPUShaderObject&) = delete;
    nGPUShaderObject& operator=(const nGPUShaderObject&) = delete;

    virtual void Free() = 0;
};
