#include "video/egl_renderer/nEGLDisplayList.h"

#include <GL/gl.h>

#include "video/egl_renderer/GLCheck.h"

void nEGLDisplayList::Draw()
{
    if (!indexBuffer || indexCount == 0)
        return;
    glDrawElements(GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_SHORT, nullptr);
    ZZ_GL_CHECK("Draw display list");
}
