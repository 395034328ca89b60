/*
 * Walks the chunks of a RIFF image once, front to back, in the constructor. The "fmt " values are
 * gathered in locals, the "data" chunk that follows them ends the walk, and the checks after the
 * loop decide whether the format is filled in. A refused image leaves m_valid false, though the
 * data offset and length may already be set, so isValid() has to be asked first.
 */
#include "app/CWaveData.h"

#include <QtEndian>

namespace {

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatExtensible = 0xFFFE;

// Does no bounds check: the caller must know that the bytes are present.
quint16 u16At(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

quint32 u32At(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

} // namespace

CWaveData::CWaveData(const QByteArray& bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return;
    bool haveFormat = false;
    quint16 tag = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    quint16 blockAlign = 0;
    qsizetype offset = 12;
    while (offset + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(offset, 4);
        const quint32 size = u32At(bytes, offset + 4);
        const qsizetype body = offset + 8;
        const qsizetype available = bytes.size() - body;
        if (id == "fmt ") {
            if (size < 16 || available < 16)
                return;
            tag = u16At(bytes, body);
            channels = u16At(bytes, body + 2);
            rate = u32At(bytes, body + 4);
            blockAlign = u16At(bytes, body + 12);
            bits = u16At(bytes, body + 14);
            if (tag == kFormatExtensible && size >= 40 && available >= 40)
                tag = u16At(bytes, body + 24); // the sub-format's leading code
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return;
            m_dataOffset = body;
            m_dataLength = qMin<qsizetype>(size, available);
            break;
        }
        // Chunks are padded to an even size.
        const qsizetype next = body + qsizetype(size) + (size & 1);
        // Stops if the sum wrapped, so the loop can only move forward. A chunk of size 5 at offset
        // 20 has its body at 28, and next is 28 + 5 + 1 = 34.
        if (next <= offset)
            return;
        offset = next;
    }
    if (!haveFormat || m_dataOffset == 0 || channels == 0 || channels > 8 || rate == 0 || rate > 384000)
        return;
    QAudioFormat::SampleFormat sampleFormat = QAudioFormat::Unknown;
    if (tag == kFormatPcm && bits == 8)
        sampleFormat = QAudioFormat::UInt8;
    else if (tag == kFormatPcm && bits == 16)
        sampleFormat = QAudioFormat::Int16;
    else if (tag == kFormatPcm && bits == 32)
        sampleFormat = QAudioFormat::Int32;
    else if (tag == kFormatFloat && bits == 32)
        sampleFormat = QAudioFormat::Float;
    // 16-bit stereo needs a block of 2 * 2 = 4 bytes. The match also rules out zero, which the
    // remainder below divides by.
    if (sampleFormat == QAudioFormat::Unknown || blockAlign != channels * (bits / 8))
        return;
    m_format.setSampleRate(static_cast<int>(rate));
    m_format.setChannelCount(channels);
    m_format.setSampleFormat(sampleFormat);
    // Whole frames only.
    m_dataLength -= m_dataLength % blockAlign;
    m_valid = true;
}
