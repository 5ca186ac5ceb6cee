#include "video/egl_renderer/nEGLDisplayList.h"

#include <GL/gl.h>

#include "video/egl_renderer/GLCheck.h"
#include "video/egl_renderer/nEGLRenderer.h"
#include "video/egl_renderer/nEGLVBO.h"

void nEGLDisplayList::Draw()
{
    // A buffer whose name went with a lost context has nothing to read.
    if (!indexBuffer || indexCount == 0 || static_cast<nEGLVBO*>(indexBuffer)->GetGLName() == 0)
        return;
    // Without a linked program the fixed pipeline would draw garbage.
    if (!renderer || static_cast<nEGLRenderer*>(renderer)->GetBoundProgram() == 0)
        return;
    glDrawElements(GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_SHORT, nullptr);
    ZZ_GL_CHECK("Draw display list");
}
