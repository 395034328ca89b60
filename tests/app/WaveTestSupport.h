#pragma once

// Sound files for the tests that attach or play an item's sound.

#include <QByteArray>
#include <QtGlobal>

namespace apptest {

// The image of a PCM .wav file of the given number of silent mono samples
// at 8 kHz, with 8 or 16 bits a sample.
inline QByteArray silentWave(int samples, quint16 bits)
{
    QByteArray bytes;
    const auto put32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((v >> (8 * i)) & 0xFF));
    };
    const auto put16 = [&](quint16 v) {
        bytes.append(char(v & 0xFF));
        bytes.append(char(v >> 8));
    };
    const quint16 frameBytes = bits / 8;
    const quint32 dataBytes = quint32(samples) * frameBytes;
    bytes.append("RIFF");
    put32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(8000);
    put32(8000 * frameBytes);
    put16(frameBytes);
    put16(bits);
    bytes.append("data");
    put32(dataBytes);
    // Unsigned 8-bit samples are silent at 0x80, signed 16-bit ones at 0.
    bytes.append(QByteArray(qsizetype(dataBytes), bits == 8 ? char(0x80) : '\0'));
    return bytes;
}

} // namespace apptest
