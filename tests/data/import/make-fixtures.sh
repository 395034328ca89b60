#!/bin/sh
# Makes the KeePass fixtures of the import tests with the real keepassxc-cli
# (Debian package keepassxc, 2.7): source.xml is imported into a KDBX 3.1
# database (keepassxc-cli's own format and key derivation), which is then
# merged by keepassxc-cli into empty KDBX 4 databases of each key derivation
# and cipher (kdbx4_base.py writes those, as keepassxc-cli cannot choose
# them); keepassxc-cli writes every resulting file. Also exports the XML and
# CSV that keepassxc-cli writes. Password of every database: "fixture".
# Last, kestrova-cli (KESTROVA_CLI, default build/cli/kestrova-cli of this
# checkout) imports kdbx4-argon2d-aes.kdbx and bitwarden.json into a new
# archive and writes it out as KeePass XML (kestrova-export.xml), which
# keepassxc-cli import takes into kestrova-export.kdbx.
set -eu
cd "$(dirname "$0")"
pw=fixture
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Key files of every kind KeePass reads.
python3 - <<'PY'
import base64, hashlib
key1 = bytes(range(1, 33))
open("key-v1.keyx", "w").write('<?xml version="1.0" encoding="utf-8"?>\n<KeyFile>\n\t<Meta>\n\t\t<Version>1.00</Version>\n'
    '\t</Meta>\n\t<Key>\n\t\t<Data>%s</Data>\n\t</Key>\n</KeyFile>\n' % base64.b64encode(key1).decode())
key2 = bytes(range(101, 133))
h = hashlib.sha256(key2).hexdigest()[:8].upper()
hx = key2.hex().upper()
open("key-v2.keyx", "w").write('<?xml version="1.0" encoding="UTF-8"?>\n<KeyFile>\n    <Meta>\n        <Version>2.0</Version>\n'
    '    </Meta>\n    <Key>\n        <Data Hash="%s">\n            %s %s %s %s\n            %s %s %s %s\n        </Data>\n'
    '    </Key>\n</KeyFile>\n' % ((h,) + tuple(hx[i:i + 8] for i in range(0, 64, 8))))
open("key-32.bin", "wb").write(bytes(range(200, 232)))
open("key-hex.txt", "w").write(bytes(range(50, 82)).hex())
open("key-other.dat", "wb").write(b"any file at all serves as a key file\n" * 3)
PY

rm -f ./*.kdbx
printf '%s\n%s\n' $pw $pw | keepassxc-cli import -q -p -t 100 source.xml kdbx3-aeskdf.kdbx
printf '%s\n%s\n' $pw $pw | keepassxc-cli import -q -p -t 100 --set-key-file key-32.bin source.xml kdbx3-aeskdf-keyfile.kdbx
root=$(printf '%s\n' $pw | keepassxc-cli export -q -f xml kdbx3-aeskdf.kdbx |
    python3 -c 'import sys,re; print(re.search(r"<Root>\s*<Group>\s*<UUID>([^<]*)</UUID>", sys.stdin.read()).group(1))')

# NAME PASSWORD KEYFILE KDF CIPHER
variant() {
    python3 kdbx4_base.py "$1" "$2" "$3" "$4" "$5" "$root"
    opts=""
    [ "$3" != "-" ] && opts="-k $3"
    [ -z "$2" ] && opts="$opts --no-password"
    if [ -n "$2" ]; then
        printf '%s\n%s\n' "$2" $pw | keepassxc-cli merge -q $opts "$1" kdbx3-aeskdf.kdbx >/dev/null
    else
        printf '%s\n' $pw | keepassxc-cli merge -q $opts "$1" kdbx3-aeskdf.kdbx >/dev/null
    fi
}
variant kdbx4-argon2d-aes.kdbx $pw - argon2d aes
variant kdbx4-argon2id-chacha20.kdbx $pw - argon2id chacha20
variant kdbx4-aeskdf-aes.kdbx $pw - aes aes
variant kdbx4-argon2id-aes-keyv2.kdbx $pw key-v2.keyx argon2id aes
variant kdbx4-keyv1.kdbx $pw key-v1.keyx argon2d chacha20
variant kdbx4-key32-only.kdbx "" key-32.bin argon2d aes
variant kdbx4-keyhex.kdbx $pw key-hex.txt argon2d aes
variant kdbx4-keyother.kdbx $pw key-other.dat argon2d aes

printf '%s\n' $pw | keepassxc-cli export -q -f xml kdbx3-aeskdf.kdbx >keepassxc-export.xml
printf '%s\n' $pw | keepassxc-cli export -q -f csv kdbx3-aeskdf.kdbx >keepassxc.csv
cli=${KESTROVA_CLI:-../../../build/cli/kestrova-cli}
archive_pw="fixture archive passphrase"
"$cli" new "$tmp/export.arch" >/dev/null
printf '%s\n%s\n%s\n' $pw "$archive_pw" "$archive_pw" |
    "$cli" import "$tmp/export.arch" kdbx4-argon2d-aes.kdbx --password-stdin >/dev/null
printf '%s\n' "$archive_pw" | "$cli" import "$tmp/export.arch" bitwarden.json --password-stdin >/dev/null
rm -f kestrova-export.xml
printf '%s\n' "$archive_pw" |
    "$cli" export-all "$tmp/export.arch" --format keepass-xml --output kestrova-export.xml --password-stdin 2>/dev/null
printf '%s\n%s\n' $pw $pw | keepassxc-cli import -q -p kestrova-export.xml kestrova-export.kdbx

for f in ./*.kdbx; do
    printf '%s\n' $pw | keepassxc-cli db-info -q $(case $f in *keyv2*) echo -k key-v2.keyx;; *keyv1*) echo -k key-v1.keyx;;
        *key32*) echo -k key-32.bin --no-password;; *keyhex*) echo -k key-hex.txt;; *keyother*) echo -k key-other.dat;;
        *kdbx3-aeskdf-keyfile*) echo -k key-32.bin;; esac) "$f" | grep -E '^(Cipher|KDF)' | tr '\n' ' '
    echo "$f"
done
