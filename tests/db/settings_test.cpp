/*
 * Tests the settings stored in installer.xml: proxy, credentials, working directories and archive
 * naming. It also tests the password cipher under them. Proxy and credential tests write the file,
 * store or read through the C API, and check both the returned values and the compacted file text.
 * The credentials tests depend on the cipher: the stored password is encrypted under a key element
 * kept in the same file. Failures must answer 0 with a fixed message and leave the file unchanged.
 */
#include <cstring>

#include "db_fixture.h"

TEST_F(DbTest, ProxyTypesAndPorts) {
  // Type names are matched regardless of case: web and HTTP give 1, Socks5 gives 2, NONE and
  // unknown names give 0. A port of 70000 comes back as 4464 (70000 − 65536) in the uint16_t, and
  // a missing port as 0.
  struct Case { const char *type; const char *port; int want_type; uint16_t want_port; } cases[] = {
      {"web", "3128", 1, 3128}, {"HTTP", "1", 1, 1}, {"Socks5", "1080", 2, 1080},
      {"NONE", "5", 0, 5},      {"gopher", "70000", 0, 4464}, {"WEB", nullptr, 1, 0},
  };
  for (const auto &c : cases) {
    std::string xml = std::string("<proxy_type>") + c.type + "</proxy_type><proxy_host>h</proxy_host>";
    if (c.port) xml += std::string("<proxy_port>") + c.port + "</proxy_port>";
    write_xml(xml);
    int type = -1;
    uint16_t port = 9;
    Owned host;
    // Passing nullptr for the user, password and local-nets outputs is accepted.
    ASSERT_EQ(i_installer_retrproxy(&type, &host.p, &port, nullptr, nullptr, nullptr, err, sizeof err), 1);
    EXPECT_EQ(type, c.want_type) << c.type;
    EXPECT_EQ(port, c.want_port) << c.type;
    EXPECT_EQ(host.str(), "h");
  }
  // An empty type means no proxy. The call answers 0 and leaves the output untouched, so type
  // stays 42.
  write_xml("<proxy_type></proxy_type>");
  int type = 42;
  EXPECT_EQ(i_installer_retrproxy(&type, nullptr, nullptr, nullptr, nullptr, nullptr, err, sizeof err), 0);
  EXPECT_STREQ(err, "no proxy settings exist");
  EXPECT_EQ(type, 42);
}

TEST_F(DbTest, ProxyStoreReplacesTheSixElements) {
  write_xml("<proxy_type>HTTP</proxy_type><proxy_host>old</proxy_host>");
  // Type 2 is stored as the name SOCKS5, and a null user is accepted. The old host text disappears
  // entirely, so the elements are replaced rather than added.
  ASSERT_EQ(i_installer_updateproxy(2, "sock.example", 1080, nullptr, "", "10.0.0.0/8,local", err, sizeof err), 1);
  const std::string xml = compact_xml();
  EXPECT_NE(xml.find("<proxy_type>SOCKS5</proxy_type><proxy_host>sock.example</proxy_host>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<proxy_port>1080</proxy_port>"), std::string::npos);
  EXPECT_NE(xml.find("<proxy_localnets>10.0.0.0/8,local</proxy_localnets>"), std::string::npos);
  EXPECT_EQ(xml.find("old"), std::string::npos);
  write_raw("<Nope/>");
  EXPECT_EQ(i_installer_updateproxy(0, "", 0, "", "", "", err, sizeof err), 0);
  // This message, unlike the package ones, is prefixed with the source function's path.
  EXPECT_STREQ(err, "../common/c/installer/installer_main_funcs(): invalid installer.xml file");
}

