// Preloaded into the real program by the whole-program test: once the
// program creates its application object, this drives the window as a user
// would (Next, Have Disk, a product row, Install, the dialogs, Exit) and
// saves screenshots of the X server's screen. It knows the window only by
// its object names. Settings come from the environment:
//   KORVANE_DRIVER_OUT      folder for the screenshots and driver.log
//   KORVANE_DRIVER_WATCH    when set, the driver does nothing but log where
//                           the keyboard focus is, what the status line, the
//                           focused field, a box, the product table, a file
//                           chooser (its folder and where its button and
//                           names are) and the readme window say, whenever
//                           that changes: the keys and clicks come from
//                           outside, as a user gives them
//   KORVANE_DRIVER_OFFLINE  the offline directory to choose
//   KORVANE_DRIVER_PRODUCT  the product (Product cell) to install
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <cstdlib>

namespace {

class Driver : public QObject {
 public:
  Driver()
      : out_(qEnvironmentVariable("KORVANE_DRIVER_OUT")),
        offline_(qEnvironmentVariable("KORVANE_DRIVER_OFFLINE")),
        product_(qEnvironmentVariable("KORVANE_DRIVER_PRODUCT")),
        log_(out_ + "/driver.log") {
    log_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    if (qEnvironmentVariableIsSet("KORVANE_DRIVER_WATCH")) {
      // Looked at often rather than on each focus event: the table's current
      // row is set after the table took the focus.
      connect(&timer_, &QTimer::timeout, this, [this] {
        const QString now = "focus: " + describe(QApplication::focusWidget());
        if (now != focus_) note(focus_ = now);
        if (QWidget *window = mainWindow())
          if (auto *label = window->findChild<QLabel *>("statusLabel"))
            if (label->isVisible() && "status: " + label->text() != status_) note(status_ = "status: " + label->text());
        if (auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
          if (const QString now = "field: " + field->objectName() + " = '" + field->text() + "'"; now != field_)
            note(field_ = now);
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
          if (const QString now = "box: " + box->windowTitle() + " | " + box->text(); now != box_)
            note(box_ = now);
        if (auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
          if (const QString now = "chooser: " + places(chooser); now != chooser_)
            note(chooser_ = now);
        if (QWidget *window = mainWindow())
          if (auto *table = window->findChild<QTableWidget *>("licTable")) {
            QStringList names;
            for (int r = 0; r < table->rowCount(); ++r)
              if (const QTableWidgetItem *product = table->item(r, 1)) names << product->text();
            if (const QString now = "rows: " + names.join(", "); now != rows_) note(rows_ = now);
          }
        QString readme = "readme: none";
        for (QWidget *w : QApplication::topLevelWidgets())
          if (w->objectName() == "helpWindow" && w->isVisible())
            readme = "readme: " + w->findChild<QWidget *>("helpDoc")->property("plainText").toString()
                                      .trimmed().replace('\n', " | ");
        if (readme != readme_) note(readme_ = readme);
      });
      timer_.start(100);
      return;
    }
    connect(&timer_, &QTimer::timeout, this, &Driver::tick);
    qApp->installEventFilter(this);
    timer_.start(150);
    deadline_.start();
  }

 private:
  void note(const QString &text) {
    QTextStream(&log_) << text << "\n";
    log_.flush();
  }

  // A widget by its object name (its class when it has none), whether a
  // user can see it, and for a table the Product cell of its current row.
  static QString describe(const QWidget *w) {
    if (!w) return "none";
    QString text = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
    if (!w->isVisible()) text += " (hidden)";
    if (auto *table = qobject_cast<const QTableWidget *>(w))
      if (const QTableWidgetItem *product = table->item(table->currentRow(), 1))
        text += " at " + product->text();
    return text;
  }

  // Where a user clicks: the point in the middle of `rect` of `w`, in the
  // X server's pixels.
  static QString at(const QWidget *w, const QRect &rect) {
    const QPointF point = QPointF(w->mapToGlobal(rect.center())) * w->devicePixelRatioF();
    return QString("%1,%2").arg(qRound(point.x())).arg(qRound(point.y()));
  }

  // The folder a file chooser shows, where its Choose or Open button is and
  // where the names it lists are.
  static QString places(QFileDialog *chooser) {
    QString text = chooser->directory().absolutePath();
    if (auto *buttons = chooser->findChild<QDialogButtonBox *>())
      if (QPushButton *accept = buttons->button(QDialogButtonBox::Open))
        text += " | " + accept->text() + " at " + at(accept, accept->rect());
    // Its list of names or its table of details, whichever it shows.
    QAbstractItemView *list = chooser->findChild<QAbstractItemView *>("listView");
    if (!list || !list->isVisible()) list = chooser->findChild<QAbstractItemView *>("treeView");
    if (list && list->isVisible()) {
      const QModelIndex shown = list->rootIndex();
      for (int r = 0; r < list->model()->rowCount(shown); ++r) {
        const QModelIndex index = list->model()->index(r, 0, shown);
        const QRect rect = list->visualRect(index);
        if (rect.isEmpty() || !list->viewport()->rect().contains(rect.center())) continue;
        text += " | " + index.data().toString() + " at " + at(list->viewport(), rect);
      }
    }
    return text;
  }

  // What the X server shows in the widget's frame.
  void shoot(QWidget *w, const QString &name) {
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect r = w->frameGeometry();
    const QPixmap shot = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    note(QString("shot %1 %2x%3 %4").arg(name).arg(shot.width()).arg(shot.height())
             .arg(shot.save(out_ + "/" + name, "PNG") ? "saved" : "failed"));
  }

  // Clicks later, from an event of its own: the click runs a whole engine
  // step with nested dialogs, during which this timer must keep firing.
  void later(std::function<void()> fn) { QTimer::singleShot(0, this, std::move(fn)); }

  QWidget *mainWindow() const {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->objectName() == "installerMain" && w->isVisible()) return w;
    return nullptr;
  }

  void answer(QWidget *modal) {
    const QString name = modal->objectName();
    if (auto *files = qobject_cast<QFileDialog *>(modal)) {
      note("directory chooser: " + files->windowTitle());
      // Typed as a user would: the dialog's view fills in the background.
      files->setDirectory(offline_);
      if (auto *typed = files->findChild<QLineEdit *>("fileNameEdit")) typed->setText(offline_);
      static_cast<QDialog *>(files)->accept();
    } else if (name == "selVerDialog") {
      shoot(modal, "dialog.png");
      note("version choice");
      modal->findChild<QPushButton *>("okBtn")->click();
    } else if (name == "eulaDialog") {
      note("agreement");
      modal->findChild<QPushButton *>("acceptBtn")->click();
    } else if (name == "dirDialog") {
      note("install path: " + modal->findChild<QWidget *>("dirEdit")->property("text").toString());
      modal->findChild<QPushButton *>("okBtn")->click();
    } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
      const QString text = box->text();
      note("box: " + box->windowTitle() + " | " + QString(text).replace("\r\n", " "));
      QAbstractButton *pick = box->buttons().value(0);
      for (QAbstractButton *b : box->buttons()) {
        // Install products one by one through the toolbar, and leave at the end.
        if (text.contains("install all") && box->buttonRole(b) == QMessageBox::NoRole) pick = b;
        if (text.contains("quit") && box->standardButton(b) == QMessageBox::Yes) pick = b;
        if (box->standardButton(b) == QMessageBox::Ok) pick = b;
      }
      pick->click();
    } else {
      note("unexpected modal " + name + ": rejected");
      static_cast<QDialog *>(modal)->reject();
    }
  }

