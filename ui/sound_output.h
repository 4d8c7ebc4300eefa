// The sound device "Anhören" plays through: 16-bit mono samples pulled from a source as the
// device wants them. Behind an interface, so that a test can record what would be played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include <QObject>
#include <QString>

class QAudioSink;
class QIODevice;

namespace quarnel::ui {

class SoundOutput {
public:
    // Fills the span with the next samples and returns the count; 0 at the end.
    using Source = std::function<std::size_t(std::span<std::int16_t>)>;

    virtual ~SoundOutput() = default;
    // Starts playing at `rateHz`, pulling from `source` until it ends or stop() is called. A
    // German message, and nothing played, when the samples cannot be played.
    virtual std::optional<QString> start(Source source, int rateHz) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Seconds of audio the device has played since start().
    virtual double playedSeconds() const = 0;
};

// The system's default output device through Qt Multimedia (QAudioSink, pull mode).
class QtSoundOutput : public QObject, public SoundOutput {
    Q_OBJECT

public:
    explicit QtSoundOutput(QObject* parent = nullptr);
    ~QtSoundOutput() override;

    std::optional<QString> start(Source source, int rateHz) override;
    void stop() override;
    bool isPlaying() const override;
    double playedSeconds() const override;

signals:
    // The source has ended and the device has played it all.
    void finished();

private:
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<QIODevice> device_;
};

} // namespace quarnel::ui
