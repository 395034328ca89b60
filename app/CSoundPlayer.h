#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QObject>

#include <memory>

class QAudioSink;
class QMediaPlayer;

// Plays a sound held in memory, asynchronously, without a temporary file.
// PCM ".wav" images go straight to the audio output; anything else is handed
// to the media player as a stream. A sound that cannot be played is dropped
// without a message.
class CSoundPlayer : public QObject {
    Q_OBJECT
public:
    explicit CSoundPlayer(QObject* parent = nullptr);
    ~CSoundPlayer() override;

    // Stops what plays and starts the bytes (copied). False when nothing
    // could be started.
    bool play(const QByteArray& bytes);
    void stop();
    bool isPlaying() const;

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QMediaPlayer> m_player;
};