  void tick() {
    if (deadline_.elapsed() > 90000) {
      note("gave up at stage " + QString::number(stage_));
      std::_Exit(3);
    }
    if (QWidget *modal = QApplication::activeModalWidget()) {
      if (modal->isVisible()) answer(modal);
      return;
    }
    QWidget *window = mainWindow();
    if (!window) return;
    auto *stack = window->findChild<QStackedWidget *>("mainStack");
    auto *table = window->findChild<QTableWidget *>("licTable");
    const int page = stack->currentIndex();
    if (++settled_ < 3) return;  // let each page paint before acting on it
    switch (stage_) {
      case 0:
        if (page != 0) return;
        shoot(window, "welcome.png");
        note("welcome: Next");
        advance();
        later([window] { window->findChild<QPushButton *>("nextBtn")->click(); });
        break;
      case 1:
        if (page != 1) return;
        note("login: Have Disk");
        advance();
        later([window] { window->findChild<QPushButton *>("haveDiskBtn")->click(); });
        break;
      case 2: {
        if (page != 2 || table->rowCount() == 0) return;
        shoot(window, "products.png");
        const int row = rowOf(table, product_);
        note(QString("products: %1 rows, %2 at row %3, status %4")
                 .arg(table->rowCount()).arg(product_).arg(row)
                 .arg(row >= 0 ? table->item(row, 3)->text() : QString()));
        if (row < 0) std::_Exit(4);
        table->selectRow(row);
        // Maximised, as a user may have it: the readme still opens in front.
        window->showMaximized();
        advance();
        later([window] {
          auto *install = window->findChild<QLabel *>("licInstallBtn");
          QTest::mousePress(install, Qt::LeftButton);
          QTest::mouseRelease(install, Qt::LeftButton);
        });
        break;
      }
      case 3: {
        const int row = rowOf(table, product_);
        if (page != 2 || row < 0 || table->item(row, 3)->text() == "Not Installed") return;
        for (QWidget *w : QApplication::topLevelWidgets())  // the readme window
          if (w->objectName() == "helpWindow" && w->isVisible()) {
            note("readme: " + w->findChild<QWidget *>("helpDoc")->property("plainText").toString().trimmed());
            w->close();
          }
        advance();  // the screen repaints where the readme was before the shot
        break;
      }
      case 4: {
        const int row = rowOf(table, product_);
        shoot(window, "after.png");
        note("after: " + table->item(row, 3)->text());
        advance();
        later([window] { window->close(); });
        break;
      }
      default:
        break;
    }
  }

  // Whether the readme window, once shown, became the active window before
  // anything else took the keys (the engine's next box follows at once).
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched->objectName() == "helpWindow" && watched->isWidgetType() && !readme_seen_) {
      if (event->type() == QEvent::Show) readme_shown_ = true;
      if (readme_shown_ && event->type() == QEvent::WindowActivate) {
        readme_seen_ = true;
        note("readme shown, active: yes");
      }
    }
    return false;
  }

  static int rowOf(QTableWidget *table, const QString &product) {
    for (int r = 0; r < table->rowCount(); ++r)
      if (table->item(r, 1) && table->item(r, 1)->text() == product) return r;
    return -1;
  }

  void advance() {
    ++stage_;
    settled_ = 0;
  }

  QString out_, offline_, product_;
  QString focus_;
  QString status_;
  QString field_;
  QString box_;
  QString chooser_;
  QString rows_;
  QString readme_ = "readme: none";
  QFile log_;
  QTimer timer_;
  QElapsedTimer deadline_;
  int stage_ = 0;
  int settled_ = 0;
  bool readme_seen_ = false;
  bool readme_shown_ = false;
};

void start_driver() {
  QTimer::singleShot(0, [] { new Driver; });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start_driver)
