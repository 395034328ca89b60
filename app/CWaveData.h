#pragma once

#include <QAudioFormat>
#include <QByteArray>

// The parts of a RIFF ".wav" image that playback needs: the sample format
// and where the samples are. Only uncompressed PCM (8, 16, 32-bit integer)
// and 32-bit float samples are understood.
class CWaveData {
public:
    // Parses the image; isValid() tells whether it is a playable PCM sound.
    explicit CWaveData(const QByteArray& bytes);

    bool isValid() const noexcept { return m_valid; }
    const QAudioFormat& format() const noexcept { return m_format; }
    // Offset and length of the samples within the image (the data chunk,
    // cut to the bytes present).
    qsizetype dataOffset() const noexcept { return m_dataOffset; }
    qsizetype dataLength() const noexcept { return m_dataLength; }

private:
    QAudioFormat m_format;
    qsizetype m_dataOffset = 0;
    qsizetype m_dataLength = 0;
    bool m_valid = false;
};
