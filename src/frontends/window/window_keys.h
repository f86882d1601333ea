// What a key press means to the window: nothing (a repeat, or a modifier
// alone, which the demo never sees as a key), a window command, or a key
// press for the demo.
#pragma once

union SDL_Event;
struct SDL_KeyboardEvent;

namespace codedemo {

// SwitchView, StepForward and StepBack are the window's own only as far as
// the frontend takes them so (F9 always; "." and "," while paused in the
// making-of view); otherwise they are the demo's keys like any other. The
// step keys' repeats are steps too (`repeat`), never the demo's keys.
enum class KeyMeaning {
    Nothing,
    ToggleFullscreen,
    Screenshot,
    Pause,
    SwitchView,
    StepForward,
    StepBack,
    Key
};

KeyMeaning keyMeaning(const SDL_KeyboardEvent& key);

// What a window event asks of the frontend, besides its keys.
enum class WindowRequest { Nothing, Close, Redraw };

WindowRequest windowRequest(const SDL_Event& event);

}  // namespace codedemo
