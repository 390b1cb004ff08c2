// The help window's text browser, kept inside one folder: pages, links and
// images are loaded only from files below it, and nothing outside it (other
// folders, other schemes) is followed or fetched.
#pragma once

#include <QString>
#include <QTextBrowser>

class MHelpBrowser : public QTextBrowser {
  Q_OBJECT

 public:
  explicit MHelpBrowser(QWidget *parent = nullptr);

  // Each shows a readme in place of the one before, with nothing of it
  // left: not its page, history, folder, or the address that relative names
  // were resolved against. A page is `name` in `folder`, the one folder the
  // browser then reads from; a plain text lets it read nothing.
  void showPage(const QString &folder, const QString &name);
  void showText(const QString &text);
  const QString &root() const { return rootFolder; }

  // The file a link or resource name stands for, when it lies inside the
  // folder; an empty text when it does not or does not exist.
  QString fileInside(const QUrl &name) const;

  QVariant loadResource(int type, const QUrl &name) override;

 protected:
  void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;

 private:
  void setRoot(const QString &folder);

  QString rootFolder;  // canonical, empty: nothing may be read
};
