#pragma once

class QMenuBar;

namespace controls {

// Makes a window's menu bar reachable from the keyboard, whatever the style's default:
// - Alt pressed and released alone highlights the bar's first item (shown highlighted also in
//   styles that draw no keyboard highlight); F10 does the same and drops that item's menu down
//   when it has one;
// - then the arrow keys move through the bar and its menus, Enter opens a menu or runs an
//   item, and Esc (or Alt again) leaves the bar, giving the focus back where it was.
// Works for every item the bar has or gets later, visible ones only.
void enableMenuBarKeys(QMenuBar* bar);

}  // namespace controls
