/*
 * Plays 16-bit mono samples through the system's default audio output in pull mode. start() checks
 * the device and format, wraps the source in a PullDevice and hands it to a QAudioSink, which
 * reads as it needs. When the sink turns idle, a queued call stops playback and emits finished().
 * stop() releases the sink and then the device it reads from.
 */
#include "ui/sound_output.h"

#include <utility>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>

namespace quarnel::ui {

namespace {

// The source as a sequential device the sink reads from (pull mode).
class PullDevice final : public QIODevice {
public:
    explicit PullDevice(SoundOutput::Source source) : source_(std::move(source)) {
        // Opened read-only at once, so the sink can read as soon as it is started.
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    // maxSize is in bytes and each sample is 2 bytes: 4096 bytes ask the source for 2048 samples,
    // and 2048 samples come back as 4096 bytes. Once the source returns 0, every later read
    // returns 0 as well.
    qint64 readData(char* data, qint64 maxSize) override {
        if (isAtEnd_) {
            return 0;
        }
        const auto samples = static_cast<std::size_t>(maxSize / 2);
        const std::size_t got = source_(std::span(reinterpret_cast<std::int16_t*>(data), samples));
        isAtEnd_ = got == 0;
        return static_cast<qint64>(got * 2);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    SoundOutput::Source source_;
    bool isAtEnd_ = false;
};

} // namespace

QtSoundOutput::QtSoundOutput(QObject* parent) : QObject(parent) {}

QtSoundOutput::~QtSoundOutput() {
    stop();
}

// A previous sink is stopped and deleted first, so each call plays only its own source.
std::optional<QString> QtSoundOutput::start(Source source, int rateHz) {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        return QString::fromUtf8("Kein Audiogerät gefunden: Anhören ist hier nicht möglich.");
    }
    QAudioFormat format;
    format.setSampleRate(rateHz);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        return QString::fromUtf8("Das Audiogerät \"%1\" spielt keine %2 Hz mono; bitte eine "
                                 "andere Audiorate wählen (z. B. 48000).")
            .arg(device.description())
            .arg(rateHz);
    }
    sink_ = std::make_unique<QAudioSink>(device, format);
    // Connected before the sink starts, so its first turn to idle is not missed.
    connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::IdleState) {
            // Not inside the sink's own signal: stop() deletes it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    stop();
                    emit finished();
                },
                Qt::QueuedConnection);
        }
    });
    device_ = std::make_unique<PullDevice>(std::move(source));
    sink_->start(device_.get());
    if (sink_->error() != QAudio::NoError) {
        stop();
        return QString::fromUtf8("Das Audiogerät lässt sich nicht öffnen.");
    }
    return std::nullopt;
}

void QtSoundOutput::stop() {
    if (sink_) {
        // Disconnected before stopping, so the state change that stop causes queues no finished().
        sink_->disconnect(this);
        sink_->stop();
    }
    sink_.reset();
    device_.reset();
}

bool QtSoundOutput::isPlaying() const {
    return sink_ != nullptr;
}

double QtSoundOutput::playedSeconds() const {
    // Microseconds to seconds: 2500000 gives 2.5.
    return sink_ ? static_cast<double>(sink_->processedUSecs()) / 1e6 : 0.0;
}

} // namespace quarnel::ui
