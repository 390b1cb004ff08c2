// The account e-mail and password stored in installer.xml; the password is
// encrypted under a per-installation key kept beside it.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "i_installer_db.h"
#include "installer/common/common_internal.h"
#include "installer/db/installer_xml.h"

using namespace korvane::db;
using korvane::MallocText;

extern "C" int i_installer_updatecredentials(const char *email, const char *password, char *err,
                                             size_t errlen) {
  return edit_installer_xml(err, errlen, [&](MXML_NODE *base, Failure &failure) {
    MXML_NODE *installer = installer_element(base, failure);
    if (!installer) return false;
    std::string key;
    if (auto stored = text_of(base, "Installer:key")) {
      key = *stored;
    } else {
      MallocText made(K_generate_key());
      if (!made) {
        failure.message = "Unable to generate encryption key";
        return false;
      }
      key = made.get();
    }
    // A password that cannot be encrypted is not stored at all: the old
    // values stay.
    MallocText sealed(password ? K_encrypt_data(key.c_str(), password, std::strlen(password))
                               : nullptr);
    if (!sealed) {
      failure.message = "Unable to encrypt password";
      return false;
    }
    set_text(installer, "email", email);
    // An empty key element (as a shipped file may hold) gets the new key, so
    // that readers, which take the first key element, find it.
    set_text(installer, "key", key.c_str());
    set_text(installer, "password", sealed.get());
    return true;
  });
}

extern "C" int i_installer_retrcredentials(char **email, char **password, char *err,
                                           size_t errlen) {
  if (email) *email = nullptr;
  if (password) *password = nullptr;
  std::string message;
  auto doc = load_installer_xml(message);
  if (!doc) {
    put_error(err, errlen, message);
    return 0;
  }
  const auto key = text_of(doc->base(), "Installer:key");
  const auto stored_email = text_of(doc->base(), "Installer:email");
  const auto sealed = text_of(doc->base(), "Installer:password");
  if (!key || !stored_email || !sealed) {
    put_error(err, errlen, "Unable to retrieve credentials");
    return 0;
  }
  size_t len = 0;
  char *plain = K_decrypt_data(key->c_str(), sealed->c_str(), &len);
  if (password)
    *password = plain;
  else
    std::free(plain);
  if (email) *email = strdup(stored_email->c_str());
  return 1;
}
