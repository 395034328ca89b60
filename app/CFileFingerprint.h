#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

// What identifies one version of a file on disk: its size, its modification
// time and a checksum of its first bytes. Taken when the archive is opened or
// saved and compared before it is saved over again, so that a version written
// meanwhile by another program (a sync tool, a second copy of the program) is
// not silently destroyed.
class CFileFingerprint {
public:
    // Bytes from the start of the file that the checksum covers.
    static constexpr qint64 kCheckedBytes = 64 * 1024;

    CFileFingerprint() = default;
    // The fingerprint of the file as it is now; an invalid one when it cannot
    // be read.
    static CFileFingerprint of(const QString& path);

    bool isValid() const noexcept { return m_valid; }
    const QString& path() const noexcept { return m_path; }
    // The file at the same path still has this fingerprint. A file that
    // was removed meanwhile does not match; without a valid fingerprint
    // nothing is known and the answer is true.
    bool matchesDisk() const;
    bool operator==(const CFileFingerprint& other) const;
    bool operator!=(const CFileFingerprint& other) const { return !(*this == other); }
    void clear() { *this = CFileFingerprint(); }

private:
    QString m_path;
    qint64 m_size = -1;
    QDateTime m_modified;
    QByteArray m_checksum;
    bool m_valid = false;
};