// Fixed key and text give a fixed sealed string. Decryption reports a length that includes the
// terminator.
TEST(PasswordCipher, KnownAnswerAndRoundTrip) {
  Owned sealed{K_encrypt_data("AAXJHhBBTgyDSWcUGS6IDw==", "secret", 6)};
  EXPECT_EQ(sealed.str(), "SuS5ydysU6o=");
  size_t len = 0;
  Owned plain{K_decrypt_data("AAXJHhBBTgyDSWcUGS6IDw==", "SuS5ydysU6o=", &len)};
  EXPECT_EQ(plain.str(), "secret");
  EXPECT_EQ(len, 7u);  // the encrypted NUL counts
  // Keys shorter than 16 bytes, or not base64, are refused.
  EXPECT_EQ(K_encrypt_data("AAXJHhBBTgyDSWcUGS6I", "secret", 6), nullptr);
  EXPECT_EQ(K_encrypt_data("!!!", "secret", 6), nullptr);
  EXPECT_EQ(K_encrypt_data("", "secret", 6), nullptr);
  // No key: the stored text is taken as it is.
  Owned clear{K_decrypt_data("", "as-is", &len)};
  EXPECT_EQ(clear.str(), "as-is");
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(K_decrypt_data("AAXJHhBBTgyDSWcUGS6IDw==", "AAAAAAAAAAA=", &len), nullptr);  // bad padding
  // A long text spans several base64 lines, stored with ','.
  const std::string longpw(200, 'x');
  Owned big{K_encrypt_data("AAXJHhBBTgyDSWcUGS6IDw==", longpw.c_str(), longpw.size())};
  ASSERT_TRUE(big.p);
  // Output too long for one base64 line uses ',' in place of line breaks, so the stored value
  // stays on one line.
  EXPECT_NE(std::strchr(big.p, ','), nullptr);
  EXPECT_EQ(std::strchr(big.p, '\n'), nullptr);
  Owned back{K_decrypt_data("AAXJHhBBTgyDSWcUGS6IDw==", big.p, &len)};
  EXPECT_EQ(back.str(), longpw);
  // The generated key is 24 characters long.
  Owned key{K_generate_key()};
  ASSERT_TRUE(key.p);
  EXPECT_EQ(std::strlen(key.p), 24u);
}

// The first store appends email, key and password, in that order, after the last Package.
TEST_F(DbTest, CredentialsFirstStoreAppendsInOrderAndKeyIsKept) {
  write_xml("<Package><product>A</product></Package>");
  ASSERT_EQ(i_installer_updatecredentials("me@example.com", "pw1", err, sizeof err), 1) << err;
  std::string xml = compact_xml();
  const auto email = xml.find("<email>"), key = xml.find("<key>"), pw = xml.find("<password>");
  ASSERT_NE(pw, std::string::npos) << xml;
  EXPECT_TRUE(xml.find("</Package>") < email && email < key && key < pw) << xml;
  // The key element's text is kept so the second store can be compared with it.
  const std::string first_key = xml.substr(key, xml.find("</key>") - key);

  // A second store replaces email and password but reuses the key it found. The new password
  // decrypts under it.
  ASSERT_EQ(i_installer_updatecredentials("you@example.com", "pw2", err, sizeof err), 1);
  xml = compact_xml();
  EXPECT_EQ(xml.substr(xml.find("<key>"), xml.find("</key>") - xml.find("<key>")), first_key);
  Owned mail, pass;
  ASSERT_EQ(i_installer_retrcredentials(&mail.p, &pass.p, err, sizeof err), 1);
  EXPECT_EQ(mail.str(), "you@example.com");
  EXPECT_EQ(pass.str(), "pw2");
}

// An empty key element is filled in place rather than a second one being added.
TEST_F(DbTest, EmptyKeyElementGetsTheKey) {
  write_xml("<key></key>");
  ASSERT_EQ(i_installer_updatecredentials("me", "pw", err, sizeof err), 1) << err;
  Owned mail, pass;
  ASSERT_EQ(i_installer_retrcredentials(&mail.p, &pass.p, err, sizeof err), 1) << err;
  EXPECT_EQ(pass.str(), "pw");
  const std::string xml = compact_xml();
  EXPECT_EQ(xml.find("<key>"), xml.rfind("<key>")) << "one key element only: " << xml;
}

