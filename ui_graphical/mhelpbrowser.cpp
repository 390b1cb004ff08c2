#include "mhelpbrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QTextCharFormat>

MHelpBrowser::MHelpBrowser(QWidget *parent) : QTextBrowser(parent) {
  setOpenExternalLinks(false);
}

void MHelpBrowser::setRoot(const QString &folder) {
  rootFolder = QFileInfo(folder).canonicalFilePath();
  setSearchPaths(rootFolder.isEmpty() ? QStringList() : QStringList{rootFolder});
}

void MHelpBrowser::showPage(const QString &folder, const QString &name) {
  clear();
  setRoot(folder);
  // An absolute address: a relative one would be resolved against the
  // readme shown before, in another folder.
  if (!rootFolder.isEmpty()) setSource(QUrl::fromLocalFile(rootFolder + "/" + name));
  // Back never leads into the readme shown before.
  clearHistory();
}

void MHelpBrowser::showText(const QString &text) {
  setRoot(QString());
  // Qt gives a plain text the format at the cursor: after a followed link
  // that is the link's, and every line would be drawn and focused as one.
  clear();
  setCurrentCharFormat(QTextCharFormat());
  setPlainText(text);
  clearHistory();
}

QString MHelpBrowser::fileInside(const QUrl &name) const {
  if (rootFolder.isEmpty()) return QString();
  QUrl url = name;
  if (url.isRelative()) {
    const QUrl base = source().isValid() && !source().isEmpty()
                          ? source()
                          : QUrl::fromLocalFile(rootFolder + "/");
    url = base.resolved(url);
  }
  if (!url.isLocalFile()) return QString();
  const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
  if (file.isEmpty() || !file.startsWith(rootFolder + "/")) return QString();
  // A FIFO or device would block the window's read for ever.
  if (!QFileInfo(file).isFile()) return QString();
  return file;
}

QVariant MHelpBrowser::loadResource(int type, const QUrl &name) {
  const QString file = fileInside(name);
  if (file.isEmpty()) return QVariant();
  return QTextBrowser::loadResource(type, QUrl::fromLocalFile(file));
}

void MHelpBrowser::doSetSource(const QUrl &name, QTextDocument::ResourceType type) {
  const QString file = fileInside(name);
  if (file.isEmpty()) return;  // a link out of the folder goes nowhere
  QUrl target = QUrl::fromLocalFile(file);
  target.setFragment(name.fragment());
  QTextBrowser::doSetSource(target, type);
}
