#!/usr/bin/env python3
"""Writes a small seed corpus for every fuzz target below OUTDIR/<target>/.
Seeds are generated here instead of kept in the repository: a few of each
form the parsers meet, taken from the tests' own cases."""
import bz2
import os
import struct
import sys

out = sys.argv[1]


def put(target, name, data):
    d = os.path.join(out, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


def payload(entries):
    return b"".join(n.encode() + b"\0" + struct.pack(">I", len(d)) + d for n, d in entries)


def marc(body):
    return b"\0" * 16 + str(len(body)).encode().ljust(32, b"\0") + bz2.compress(body, 9)


XML = [
    '<?xml version="1.0"?><Installer><InstallPath>/opt/k</InstallPath><Package><product>a</product>'
    '<license_id>1</license_id><History><Entry><type>upgrade</type></Entry></History></Package></Installer>',
    '<a b="1" c=\'2\'><!-- c --><![CDATA[x<y]]><?pi x?><d/>&amp;&lt;</a>',
    '<LicenseList><License><id>3</id><product>Server</product><platform>MacOSX-ppc</platform>'
    '<version>1.2.3</version><beta>1.3.0</beta><install_dep>Installer</install_dep>'
    '<file major="1" minor="2" release="3">server-1.2.3.marc</file></License></LicenseList>',
    '<Package><Name>P</Name><VersionMajor>1</VersionMajor><VersionMinor>0</VersionMinor>'
    '<VersionRelease>2</VersionRelease><Files><File><Name>bin/*</Name><Type>File</Type>'
    '<DefaultInstallPath>$install_path$/bin</DefaultInstallPath><Mode>0755</Mode></File>'
    '<File><Name>etc</Name><Type>Dir</Type><DefaultInstallPath>$install_path$</DefaultInstallPath></File>'
    '</Files></Package>',
]
for i, x in enumerate(XML):
    for t in ("xml", "product_list", "installer_xml", "package_xml"):
        put(t, f"doc{i}", x)

HTTP = [
    "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
    "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 5-9/10\r\nContent-Length: 5\r\n\r\nworld",
    "HTTP/1.0 302 Found\r\nLocation: http://example.invalid/x\r\n\r\n",
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
    "5;ext=1\r\nhello\r\n1a\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n",
]
for i, h in enumerate(HTTP):
    put("http", f"resp{i}", h)

for i, c in enumerate([
        'Basic realm="proxy"',
        'Digest realm="r", nonce="abc", qop="auth,auth-int", opaque="o", algorithm=MD5',
        'Digest realm=unquoted,nonce=x',
        'Negotiate, Basic realm="x"']):
    put("proxy_challenge", f"c{i}", c)

good = payload([("./a", b"hello"), ("./d/b", b"world"), ("./l::symlink::", b"a")])
put("archive", "compressed", b"\0" + marc(good))
put("archive", "plain", b"\1" + good)
put("archive", "extract", b"\2" + marc(good))
put("archive", "corrupt", b"\0" + marc(good[:-1]))

for i, b in enumerate(["aGVsbG8gd29ybGQ=", "YQ==", "YWI=", "!!!!", "aGVs\nbG8="]):
    put("base64", f"b{i}", b)

CONF = [
    "# comment\r\nport = 80   # web port\r\n[main]\r\nname=John  Q\tPublic\r\n\r\n[other] # x\r\nk=v#w\r\n",
    "[][#\n[]#[=\npre[a]post\nk= x=y  \n=v\n",
]
for i, c in enumerate(CONF):
    put("config", f"c{i}", c)
put("config_merge", "m0", "a=1\n[s]\nb=2\n\0a=1\n[s]\nb=3\nc=4\n\0a=1\n[s]\nb=2\nd=5\n")
put("config_merge", "m1", "[x]\nk=v\n\0\0[x]\nk=w\n[y]\n")

for i, f in enumerate([
        "\x021\x1cstatus=success\x1ccode=0\x03",
        "\x021\x1cA,B,C\r\n1,2,3\r\n\"q,1\",,x\x03",
        "\x021\x1cstatus=fail\x1cverbiage=no\x03\x022\x1cx=y\x03"]):
    put("client_frames", f"f{i}", f)
