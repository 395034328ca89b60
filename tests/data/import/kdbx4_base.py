#!/usr/bin/env python3
"""Writes an empty KeePass database (KDBX 4) with a chosen key derivation and
cipher, so that keepassxc-cli can merge content into it and write it again
with those settings (keepassxc-cli itself offers no choice of them).

  kdbx4_base.py OUT PASSWORD|"" KEYFILE|- aes|argon2d|argon2id aes|chacha20 ROOT-UUID

ROOT-UUID is the root group's UUID (Base64) of the database to be merged in,
so that the merge fills this root group instead of adding a second one.
"""
import ctypes
import gzip
import hashlib
import hmac
import os
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives import padding

AES_CIPHER = bytes.fromhex("31c1f2e6bf714350be5805216afc5aff")
CHACHA_CIPHER = bytes.fromhex("d6038a2b8b6f4cb5a524339a31dbb59a")
KDF_AES = bytes.fromhex("7c02bb8279a74ac0927d114a00648238")
KDF_ARGON2D = bytes.fromhex("ef636ddf8c29444b91f7a9a403e30a0c")
KDF_ARGON2ID = bytes.fromhex("9e298b1956db4773b23dfc3ec6f0a1e6")


def variant(entries):
    out = struct.pack("<H", 0x0100)
    for kind, name, value in entries:
        out += struct.pack("<B", kind) + struct.pack("<i", len(name)) + name.encode()
        out += struct.pack("<i", len(value)) + value
    return out + b"\x00"


def key_file_key(path):
    data = open(path, "rb").read()
    text = data.decode("latin-1")
    if "<KeyFile" in text:
        import re, base64
        version = re.search(r"<Version>([^<]*)</Version>", text).group(1).strip()
        body = re.search(r"<Data[^>]*>([^<]*)</Data>", text).group(1)
        if version.startswith("1."):
            return base64.b64decode(body.strip())
        return bytes.fromhex("".join(body.split()))
    if len(data) == 32:
        return data
    if len(data) == 64:
        try:
            return bytes.fromhex(text)
        except ValueError:
            pass
    return hashlib.sha256(data).digest()


def main():
    out, password, keyfile, kdf, cipher, root = sys.argv[1:7]
    parts = b""
    if password:
        parts += hashlib.sha256(password.encode()).digest()
    if keyfile != "-":
        parts += key_file_key(keyfile)
    composite = hashlib.sha256(parts).digest()

    seed = os.urandom(32)
    salt = os.urandom(32)
    if kdf == "aes":
        rounds = 1000
        params = variant([(0x42, "$UUID", KDF_AES), (0x05, "R", struct.pack("<Q", rounds)), (0x42, "S", salt)])
        enc = Cipher(algorithms.AES(salt), modes.ECB()).encryptor()
        key = composite
        for _ in range(rounds):
            key = enc.update(key)
        transformed = hashlib.sha256(key).digest()
    else:
        memory = 1024 * 1024  # bytes
        iterations = 2
        lanes = 2
        params = variant([(0x42, "$UUID", KDF_ARGON2D if kdf == "argon2d" else KDF_ARGON2ID),
                          (0x42, "S", salt), (0x04, "P", struct.pack("<I", lanes)),
                          (0x05, "M", struct.pack("<Q", memory)), (0x05, "I", struct.pack("<Q", iterations)),
                          (0x04, "V", struct.pack("<I", 0x13))])
        lib = ctypes.CDLL("libargon2.so.1")
        result = ctypes.create_string_buffer(32)
        rc = lib.argon2_hash(ctypes.c_uint32(iterations), ctypes.c_uint32(memory // 1024), ctypes.c_uint32(lanes),
                             composite, ctypes.c_size_t(32), salt, ctypes.c_size_t(32), result,
                             ctypes.c_size_t(32), None, ctypes.c_size_t(0),
                             ctypes.c_int(0 if kdf == "argon2d" else 2), ctypes.c_uint32(0x13))
        assert rc == 0, rc
        transformed = result.raw

    iv = os.urandom(16 if cipher == "aes" else 12)
    fields = [(2, AES_CIPHER if cipher == "aes" else CHACHA_CIPHER), (3, struct.pack("<I", 1)), (4, seed),
              (7, iv), (11, params)]
    header = struct.pack("<III", 0x9AA2D903, 0xB54BFB67, 0x00040000)
    for fid, value in fields:
        header += struct.pack("<BI", fid, len(value)) + value
    header += struct.pack("<BI", 0, 4) + b"\r\n\r\n"

    cipher_key = hashlib.sha256(seed + transformed).digest()
    hmac_base = hashlib.sha512(seed + transformed + b"\x01").digest()

    def block_key(index):
        return hashlib.sha512(struct.pack("<Q", index) + hmac_base).digest()

    stream_key = os.urandom(64)
    inner = struct.pack("<BI", 1, 4) + struct.pack("<I", 3) + struct.pack("<BI", 2, 64) + stream_key
    inner += struct.pack("<BI", 0, 0)
    xml = ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<KeePassFile><Meta>"
           "<Generator>kdbx4_base</Generator><DatabaseName>Fixture</DatabaseName>"
           "<RecycleBinEnabled>True</RecycleBinEnabled><RecycleBinUUID>AAAAAAAAAAAAAAAAAAAAAQ==</RecycleBinUUID>"
           "</Meta><Root><Group><UUID>" + root + "</UUID><Name>Root</Name><IconID>48</IconID>"
           "<Group><UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID><Name>Recycle Bin</Name><IconID>43</IconID></Group></Group>"
           "<DeletedObjects/></Root></KeePassFile>\n").encode()
    payload = gzip.compress(inner + xml)
    if cipher == "aes":
        padder = padding.PKCS7(128).padder()
        padded = padder.update(payload) + padder.finalize()
        encrypted = Cipher(algorithms.AES(cipher_key), modes.CBC(iv)).encryptor().update(padded)
    else:
        encrypted = Cipher(algorithms.ChaCha20(cipher_key, b"\x00" * 4 + iv), None).encryptor().update(payload)

    body = header + hashlib.sha256(header).digest()
    body += hmac.new(block_key(0xFFFFFFFFFFFFFFFF), header, hashlib.sha256).digest()
    for index, block in enumerate([encrypted, b""]):
        mac = hmac.new(block_key(index), struct.pack("<QI", index, len(block)) + block, hashlib.sha256).digest()
        body += mac + struct.pack("<I", len(block)) + block
    open(out, "wb").write(body)


main()
