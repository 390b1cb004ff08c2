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

  // The folder the browser may read from.
  void setRoot(const QString &folder);
  const QString &root() const { return rootFolder; }

  // The file a link or resource name stands for, when it lies inside the
  // folder; an empty text when it does not or does not exist.
  QString fileInside(const QUrl &name) const;

  QVariant loadResource(int type, const QUrl &name) override;

 protected:
  void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;

 private:
  QString rootFolder;  // canonical, empty: nothing may be read
};
