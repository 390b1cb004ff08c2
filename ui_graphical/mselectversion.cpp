/*
 * Lists the engine's version texts in order, so getVersion's index points into the array passed; a
 * null array or an n of zero adds none.
 */
#include "mselectversion.h"

#include "text.h"
#include "window_keys.h"

MSelectVersion::MSelectVersion(QWidget *parent) : QDialog(parent) {
  ui.setupUi(this);
  gui::keep_button_keys(this);
}

void MSelectVersion::setVersions(const char *const *versions, int n) {
  if (!versions) return;
  for (int i = 0; i < n; ++i) ui.versionBox->addItem(gui::from_engine(versions[i]));
}

int MSelectVersion::getVersion() const { return ui.versionBox->currentIndex(); }
