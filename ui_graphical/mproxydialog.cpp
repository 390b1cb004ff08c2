#include "mproxydialog.h"

#include "mmisc.h"
#include "proxy_fields.hpp"
#include "window_keys.h"

namespace {

// Combo indexes of the proxy types (stored types: 1 web, 2 SOCKS5).
constexpr int kNoneIndex = 0;
constexpr int kSocksIndex = 1;
constexpr int kWebIndex = 2;

}  // namespace

MProxyDialog::MProxyDialog(QWidget *parent, int type, const QString &host, unsigned short port,
                           const QString &user, const QString &pass)
    : QDialog(parent) {
  ui.setupUi(this);
  // The field holds any five digits, so that a port above 65535 stays as
  // typed and is refused with the message, not cut to its first four digits.
  ui.proxyPortSpin->setMaximum(99999);
  connect(ui.proxyTypeBox, &QComboBox::currentIndexChanged, this, &MProxyDialog::proxyTypeChanged);
  connect(ui.okBtn, &QPushButton::clicked, this, &MProxyDialog::okBtnClicked);
  if (type == 2) {
    ui.proxyTypeBox->setCurrentIndex(kSocksIndex);
  } else if (type == 1) {
    ui.proxyTypeBox->setCurrentIndex(kWebIndex);
  }
  ui.proxyHostEdit->setText(host);
  ui.proxyPortSpin->setValue(port);
  openedPort = port;
  ui.proxyUserEdit->setText(user);
  ui.proxyPassEdit->setText(pass);
  gui::keep_button_keys(this);
}

QString MProxyDialog::getType() const { return ui.proxyTypeBox->currentText(); }
QString MProxyDialog::getHost() const { return ui.proxyHostEdit->text(); }
unsigned short MProxyDialog::getPort() const {
  // Without a proxy the port is not checked; one outside 1 to 65535 keeps
  // the port the dialog was opened with rather than wrap.
  const auto port = korvane::parse_proxy_port(ui.proxyPortSpin->cleanText().toStdString());
  return port ? *port : openedPort;
}
QString MProxyDialog::getUser() const { return ui.proxyUserEdit->text(); }
QString MProxyDialog::getPass() const { return ui.proxyPassEdit->text(); }

void MProxyDialog::proxyTypeChanged(int index) {
  const bool on = index != kNoneIndex;
  ui.proxyHostEdit->setEnabled(on);
  ui.proxyPortSpin->setEnabled(on);
  ui.proxyUserEdit->setEnabled(on);
  ui.proxyPassEdit->setEnabled(on);
}

void MProxyDialog::okBtnClicked() {
  if (ui.proxyTypeBox->currentIndex() != kNoneIndex && ui.proxyHostEdit->text().isEmpty()) {
    MErrMsgBox(this, "Empty hostname", "Please enter a hostname for the proxy");
    return;
  }
  // The same checks as the console's, on what the fields show.
  if (ui.proxyTypeBox->currentIndex() != kNoneIndex) {
    if (!korvane::proxy_host_valid(ui.proxyHostEdit->text().toStdString())) {
      MErrMsgBox(this, "Invalid proxy host", korvane::kInvalidProxyHost);
      return;
    }
    if (!korvane::parse_proxy_port(ui.proxyPortSpin->cleanText().toStdString())) {
      MErrMsgBox(this, "Invalid port", korvane::kInvalidProxyPort);
      return;
    }
  }
  accept();
}
