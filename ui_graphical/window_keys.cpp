#include "window_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace gui {

namespace {

// Keeps a key that arrives while a drop-down is open from pressing a button
// of the window below. Qt closes the drop-down while it asks whether the key
// is a shortcut and then lets the window's shortcut fire all the same; so
// whether a drop-down was open is noted when the key is first offered as a
// shortcut, and the button's shortcut is dropped for that key.
class PopupFirst : public QObject {
 public:
  static PopupFirst &instance() {
    static QPointer<PopupFirst> one;
    if (!one) {
      one = new PopupFirst(qApp);
      qApp->installEventFilter(one);
    }
    return *one;
  }

  void watch(QAbstractButton *button) { button->setProperty(kWatched, true); }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      if (QApplication::activePopupWidget()) {
        // Until this key is handled; a later key starts afresh.
        popup_at_key_ = true;
        QTimer::singleShot(0, this, [this] { popup_at_key_ = false; });
      } else if (watched->isWindowType()) {
        popup_at_key_ = false;
      }
    } else if (event->type() == QEvent::Shortcut && watched->property(kWatched).toBool() &&
               (popup_at_key_ || QApplication::activePopupWidget())) {
      if (QWidget *popup = QApplication::activePopupWidget()) popup->close();
      popup_at_key_ = false;
      return true;
    }
    return false;
  }

 private:
  using QObject::QObject;
  static constexpr const char *kWatched = "korvaneKeyAfterPopup";
  bool popup_at_key_ = false;
};

// Makes the underlined letter of a dark button do nothing. Qt offers the
// key to the button's shortcut, which does not take it while the button is
// disabled, and then hands it to the focused widget as typed text: Alt+O on
// a dark Ok would type "o" into the field beside it.
class DarkLetters : public QObject {
 public:
  static void install() {
    static QPointer<DarkLetters> one;
    if (!one) {
      one = new DarkLetters(qApp);
      qApp->installEventFilter(one);
    }
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() != Qt::AltModifier) return false;
    const QKeySequence pressed(key->keyCombination());
    const QWidget *window = static_cast<QWidget *>(watched)->window();
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>())
      if (button->isVisible() && !button->isEnabled() &&
          QKeySequence::mnemonic(button->text()) == pressed)
        return true;
    return false;
  }

 private:
  using QObject::QObject;
};

}  // namespace

void keep_button_keys(QWidget *window) {
  DarkLetters::install();
  for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
    const QKeySequence own = button->shortcut();
    const QKeySequence letter = QKeySequence::mnemonic(button->text());
    if (own.isEmpty() || own == letter) continue;
    PopupFirst::instance().watch(button);
    if (letter.isEmpty()) continue;
    // As the button's own letter would: focus, then a visible click. The
    // shortcut counts only while the button is visible and enabled.
    auto *shortcut = new QShortcut(letter, button);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
      button->setFocus(Qt::ShortcutFocusReason);
      button->animateClick();
    });
  }
}

}  // namespace gui
