#include "video/egl_renderer/nEGLDisplayList.h"

#include <GL/gl.h>

#include "video/egl_renderer/GLCheck.h"
#include "video/egl_renderer/nEGLRenderer.h"
#include "video/egl_renderer/nEGLVBO.h"

void nEGLDisplayList::Draw(uint32_t firstIndex, uint32_t count)
{
    count = GetDrawableCount(firstIndex, count);
    // A buffer whose name went with a lost context has nothing to read.
    if (!indexBuffer || count == 0 || static_cast<nEGLVBO*>(indexBuffer.Get())->GetGLName() == 0)
        return;
    // Without a linked program the fixed pipeline would draw garbage.
    if (!renderer || static_cast<nEGLRenderer*>(renderer)->GetBoundProgram() == 0)
        return;
    // The bound index buffer is addressed by byte offset.
    const uintptr_t offset = uintptr_t(firstIndex) * sizeof(uint16_t);
    glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset));
    ZZ_GL_CHECK("Draw display list");
}