TEST_F(DbTest, StoredFormAndFailures) {
  // A key with ',' decodes as if it were line breaks; the known answer reads back.
  write_xml("<email>e</email><key>AAECAwQFBgcI,CQoLDA0ODw==</key><password>SuS5ydysU6o=</password>");
  Owned mail, pass;
  ASSERT_EQ(i_installer_retrcredentials(&mail.p, &pass.p, err, sizeof err), 1);
  EXPECT_EQ(pass.str(), "secret");
  // A short stored key fails the store and keeps the old values.
  write_xml("<email>old</email><key>AAEC</key><password>kept</password>");
  const std::string before = read_xml();
  // The stored key is too short for the cipher, so the store answers 0 without touching the file.
  EXPECT_EQ(i_installer_updatecredentials("new", "pw", err, sizeof err), 0);
  EXPECT_EQ(read_xml(), before);
  // Undecryptable: answer 1, password NULL.
  Owned m2, p2;
  ASSERT_EQ(i_installer_retrcredentials(&m2.p, &p2.p, err, sizeof err), 1);
  EXPECT_EQ(m2.str(), "old");
  EXPECT_EQ(p2.p, nullptr);
  // No key and no password: the reader answers 0 with its message.
  write_xml("<email>e</email>");
  Owned m3, p3;
  EXPECT_EQ(i_installer_retrcredentials(&m3.p, &p3.p, err, sizeof err), 0);
  EXPECT_STREQ(err, "Unable to retrieve credentials");
}

TEST_F(DbTest, WorkingDirectories) {
  write_xml("");
  Owned tmp{i_tmppath(err, sizeof err)}, march{i_marchpath(err, sizeof err)},
      inst{i_installpath(err, sizeof err)};
  EXPECT_EQ(tmp.str(), "/tmp/k");
  EXPECT_EQ(march.str(), "/var/radiv");
  EXPECT_EQ(inst.str(), "/opt/korvane");
  // With a null buffer, the XML path still comes back, allocated.
  Owned path{i_installerxml_path(nullptr, 0)};
  EXPECT_EQ(path.str(), xml_path().string());

  // An empty TmpPath counts as missing. Each getter answers null with a message naming its own
  // key.
  write_raw("<Installer><TmpPath></TmpPath></Installer>");
  struct Case { char *(*fn)(char *, size_t); const char *msg; } cases[] = {
      {i_tmppath, "TmpPath key does not exist in XML"},
      {i_marchpath, "RadivPath key does not exist in XML"},
      {i_installpath, "InstallPath key does not exist in XML"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.fn(err, sizeof err), nullptr);
    EXPECT_STREQ(err, c.msg);
  }
  // The archive path reads its own ArchivePath key and fails the same way.
  EXPECT_EQ(i_archivepath(nullptr, err, sizeof err), nullptr);
  EXPECT_STREQ(err, "ArchivePath key does not exist in XML");
}

// Names are tried as Product-1.2.3, then -1, -2 and so on. Only directories count as taken, so the
// plain file at -2 does not block that name.
TEST_F(DbTest, ArchivePathTakesFirstFreeName) {
  write_xml("");
  fs::create_directories(archive_dir() / "Product-1.2.3");
  fs::create_directories(archive_dir() / "Product-1.2.3-1");
  std::ofstream(archive_dir() / "Product-1.2.3-2") << "a plain file is not taken";
  i_productversion pv{const_cast<char *>("Product"), 1, 2, 3};
  Owned path{i_archivepath(&pv, err, sizeof err)};
  EXPECT_EQ(path.str(), (archive_dir() / "Product-1.2.3-2").string());
  // A null version gives the unknown-0.0.0 name.
  Owned unknown{i_archivepath(nullptr, err, sizeof err)};
  EXPECT_EQ(unknown.str(), (archive_dir() / "unknown-0.0.0").string());
  // A product that would climb out of the archive folder with ../ is refused with null.
  i_productversion bad{const_cast<char *>("../../etc/x"), 1, 0, 0};
  EXPECT_EQ(i_archivepath(&bad, err, sizeof err), nullptr);
}
