/*
 * Sorts SDL events for the window frontend, a key press into one meaning and any other event into
 * one request. Both functions look only at the event and keep no state, so the caller decides
 * whether a step key steps or goes to the demo. The tests for a key run in order and the first
 * match wins.
 */
#include "frontends/window/window_keys.h"

#include <SDL.h>

namespace codedemo {

namespace {

// Position or symbol is enough: where a layout puts Ctrl on another key, the scancode is not
// listed but the symbol still matches.
bool isModifierAlone(const SDL_Keysym& key) {
    switch (key.scancode) {
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK:
        case SDL_SCANCODE_MODE:
            return true;
        default:
            break;
    }
    switch (key.sym) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK:
        case SDLK_MODE:
            return true;
        default:
            return false;
    }
}

bool isFullscreenToggle(const SDL_Keysym& key) {
    if (key.sym == SDLK_F11) return true;
    // Either Alt will do; Enter without Alt falls through to the demo as a key.
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
}

bool isStepKey(const SDL_Keysym& key) {
    return key.sym == SDLK_PERIOD || key.sym == SDLK_KP_PERIOD || key.sym == SDLK_COMMA;
}

}  // namespace

KeyMeaning keyMeaning(const SDL_KeyboardEvent& key) {
    // A step key held down walks through the operations; any other held
    // key is one press.
    if ((key.repeat != 0 && !isStepKey(key.keysym)) || isModifierAlone(key.keysym))
        return KeyMeaning::Nothing;
    if (isFullscreenToggle(key.keysym)) return KeyMeaning::ToggleFullscreen;
    if (key.keysym.sym == SDLK_F12) return KeyMeaning::Screenshot;
    if (key.keysym.sym == SDLK_PAUSE) return KeyMeaning::Pause;
    if (key.keysym.sym == SDLK_F9) return KeyMeaning::SwitchView;
    if (key.keysym.sym == SDLK_PERIOD || key.keysym.sym == SDLK_KP_PERIOD)
        return KeyMeaning::StepForward;
    if (key.keysym.sym == SDLK_COMMA) return KeyMeaning::StepBack;
    return KeyMeaning::Key;
}

// SDL usually follows the closing of its last window with SDL_QUIT, so one click can give Close
// twice.
WindowRequest windowRequest(const SDL_Event& event) {
    if (event.type == SDL_QUIT) return WindowRequest::Close;
    if (event.type != SDL_WINDOWEVENT) return WindowRequest::Nothing;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            return WindowRequest::Close;
        // SIZE_CHANGED comes whether the viewer or the program resized the window, so
        // SDL_WINDOWEVENT_RESIZED, which follows it, needs no case.
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            return WindowRequest::Redraw;
        default:
            return WindowRequest::Nothing;
    }
}

}  // namespace codedemo
