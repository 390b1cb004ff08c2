/*
 * Makes a label work as a button. Mouse presses and releases, and Return, Enter or Space, all go
 * through press and release, which emit the signals with the current state. Focus gained or lost
 * is replayed as entering or leaving, so keys give the same hover signals.
 */
#include "mbutton.h"

#include <QEnterEvent>
#include <QKeyEvent>

namespace {

// The keys that work the button as a mouse button does.
bool is_button_key(const QKeyEvent *event) {
  const int key = event->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

}  // namespace

MButton::MButton(QWidget *parent) : QLabel(parent, Qt::WindowFlags()) {
  setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

void MButton::press() { emit buttonPressed(state); }

void MButton::release() {
  emit buttonClicked(state);
  emit buttonReleased(state);
  // The flip comes after the signals, so buttonClicked and buttonReleased carry the old state: a
  // first release reports 0, and then the state becomes 1.
  state = state ? 0 : 1;
}

void MButton::mousePressEvent(QMouseEvent *) { press(); }

void MButton::mouseReleaseEvent(QMouseEvent *) { release(); }

void MButton::keyPressEvent(QKeyEvent *event) {
  // An ignored key goes on to the parent widget.
  if (!is_button_key(event)) {
    event->ignore();
    return;
  }
  press();
  event->accept();
}

void MButton::keyReleaseEvent(QKeyEvent *event) {
  if (!is_button_key(event)) {
    event->ignore();
    return;
  }
  event->accept();
  release();
}

void MButton::focusInEvent(QFocusEvent *event) {
  QLabel::focusInEvent(event);
  QEnterEvent enter{QPointF(), QPointF(), QPointF()};
  enterEvent(&enter);
}

void MButton::focusOutEvent(QFocusEvent *event) {
  QLabel::focusOutEvent(event);
  QEvent leave(QEvent::Leave);
  leaveEvent(&leave);
}

void MButton::enterEvent(QEnterEvent *) { emit buttonEnter(state); }

void MButton::leaveEvent(QEvent *) { emit buttonLeave(state); }
