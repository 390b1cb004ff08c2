// The document the XML benchmarks parse: installer.xml with 1,000 installed
// products, as MXML_output writes it.
#pragma once

#include <string>

namespace bench {

// Appends one element on its own line after `level` tabs: element(out, 2, "type", "upgrade") adds
// two tabs, <type>upgrade</type> and a newline. The text is not escaped, so it must hold no markup
// characters.
inline void element(std::string &out, int level, const std::string &name, const std::string &text) {
  out.append(level, '\t');
  out += "<" + name + ">" + text + "</" + name + ">\n";
}

// The shape the engine keeps: settings, then one Package per product with its
// upgrade history, written the way MXML_output writes it.
inline std::string installer_document() {
  // The declaration and root open the text; every element after it ends in a newline, as the
  // parser and writer must reproduce.
  std::string out = "<?xml version=\"1.0\"?>\n<Installer>\n";
  for (const char *setting : {"OSType", "Arch", "ver_major", "ver_minor", "ver_release", "TmpPath",
                              "RadivPath", "InstallPath", "ArchivePath", "email", "proxy_type"}) {
    // Eleven settings at one tab, each with "value-of-" plus its own name as text.
    element(out, 1, setting, "value-of-" + std::string(setting));
  }
  // Every value derives from i, so the text is identical on every run and in every benchmark that
  // builds it.
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    out += "\t<Package>\n";
    element(out, 2, "product", "Korvane Payment Server Component " + n);
    element(out, 2, "compname", "register-" + n + ".store.example");
    element(out, 2, "license_id", std::to_string(100000 + i));
    element(out, 2, "type", "upgrade");
    // Timestamps step by 37 per product: product 2 gets 1700000074.
    element(out, 2, "timestamp", std::to_string(1700000000 + i * 37));
    element(out, 2, "VersionMajor", "4");
    element(out, 2, "VersionMinor", std::to_string(i % 10));
    element(out, 2, "VersionRelease", std::to_string(i % 97));
    element(out, 2, "InstallPath", "/opt/korvane/products/component-" + n + "/current/install");
    element(out, 2, "RadivName", "component-" + n + "-MacOSX-ppc-4." + std::to_string(i % 10) + ".marc");
    out += "\t\t<History>\n";
    // Two history entries per product: e = 0 an initial install with minor version 0, e = 1 a
    // reinstall with minor version 1.
    for (int e = 0; e < 2; ++e) {
      out += "\t\t\t<Entry>\n";
      element(out, 4, "timestamp", std::to_string(1600000000 + i * 11 + e));
      element(out, 4, "type", e == 0 ? "initial_install" : "reinstall");
      element(out, 4, "VersionMajor", "3");
      element(out, 4, "VersionMinor", std::to_string(e));
      element(out, 4, "VersionRelease", std::to_string(i % 13));
      out += "\t\t\t</Entry>\n";
    }
    out += "\t\t</History>\n";
    // These two fields follow History, so a reader cannot assume the history is last in a Package.
    element(out, 2, "display_name", "Korvane Component Number " + n + " for Stores");
    element(out, 2, "install_dep", "korvane-base;korvane-runtime;korvane-db-" + n);
    out += "\t</Package>\n";
  }
  out += "</Installer>\n";
  return out;
}

}  // namespace bench
