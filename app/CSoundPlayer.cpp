/*
 * Plays a sound held in memory, one at a time. Wave data that CWaveData accepts goes as raw
 * samples to an audio sink, and other data goes to a media player. Both read from m_buffer while
 * they play, so play() begins with stop(), which removes the reader before it empties the buffer.
 */
#include "app/CSoundPlayer.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QAudioOutput>

#include "app/CWaveData.h"

CSoundPlayer::CSoundPlayer(QObject* parent) : QObject(parent)
{
}

CSoundPlayer::~CSoundPlayer()
{
    stop();
}

bool CSoundPlayer::play(const QByteArray& bytes)
{
    stop();
    if (bytes.isEmpty())
        return false;
    m_bytes = bytes;

    const CWaveData wave(m_bytes);
    if (wave.isValid()) {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || !device.isFormatSupported(wave.format()))
            return false;
        // The samples alone, straight from memory.
        m_buffer.setData(m_bytes.mid(wave.dataOffset(), wave.dataLength()));
        if (!m_buffer.open(QIODevice::ReadOnly))
            return false;
        m_sink = std::make_unique<QAudioSink>(device, wave.format());
        connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            // The sink turns idle when the samples run out; stopping it changes the state again,
            // which this test ignores.
            if (state == QAudio::IdleState && m_sink)
                m_sink->stop();
        });
        m_sink->start(&m_buffer);
        // Playback has only started here, so true does not mean that the sound was heard to its
        // end.
        return m_sink->error() == QAudio::NoError;
    }

    // Another encoding: the media player decodes the stream.
    m_buffer.setData(m_bytes);
    if (!m_buffer.open(QIODevice::ReadOnly))
        return false;
    m_player = std::make_unique<QMediaPlayer>();
    // The player owns the output, so resetting m_player deletes both.
    auto* output = new QAudioOutput(m_player.get());
    m_player->setAudioOutput(output);
    m_player->setSourceDevice(&m_buffer);
    m_player->play();
    return m_player->error() == QMediaPlayer::NoError;
}

void CSoundPlayer::stop()
{
    if (m_sink) {
        m_sink->stop();
        m_sink.reset();
    }
    if (m_player) {
        m_player->stop();
        m_player.reset();
    }
    if (m_buffer.isOpen())
        m_buffer.close();
    // Comes after close(), since QBuffer refuses new data while it is open.
    m_buffer.setData(QByteArray());
}

bool CSoundPlayer::isPlaying() const
{
    // A finished sink stays in m_sink until the next stop(), so its state decides and not its
    // presence.
    if (m_sink)
        return m_sink->state() == QAudio::ActiveState;
    if (m_player)
        return m_player->playbackState() == QMediaPlayer::PlayingState;
    return false;
}
