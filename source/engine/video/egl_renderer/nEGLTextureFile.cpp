// DDS and PVR files handed to the device through their upload plans.
#include "video/egl_renderer/nEGLTexture.h"

#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "core/Log.h"
#include "video/egl_renderer/GLCheck.h"
#include "video/egl_renderer/GLEntryPoints.h"
#include "video/nTextureFilePlan.h"

namespace {

// True only when the extension string contains the S3TC name and the compressed-upload entry point
// was loaded; a null extension string counts as absent.
bool HasS3TC()
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions && std::strstr(extensions, "GL_EXT_texture_compression_s3tc") != nullptr &&
           GLEntryPoints.CompressedTexImage2D != nullptr;
}

} // namespace

bool nEGLTexture::LoadFromFile(const char* path)
{
    if (!path)
        return false;
    GLLog() << "[V] Entering DDS texture loader for '" << path << "'...\n";
    nTextureFileBytes file;
    if (!ReadTextureFileBytes(path, file))
    {
        GLLog() << "[V] Entering PVR texture loader for '" << path << "'...\n";
        return false;
    }
    // The device's largest texture side is handed to both plan readers along with the bytes.
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    nTexturePlan plan;
    const nTextureFileResult dds = ReadDDSPlan(file.data(), file.size(), path, uint32_t(maxSide), plan);
    // Refused ends the load without trying PVR; only NotThisKind falls through to the PVR reader.
    if (dds == nTextureFileResult::Refused)
        return false;
    if (dds == nTextureFileResult::NotThisKind)
    {
        GLLog() << "[V] Entering PVR texture loader for '" << path << "'...\n";
        if (ReadPVRPlan(file.data(), file.size(), path, uint32_t(maxSide), plan) != nTextureFileResult::Accepted)
            return false;
    }
    // The S3TC check covers compressed plans from either reader.
    if (plan.compressed && !HasS3TC())
    {
        Bv::Log::Error(GLLog()) << "DDS '" << path << "': the device has no S3TC compression.\n";
        return false;
    }
    return UploadPlan(plan, file.data(), path);
}

bool nEGLTexture::UploadPlan(const nTexturePlan& plan, const uint8_t* file, const char* path)
{
    // Any earlier texture goes first, and pending errors are drained so the one glGetError after
    // the loop reports only this upload.
    Free();
    DrainGLErrors();
    glGenTextures(1, &glName);
    if (glName == 0)
        return false;
    target = plan.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glBindTexture(target, glName);
    // Rows of stored files are packed tight.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (plan.cube)
    {
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    }
    else
    {
        // Capping the highest level at levels minus one (3 levels give 2) keeps a short chain
        // complete.
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(plan.levels) - 1);
    }
    for (const nTextureSurface& surface : plan.surfaces)
    {
        // Faces count from 1: face 1 goes to the positive-X target, later faces to the following
        // cube-face enums; surfaces point into the file bytes by offset.
        const GLenum surfaceTarget = plan.cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + surface.face - 1) : target;
        if (plan.compressed)
            GLEntryPoints.CompressedTexImage2D(surfaceTarget, GLint(surface.level), plan.internalFormat,
                                               GLsizei(surface.width), GLsizei(surface.height), 0,
                                               GLsizei(surface.size), file + surface.offset);
        else
            glTexImage2D(surfaceTarget, GLint(surface.level), GLint(plan.internalFormat), GLsizei(surface.width),
                         GLsizei(surface.height), 0, plan.pixelFormat, plan.type, file + surface.offset);
    }
    // The default alignment of 4 comes back for later uploads, also on the error path.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
    {
        Bv::Log::Error(GLLog()) << "Texture '" << path << "': the device refused its surfaces (GL error " << int(error)
                                << ").\n";
        // Leftover errors are drained and the name deleted, so a failed upload leaves no texture
        // and no stale error.
        DrainGLErrors();
        Free();
        return false;
    }
    // Size, format and mip state are recorded only after the device accepted every surface.
    width = plan.width;
    height = plan.height;
    internalFormat = GLint(plan.internalFormat);
    mipmapped = plan.levels > 1;
    name = path;
    return true;
}
