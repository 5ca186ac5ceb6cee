#pragma once

#include <memory>

class nRasterFont;
class nRenderResourceFactory;
class nRenderer;

namespace Bv {

// The on-screen profiler's fonts (regular, bold and frame rate), loaded when
// the output opens and owned until it closes, and the overlay drawn over a
// frame before it is shown.
class ProfilerOverlay
{
public:
    ProfilerOverlay();
    ~ProfilerOverlay();
    ProfilerOverlay(const ProfilerOverlay&) = delete;
    ProfilerOverlay& operator=(const ProfilerOverlay&) = delete;

    // Fresh fonts through factory; the overlay draws with whatever loaded.
    void Load(nRenderResourceFactory* factory);
    void Unload();

    // The pair the statistics drawers take: regular, then bold.
    nRasterFont** GetFonts() { return m_pair; }
    nRasterFont* GetRegularFont() const { return m_pair[0]; }

    // The renderer's statistics at the right of the viewport and the frame
    // rate, with its shadow, at the bottom left.
    void Draw(nRenderer& renderer, float framesPerSecond);

private:
    std::unique_ptr<nRasterFont> m_regular;
    std::unique_ptr<nRasterFont> m_bold;
    std::unique_ptr<nRasterFont> m_fps;
    // Borrowed from the two above.
    nRasterFont* m_pair[2] = {nullptr, nullptr};
};

} // namespace Bv
