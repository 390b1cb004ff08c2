#include "mproxydialog.h"

#include "mmisc.h"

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
  connect(ui.proxyTypeBox, &QComboBox::currentIndexChanged, this, &MProxyDialog::proxyTypeChanged);
  connect(ui.okBtn, &QPushButton::clicked, this, &MProxyDialog::okBtnClicked);
  if (type == 2) {
    ui.proxyTypeBox->setCurrentIndex(kSocksIndex);
  } else if (type == 1) {
    ui.proxyTypeBox->setCurrentIndex(kWebIndex);
  }
  ui.proxyHostEdit->setText(host);
  ui.proxyPortSpin->setValue(port);
  ui.proxyUserEdit->setText(user);
  ui.proxyPassEdit->setText(pass);
}

QString MProxyDialog::getType() const { return ui.proxyTypeBox->currentText(); }
QString MProxyDialog::getHost() const { return ui.proxyHostEdit->text(); }
unsigned short MProxyDialog::getPort() const {
  return static_cast<unsigned short>(ui.proxyPortSpin->value());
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
  accept();
}
