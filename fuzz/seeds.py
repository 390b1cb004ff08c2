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

def frame(ident, body):
    """One response frame: STX, the identifier in decimal, FS, the body, ETX."""
    return b"\x02" + str(ident).encode() + b"\x1c" + body.encode("latin-1") + b"\x03"


# The harness sends transactions 0, 1 and 2; the first input byte says where
# the bytes are cut between two reads (255: all in the first).
WHOLE, HALF = b"\xff", b"\x80"
FRAMES = {
    "status": frame(0, "code=SUCCESS\r\nverbiage=ok\r\n"),
    "auth": frame(0, "code=AUTH\r\nverbiage=\"ok, approved\"\r\nauth=AP1234\r\nbatch=7\r\nitem=12\r\n"
                     "ttid=9876543210\r\navs=GOOD\r\ncv=GOOD\r\n"),
    "quoted": frame(1, "memo=\"he said \"\"hi\"\", then left\"\r\nlines=\"a\r\nb\"\nlf=only\n=novalue\r\n"),
    "three": frame(0, "code=FAIL\r\nverbiage=DENY\r\n") + frame(1, "code=DENY\r\n") + frame(2, "code=TIMEOUT\r\n"),
    "table": frame(2, "id,product,version,\"note, with comma\"\r\n1,Server,1.2.3,\"say \"\"x\"\"\"\r\n"
                      "2,Installer,1.0.20,\r\n3,,,\r\n"),
    "table_lf": frame(0, "user,flags\nalice,7\nbob,\"\"\n"),
    "binary": frame(0, "code=SUCCESS\r\ncert=aGVsbG8gd29ybGQ=\r\n"),
    "ping": frame(0, "code=SUCCESS\r\nverbiage=PONG\r\n"),
    "empty": frame(0, "") + frame(1, "\r\nraw"),
    "noise": "junk".encode() + b"\x02" + b"77\x03" + frame(999, "code=FAIL\r\n") + frame(0, "n=again") + frame(1, "n=1"),
    "no_fs": b"\x02" + b"1" + b"code=SUCCESS\x03" + frame(1, "code=SUCCESS\r\n"),
    "long_key": frame(0, "k" * 25 + "=v\r\n" + "k" * 26 + "=raw\r\n"),
    "big": frame(2, "a,b\r\n" + "".join(f"{i},{'x' * (i % 40)}\r\n" for i in range(400))),
}
for name, wire in FRAMES.items():
    put("client_frames", name, WHOLE + wire)
    put("client_frames", name + "_split", HALF + wire)


def rec(words, tail):
    return f"{words} {len(tail.encode('latin-1'))}:{tail}\n"


JOURNAL = rec("journal", "1") + rec("inherited", "replacing\n") + \
    rec("was F 420 0 0 12 3 1700000000000000000", "/opt/app/etc/app.conf") + \
    rec("wrote 13 9 1700000000000000001", "/opt/app/etc/app.conf") + rec("none D", "/opt") + \
    rec("none F", "/opt/app/a name: with\nnewline") + rec("back", "/opt/app/etc/app.conf")
put("journal", "whole", JOURNAL)
put("journal", "cut", JOURNAL + "was F 420 0 0 1")
put("journal", "negative", JOURNAL + "back -5:/opt/app/x\n")
put("journal", "outside", JOURNAL + rec("none F", "/etc/passwd"))
