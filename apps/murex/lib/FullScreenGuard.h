#pragma once
// Whether a full-screen program (a game, a presentation) is in front, so that
// new mail does not pop the report window up over it. On X11 the window
// manager says which window is active and whether it is full-screen; on other
// platforms (Wayland, offscreen) no program can see that, and the answer is
// "not full-screen".
namespace viv::murex {

class FullScreenGuard {
  public:
    bool fullScreenAppActive() const;
};

}  // namespace viv::murex
