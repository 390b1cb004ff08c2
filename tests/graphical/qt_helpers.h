// Small helpers for driving Qt widgets from GoogleTest on the offscreen
// platform: one application for the process, and answers to modal dialogs.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>

// Runs fn on the next modal window other than `skip` once it is shown.
inline void when_modal(std::function<void(QWidget *)> fn, QWidget *skip = nullptr) {
  auto *timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, fn, skip] {
    QWidget *w = QApplication::activeModalWidget();
    if (!w || w == skip || !w->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    fn(w);
  });
  timer->start();
}

// Spins the event loop for a moment so queued work (and paints) happen.
inline void settle(int ms = 20) {
  QTimer t;
  t.setSingleShot(true);
  t.start(ms);
  while (t.isActive()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}
