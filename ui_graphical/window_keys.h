// The keys of a window's push buttons. A button whose shortcut is a key of
// its own (Exit and Cancel carry Esc) loses the shortcut of its underlined
// letter, and its Esc would fire even while a drop-down of the window is
// open. After keep_button_keys every underlined letter presses its button,
// and Esc with a drop-down open closes only the drop-down; the letter of a
// dark (disabled) button does nothing, in this window and every other one.
#pragma once

class QWidget;

namespace gui {

// For the buttons inside `window` as they are now.
void keep_button_keys(QWidget *window);

}  // namespace gui
