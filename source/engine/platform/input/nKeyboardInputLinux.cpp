/*
 * Reads the keyboard through the input source by walking a fixed table of key code and SDL
 * scancode pairs on each poll. Update keeps the current table as the previous one, clears it, then
 * sets each code whose scancode is held. Several rows may set one code, so a code reads down when
 * any of its keys is held.
 */
#include "platform/input/nKeyboardInputLinux.h"

#include <SDL_scancode.h>

#include <cstring>

#include "platform/input/nInputSource.h"

namespace {

using KeyMapping = nKeyboardInputLinux::KeyMapping;

// Row order does not matter, since a row only ever sets a byte and never clears one. Every key
// code here is below nKey_Count (the highest is nKey_A + 25, 81), which keeps m_keys[row.key] in
// range.
constexpr KeyMapping kKeyMap[] = {
    {nKey_LShift, SDL_SCANCODE_LSHIFT},
    {nKey_RShift, SDL_SCANCODE_RSHIFT},
    {nKey_LCtrl, SDL_SCANCODE_LCTRL},
    {nKey_RCtrl, SDL_SCANCODE_RCTRL},
    {nKey_LAlt, SDL_SCANCODE_LALT},
    {nKey_RAlt, SDL_SCANCODE_RALT},
    {nKey_LWin, SDL_SCANCODE_LGUI},
    {nKey_RWin, SDL_SCANCODE_RGUI},
    {nKey_Tab, SDL_SCANCODE_TAB},
    {nKey_CapsLock, SDL_SCANCODE_CAPSLOCK},
    {nKey_Space, SDL_SCANCODE_SPACE},
    {nKey_Backspace, SDL_SCANCODE_BACKSPACE},
    {nKey_Insert, SDL_SCANCODE_INSERT},
    {nKey_Suppr, SDL_SCANCODE_DELETE},
    {nKey_Home, SDL_SCANCODE_HOME},
    {nKey_End, SDL_SCANCODE_END},
    {nKey_PageUp, SDL_SCANCODE_PAGEUP},
    {nKey_PageDown, SDL_SCANCODE_PAGEDOWN},
    {nKey_UpArrow, SDL_SCANCODE_UP},
    {nKey_DownArrow, SDL_SCANCODE_DOWN},
    {nKey_LeftArrow, SDL_SCANCODE_LEFT},
    {nKey_RightArrow, SDL_SCANCODE_RIGHT},
    {nKey_Escape, SDL_SCANCODE_ESCAPE},
    {nKey_F1 + 0, SDL_SCANCODE_F1},
    {nKey_F1 + 1, SDL_SCANCODE_F2},
    {nKey_F1 + 2, SDL_SCANCODE_F3},
    {nKey_F1 + 3, SDL_SCANCODE_F4},
    {nKey_F1 + 4, SDL_SCANCODE_F5},
    {nKey_F1 + 5, SDL_SCANCODE_F6},
    {nKey_F1 + 6, SDL_SCANCODE_F7},
    {nKey_F1 + 7, SDL_SCANCODE_F8},
    {nKey_F1 + 8, SDL_SCANCODE_F9},
    {nKey_F1 + 9, SDL_SCANCODE_F10},
    {nKey_F1 + 10, SDL_SCANCODE_F11},
    {nKey_F1 + 11, SDL_SCANCODE_F12},
    {nKey_PrintScreen, SDL_SCANCODE_PRINTSCREEN},
    {nKey_ScrollLock, SDL_SCANCODE_SCROLLLOCK},
    {nKey_Pause, SDL_SCANCODE_PAUSE},
    {nKey_NumLock, SDL_SCANCODE_NUMLOCKCLEAR},
    // Both Return keys share one virtual key where the engine comes from, so
    // scripts see KeyReturn and KeyEnter together from either.
    {nKey_Return, SDL_SCANCODE_RETURN},
    {nKey_Return, SDL_SCANCODE_KP_ENTER},
    // Scripts written against the main-row digits keep working; the keypad
    // digits now set the same codes.
    {nKey_Numpad0 + 0, SDL_SCANCODE_0},
    {nKey_Numpad0 + 1, SDL_SCANCODE_1},
    {nKey_Numpad0 + 2, SDL_SCANCODE_2},
    {nKey_Numpad0 + 3, SDL_SCANCODE_3},
    {nKey_Numpad0 + 4, SDL_SCANCODE_4},
    {nKey_Numpad0 + 5, SDL_SCANCODE_5},
    {nKey_Numpad0 + 6, SDL_SCANCODE_6},
    {nKey_Numpad0 + 7, SDL_SCANCODE_7},
    {nKey_Numpad0 + 8, SDL_SCANCODE_8},
    {nKey_Numpad0 + 9, SDL_SCANCODE_9},
    {nKey_Numpad0 + 0, SDL_SCANCODE_KP_0},
    {nKey_Numpad0 + 1, SDL_SCANCODE_KP_1},
    {nKey_Numpad0 + 2, SDL_SCANCODE_KP_2},
    {nKey_Numpad0 + 3, SDL_SCANCODE_KP_3},
    {nKey_Numpad0 + 4, SDL_SCANCODE_KP_4},
    {nKey_Numpad0 + 5, SDL_SCANCODE_KP_5},
    {nKey_Numpad0 + 6, SDL_SCANCODE_KP_6},
    {nKey_Numpad0 + 7, SDL_SCANCODE_KP_7},
    {nKey_Numpad0 + 8, SDL_SCANCODE_KP_8},
    {nKey_Numpad0 + 9, SDL_SCANCODE_KP_9},
    {nKey_Add, SDL_SCANCODE_KP_PLUS},
    {nKey_Sub, SDL_SCANCODE_KP_MINUS},
    {nKey_Mul, SDL_SCANCODE_KP_MULTIPLY},
    {nKey_Div, SDL_SCANCODE_KP_DIVIDE},
    {nKey_Enter, SDL_SCANCODE_RETURN},
    {nKey_Enter, SDL_SCANCODE_KP_ENTER},
    // SDL's letter scancodes run A to Z in order, like the key codes.
    {nKey_A + 0, SDL_SCANCODE_A + 0},   {nKey_A + 1, SDL_SCANCODE_A + 1},   {nKey_A + 2, SDL_SCANCODE_A + 2},
    {nKey_A + 3, SDL_SCANCODE_A + 3},   {nKey_A + 4, SDL_SCANCODE_A + 4},   {nKey_A + 5, SDL_SCANCODE_A + 5},
    {nKey_A + 6, SDL_SCANCODE_A + 6},   {nKey_A + 7, SDL_SCANCODE_A + 7},   {nKey_A + 8, SDL_SCANCODE_A + 8},
    {nKey_A + 9, SDL_SCANCODE_A + 9},   {nKey_A + 10, SDL_SCANCODE_A + 10}, {nKey_A + 11, SDL_SCANCODE_A + 11},
    {nKey_A + 12, SDL_SCANCODE_A + 12}, {nKey_A + 13, SDL_SCANCODE_A + 13}, {nKey_A + 14, SDL_SCANCODE_A + 14},
    {nKey_A + 15, SDL_SCANCODE_A + 15}, {nKey_A + 16, SDL_SCANCODE_A + 16}, {nKey_A + 17, SDL_SCANCODE_A + 17},
    {nKey_A + 18, SDL_SCANCODE_A + 18}, {nKey_A + 19, SDL_SCANCODE_A + 19}, {nKey_A + 20, SDL_SCANCODE_A + 20},
    {nKey_A + 21, SDL_SCANCODE_A + 21}, {nKey_A + 22, SDL_SCANCODE_A + 22}, {nKey_A + 23, SDL_SCANCODE_A + 23},
    {nKey_A + 24, SDL_SCANCODE_A + 24}, {nKey_A + 25, SDL_SCANCODE_A + 25},
};

// Guards the letter rows, which name only SDL_SCANCODE_A plus an offset: were the scancodes not
// consecutive, those rows would read the wrong keys.
static_assert(SDL_SCANCODE_Z == SDL_SCANCODE_A + 25, "letter scancodes are contiguous");

} // namespace

nKeyboardInputLinux::nKeyboardInputLinux(nInputSource* source) : m_source(source)
{
}

void nKeyboardInputLinux::Update()
{
    // The previous state must be taken before clearing; swapping these two lines would make
    // WasKeyDown always report up.
    std::memcpy(m_previousKeys, m_keys, sizeof(m_keys));
    // Cleared and rebuilt on every poll, so a key not held now reads up without any release event.
    std::memset(m_keys, 0, sizeof(m_keys));
    // Once detached every key reads up after this poll, while WasKeyDown still shows the last real
    // read.
    if (!m_source)
        return;
    for (const KeyMapping& row : kKeyMap)
    {
        // Example: the main-row 3 sets nKey_Numpad0 + 3, code 44; keypad Enter sets both
        // nKey_Return (40) and nKey_Enter (55).
        if (m_source->IsScancodeDown(row.scancode))
            m_keys[row.key] = 1;
    }
}
