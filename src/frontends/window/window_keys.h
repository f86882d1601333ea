// What a key press means to the window: nothing (a repeat, or a modifier
// alone, which the demo never sees as a key), a window command, or a key
// press for the demo.
#pragma once

union SDL_Event;
struct SDL_KeyboardEvent;

namespace codedemo {

enum class KeyMeaning { Nothing, ToggleFullscreen, Screenshot, Pause, Key };

KeyMeaning keyMeaning(const SDL_KeyboardEvent& key);

// What a window event asks of the frontend, besides its keys.
enum class WindowRequest { Nothing, Close, Redraw };

WindowRequest windowRequest(const SDL_Event& event);

}  // namespace codedemo
