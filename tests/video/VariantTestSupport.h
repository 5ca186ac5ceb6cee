#pragma once
// What the variant suites share: the engine's own core content mounted as
// "@core/" from the source tree, and a recording renderer whose programs keep
// a copy of what they were built from, so a test can read each variant.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/InstalledFileAccess.h"
#include "core/Log.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "video/gpu_base/nGPUShaderLibrary.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nRenderData.h"
#include "video/nRenderResourceFactory.h"
#include "video/nShader.h"

#include "../support/CapturedLog.h"

namespace varianttest {

using ::CapturedLog;

inline std::string Str(const nString& s)
{
    return s.GetText() ? s.GetText() : "";
}

class KeepingRenderer;

// A program that remembers the nShader it was set up from.
class KeptShader : public nRenderShader
{
public:
    KeptShader(KeepingRenderer* owner, const char* name);
    ~KeptShader() override;
    bool Setup(nRenderResourceFactory*, const nShader& program) override;

    nShader program;
    KeepingRenderer* owner;
};

class KeepingRenderer : public nRecordingRenderer
{
public:
    nRenderShader* NewShader(const char* name) override
    {
        Record(std::string("NewShader ") + (name ? name : ""));
        return new KeptShader(this, name);
    }
    int live = 0;
    bool failSetup = false;
};

inline KeptShader::KeptShader(KeepingRenderer* renderer, const char* name) : nRenderShader(name), owner(renderer)
{
    ++owner->live;
}
inline KeptShader::~KeptShader()
{
    --owner->live;
}
inline bool KeptShader::Setup(nRenderResourceFactory*, const nShader& source)
{
    owner->Record("Shader.Setup " + Str(source.GetName()));
    return !owner->failSetup && program.CopyFrom(source);
}

// "@core/" served from the source tree's core content.
class CoreContent
{
public:
    CoreContent() : folder(new Bv::IO::CFile((std::string(ZZ_SOURCE_DIR) + "/content/core").c_str()))
    {
        fileSystem.Mount(folder.Get(), "@core/");
        fileAccess.emplace(&fileSystem);
    }
    ~CoreContent()
    {
        fileAccess.reset();
        fileSystem.UnmountAll();
    }
    Bv::IO::FileSystem fileSystem;
    std::optional<zztest::InstalledFileAccess> fileAccess;
    nSharedPtr<Bv::IO::CFile> folder;
};

inline const KeptShader* Kept(const nRenderShader* shader)
{
    return static_cast<const KeptShader*>(shader);
}

inline bool HasInput(const nShader& shader, const char* name)
{
    for (const nShaderInput* input : shader.GetInputs())
        if (input && Str(input->name) == name)
            return true;
    return false;
}

inline const nShaderInput* InputNamed(const nShader& shader, const char* name)
{
    for (const nShaderInput* input : shader.GetInputs())
        if (input && Str(input->name) == name)
            return input;
    return nullptr;
}

} // namespace varianttest
