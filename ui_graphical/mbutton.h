// An image label that acts as a button: it reports presses, releases,
// pointer and focus movements as signals, each carrying its state, a flag
// that flips after every release.
#pragma once

#include <QLabel>

class MButton : public QLabel {
  Q_OBJECT

 public:
  explicit MButton(QWidget *parent = nullptr);
  int buttonState() const { return state; }

 signals:
  void buttonClicked(int state);
  void buttonEnter(int state);
  void buttonLeave(int state);
  void buttonPressed(int state);
  void buttonReleased(int state);

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

 private:
  void press();
  void release();

  int state = 0;
};
