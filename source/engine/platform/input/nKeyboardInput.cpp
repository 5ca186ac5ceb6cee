/*
 * Answers key queries from the current and previous byte tables that subclasses fill; codes
 * outside 1 to nKey_Count - 1 read as up.
 */
#include "platform/input/nKeyboardInput.h"

#include <cstring>

nKeyboardInput::nKeyboardInput()
{
    std::memset(m_keys, 0, sizeof(m_keys));
    std::memset(m_previousKeys, 0, sizeof(m_previousKeys));
}

bool nKeyboardInput::IsKeyDown(int32_t key)
{
    return key > 0 && key < nKey_Count && m_keys[key] != 0;
}

bool nKeyboardInput::WasKeyDown(int32_t key)
{
    return key > 0 && key < nKey_Count && m_previousKeys[key] != 0;
}
