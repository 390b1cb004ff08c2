// The proxy-settings dialog: type, host, port, user and password; a proxy
// type without a host, with a host holding blanks or with a port outside 1 to
// 65535 is refused with a message.
#pragma once

#include <QDialog>

#include "ui_mproxydialog.h"

class MProxyDialog : public QDialog {
  Q_OBJECT

 public:
  MProxyDialog(QWidget *parent, int type, const QString &host, unsigned short port,
               const QString &user, const QString &pass);

  QString getType() const;
  QString getHost() const;
  unsigned short getPort() const;
  QString getUser() const;
  QString getPass() const;

 private slots:
  void proxyTypeChanged(int index);
  void okBtnClicked();

 private:
  Ui_proxyDialog ui;
  unsigned short openedPort = 0;
};
