/*
 * Builds a value describing a file from its size, modification time in UTC and a SHA-256 of its
 * first bytes, and checks it later by building a second one from the same path.
 */
#include "app/CFileFingerprint.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

CFileFingerprint CFileFingerprint::of(const QString& path)
{
    CFileFingerprint result;
    result.m_path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QFileInfo info(file);
    result.m_size = file.size();
    result.m_modified = info.lastModified().toUTC();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QByteArray head = file.read(kCheckedBytes);
    // Rejects a short read: a 100-byte file must yield 100 bytes, a larger one no fewer than
    // kCheckedBytes.
    if (head.size() != qMin(result.m_size, kCheckedBytes))
        return result;
    hash.addData(head);
    result.m_checksum = hash.result();
    result.m_valid = true;
    return result;
}

bool CFileFingerprint::matchesDisk() const
{
    if (!m_valid)
        return true;
    return of(m_path) == *this;
}

bool CFileFingerprint::operator==(const CFileFingerprint& other) const
{
    return m_valid == other.m_valid && m_path == other.m_path && m_size == other.m_size &&
           m_modified == other.m_modified && m_checksum == other.m_checksum;
}
