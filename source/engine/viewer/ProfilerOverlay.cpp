/*
 * Owns three raster fonts read from the core folder and draws the profiler overlay with them. The
 * renderer's statistics are drawn through the regular and bold pair, then the frame rate is
 * written twice with the fps font, shadow first. Load must run before Draw. Unload clears the
 * borrowed pair before the owning pointers go, so the pair never points at freed fonts.
 */
#include "viewer/ProfilerOverlay.h"

#include "core/nColor.h"
#include "core/nString.h"
#include "video/nRasterFont.h"
#include "video/nRenderer.h"

namespace Bv {

ProfilerOverlay::ProfilerOverlay() = default;

ProfilerOverlay::~ProfilerOverlay() = default;

void ProfilerOverlay::Load(nRenderResourceFactory* factory)
{
    static const char* const kFonts[3][2] = {
        {"@core/fonts/profiler_base.nml", "@core/fonts/profiler_base"},
        {"@core/fonts/profiler_bold.nml", "@core/fonts/profiler_bold"},
        {"@core/fonts/fps.nml", "@core/fonts/fps"},
    };
    // Pointers to the owning members let one loop fill all three, in the same order as the rows of
    // kFonts.
    std::unique_ptr<nRasterFont>* slots[3] = {&m_regular, &m_bold, &m_fps};
    for (int i = 0; i < 3; ++i)
    {
        // The overlay draws with whatever loaded: the result is not needed.
        *slots[i] = std::make_unique<nRasterFont>();
        (*slots[i])->Load(factory, kFonts[i][0], kFonts[i][1]);
    }
    m_pair[0] = m_regular.get();
    m_pair[1] = m_bold.get();
}

void ProfilerOverlay::Unload()
{
    m_pair[0] = m_pair[1] = nullptr;
    m_regular.reset();
    m_bold.reset();
    m_fps.reset();
}

void ProfilerOverlay::Draw(nRenderer& renderer, float framesPerSecond)
{
    nRectF viewport;
    renderer.GetViewport(&viewport);
    // The statistics start 400 pixels left of the viewport's right edge.
    float x = viewport.GetWidth() - 400.0f;
    float y = 32.0f;
    renderer.DrawStatistics(m_pair, &x, &y);
    nString text = nString::Format("%02.01f\n", double(framesPerSecond));
    nTextPlacement placement;
    placement.aspect = 1;
    placement.normalized = 0;
    nColor shadow(0.0f, 0.0f, 0.0f, 0.5f);
    float sx = 32.0f;
    // The shadow and the main text sit 10 pixels apart in y; the main text is written second, so
    // it lies on top.
    float sy = viewport.GetHeight() - 102.0f;
    renderer.Write(m_fps.get(), text.GetText(), &sx, &sy, &placement, 1.0f, &shadow, 0);
    sx = 32.0f;
    sy = viewport.GetHeight() - 112.0f;
    renderer.Write(m_fps.get(), text.GetText(), &sx, &sy, &placement, 1.0f, nullptr, 0);
}

} // namespace Bv
