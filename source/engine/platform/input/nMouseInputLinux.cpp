/*
 * Fills the mouse's state from the input source on each poll and lets scripts move the cursor.
 * Update hands the wheel notches gathered since the last poll to the new state, then reads the
 * buttons and, with a bound window, the cursor as a fraction of the client size. SetValue warps
 * the cursor and reads it back at once.
 */
#include "platform/input/nMouseInputLinux.h"

#include <SDL_mouse.h>

#include <cmath>

#include "platform/input/nInputSource.h"

nMouseInputLinux::nMouseInputLinux(nInputSource* source) : m_source(source)
{
}

void nMouseInputLinux::ReadCursor()
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    // If either read fails, the cursor keeps its previous fraction.
    if (!m_source->GetCursor(m_window, x, y) || !m_source->GetClientSize(m_window, width, height))
        return;
    // Not clamped: outside the client area the values leave [0, 1].
    m_state.x = width > 0 ? static_cast<float>(x) / static_cast<float>(width) : 0.0f;
    m_state.y = height > 0 ? static_cast<float>(y) / static_cast<float>(height) : 0.0f;
}

void nMouseInputLinux::Update()
{
    m_previous = m_state;
    // The wheel is not summed across polls: each state holds only the movement since the previous
    // poll, and the accumulators start again from 0.
    m_state.wheel = m_wheelAccumulator;
    m_state.horizontalWheel = m_horizontalWheelAccumulator;
    m_wheelAccumulator = 0.0f;
    m_horizontalWheelAccumulator = 0.0f;
    // Once detached, the buttons and cursor keep their last values and only the wheel still
    // changes.
    if (!m_source)
        return;
    const uint32_t buttons = m_source->GetMouseButtons();
    m_state.left = (buttons & SDL_BUTTON_LMASK) ? 1 : 0;
    m_state.right = (buttons & SDL_BUTTON_RMASK) ? 1 : 0;
    m_state.middle = (buttons & SDL_BUTTON_MMASK) ? 1 : 0;
    if (m_window)
        ReadCursor();
}

bool nMouseInputLinux::SetValue(int32_t input, float value)
{
    if (!m_window || !m_source)
        return false;
    if (input != nInput_X && input != nInput_Y)
        return false;
    // While unfocused the call reports success without moving the cursor.
    if (!m_focus)
        return true;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    if (!m_source->GetCursor(m_window, x, y) || !m_source->GetClientSize(m_window, width, height))
        return false;
    // Scripts pass any number: keep the pixel position far inside the int
    // range so the conversion stays defined.
    const double extent = input == nInput_X ? width : height;
    double pixel = extent * static_cast<double>(value);
    if (!std::isfinite(pixel))
        return false;
    if (pixel > 1.0e9)
        pixel = 1.0e9;
    else if (pixel < -1.0e9)
        pixel = -1.0e9;
    if (input == nInput_X)
        x = static_cast<int32_t>(pixel);
    else
        y = static_cast<int32_t>(pixel);
    m_source->WarpCursor(m_window, x, y);
    // Reading back lets GetValue see the new position before the next poll.
    ReadCursor();
    return true;
}
