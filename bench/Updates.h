#pragma once
// The progress window's two updates alone.

namespace bench {

struct Environment;

// What one call of each update costs here, in microseconds, driven as a run of "1.44M" pieces
// drives them (per piece a reset to 0, a new status line and 29 moves), with the bar's short way
// to the screen and with a plain repaint of what changed; on X11 also the X server's CPU time for
// the same calls. Each round measures both ways, in turn. Prints "update_us" lines, and on X11
// "xserver_update_us" lines.
void CompareUpdates(const Environment& env, int rounds);

}  // namespace bench
