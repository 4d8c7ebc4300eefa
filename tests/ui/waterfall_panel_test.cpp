// The waterfall window on Qt's offscreen platform: the picture of a chosen input appears, the
// channel is drawn on it, and a click picks the tuning offset.
#include <memory>
#include <optional>

#include <cmath>

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "support/wav_builder.h"
#include "ui/file_dialogs.h"
#include "ui/unit_Quarnel.h"
#include "ui/waterfall_panel.h"

using quarnel::pictures::ChannelMark;
using quarnel::test_support::TempDir;
using quarnel::ui::WaterfallPanel;
namespace ts = quarnel::test_support;

namespace {

class OpenOnlyDialogs : public quarnel::ui::FileDialogs {
public:
    std::optional<quarnel::ui::InputChoice> input;
    QStringList messages;
    std::optional<quarnel::ui::InputChoice> open(int, const std::string&) override {
        return input;
    }
    std::optional<quarnel::ui::OutputChoice>
    save(const quarnel::ui::OutputProposal&) override {
        return std::nullopt; // the user looks first and cancels the save dialog
    }
    void message(const QString& text) override { messages << text; }
};

// A 48 kHz recording with one tone at +6 kHz.
std::string writeTone(const TempDir& dir) {
    ts::WavSpec spec;
    spec.samples = ts::complexTone(200000, 6000.0, 48000.0, 0.3);
    const std::string path = dir.file("tone.wav");
    ts::writeFile(path, ts::buildWav(spec));
    return path;
}

int brightness(QRgb pixel) { return qRed(pixel) + qGreen(pixel); }

// The tone recording's waterfall in a panel shown at one window pixel per picture pixel.
void showToneAtFullSize(WaterfallPanel& panel, const TempDir& dir) {
    quarnel::conversion::WaterfallRequest request;
    request.inputPath = writeTone(dir);
    panel.showInput(request);
    panel.resize(1200, 800);
    panel.show();
}

} // namespace

class WaterfallPanelTest : public QObject {
    Q_OBJECT

private slots:
    void grabShowsTheWaterfallAndTheChannel() {
        const TempDir dir;
        WaterfallPanel panel;
        showToneAtFullSize(panel, dir);
        QTRY_VERIFY_WITH_TIMEOUT(panel.hasPicture(), 20000);
        QVERIFY(panel.statusText().isEmpty());

        const auto& plot = panel.plotArea();
        const int y = plot.top + plot.height / 2;
        QImage grab = panel.grab().toImage();
        int brightest = plot.left;
        for (int x = plot.left; x < plot.left + plot.width; ++x) {
            if (brightness(grab.pixel(x, y)) > brightness(grab.pixel(brightest, y))) {
                brightest = x;
            }
        }
        QVERIFY(std::abs(brightest + 0.5 - plot.xForFrequency(6000.0)) <= 1.0);

        panel.setChannel(ChannelMark{-8000.0, 4000.0});
        grab = panel.grab().toImage();
        for (double edge : {-10000.0, -6000.0}) {
            const int x = static_cast<int>(plot.xForFrequency(edge));
            QCOMPARE(grab.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu);
        }
        const int centre = static_cast<int>(plot.xForFrequency(-8000.0));
        QVERIFY(qRed(grab.pixel(centre, plot.top - 5)) > 180);
        QVERIFY(qGreen(grab.pixel(centre, plot.top - 5)) < 80);
    }

    // The window's list is drawn in magenta at each channel's edges, apart from the tuned
    // channel's white ones, and goes with the list.
    void listedChannelsAreDrawnApartFromTheTunedOne() {
        const TempDir dir;
        WaterfallPanel panel;
        showToneAtFullSize(panel, dir);
        QTRY_VERIFY_WITH_TIMEOUT(panel.hasPicture(), 20000);
        const auto& plot = panel.plotArea();
        const int y = plot.top + plot.height / 2;
        auto isMagenta = [](QRgb pixel) {
            return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) > 200;
        };
        auto column = [&](double hz) { return static_cast<int>(plot.xForFrequency(hz)); };

        panel.setChannel(ChannelMark{-8000.0, 4000.0});
        panel.setListedChannels({{ChannelMark{12000.0, 6000.0}, QStringLiteral("+12,0")},
                                 {ChannelMark{-18000.0, 2000.0}, QStringLiteral("-18,0")}});
        QImage grab = panel.grab().toImage();
        for (double edge : {9000.0, 15000.0, -19000.0, -17000.0}) {
            QVERIFY2(isMagenta(grab.pixel(column(edge), y)), qPrintable(QString::number(edge)));
            QVERIFY(!isMagenta(grab.pixel(column(edge) + 3, y)));
        }
        for (double edge : {-10000.0, -6000.0}) {
            QCOMPARE(grab.pixel(column(edge), y) & 0xFFFFFF, 0xFFFFFFu);
        }
        // The label's box sits at the band's top, from its lower edge.
        QVERIFY(isMagenta(grab.pixel(column(9000.0) + 2, plot.top + 3)));

        panel.setListedChannels({});
        grab = panel.grab().toImage();
        for (double edge : {9000.0, 15000.0, -19000.0, -17000.0}) {
            QVERIFY(!isMagenta(grab.pixel(column(edge), y)));
        }
        QCOMPARE(grab.pixel(column(-10000.0), y) & 0xFFFFFF, 0xFFFFFFu);
    }

    // Time runs down the plot over the recording's length: the play position is an orange line
    // at its time, a chosen transmission a yellow box over its band and time, and a click
    // gives its time as well as its frequency.
    void playPositionOutlineAndClickedTime() {
        const TempDir dir;
        WaterfallPanel panel;
        showToneAtFullSize(panel, dir);
        QTRY_VERIFY_WITH_TIMEOUT(panel.hasPicture(), 20000);
        const double duration = 200000.0 / 48000.0;
        panel.setDurationSeconds(duration);
        panel.setPlayPosition(3.0);
        panel.setOutline(WaterfallPanel::Outline{-12000.0, -4000.0, 1.0, 2.0});
        const auto& plot = panel.plotArea();
        const QImage grab = panel.grab().toImage();
        const auto isOrange = [](QRgb c) {
            return qRed(c) > 200 && qGreen(c) > 100 && qGreen(c) < 180 && qBlue(c) < 60;
        };
        const auto isYellow = [](QRgb c) {
            return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 60;
        };
        const int playY = static_cast<int>(std::lround(plot.top + 3.0 / duration * plot.height));
        const int x = static_cast<int>(plot.xForFrequency(15000.0));
        QVERIFY(isOrange(grab.pixel(x, playY)));
        QVERIFY(!isOrange(grab.pixel(x, playY + 20)));
        const int boxX = static_cast<int>(std::lround(plot.xForFrequency(-12000.0) - 2));
        const int middleY = static_cast<int>(plot.top + 1.5 / duration * plot.height);
        QVERIFY(isYellow(grab.pixel(boxX, middleY)));
        QVERIFY(
            !isYellow(grab.pixel(boxX, static_cast<int>(plot.top + 3.5 / duration * plot.height))));

        QSignalSpy timed(&panel, &WaterfallPanel::timeChosen);
        const QPointF at =
            panel.widgetPointOf(QPointF(plot.xForFrequency(0.0), plot.top + 0.25 * plot.height));
        QTest::mouseClick(&panel, Qt::LeftButton, {}, at.toPoint());
        QCOMPARE(timed.size(), 1);
        QVERIFY(std::abs(timed.at(0).at(0).toDouble() - 0.25 * duration) <=
                2 * duration / plot.height);
    }

    void clickPicksTheOffsetAtAnySize() {
        const TempDir dir;
        WaterfallPanel panel;
        quarnel::conversion::WaterfallRequest request;
        request.inputPath = writeTone(dir);
        panel.showInput(request);
        panel.setChannel(ChannelMark{0.0, 3000.0});
        panel.show();
        QTRY_VERIFY_WITH_TIMEOUT(panel.hasPicture(), 20000);
        QSignalSpy chosen(&panel, &WaterfallPanel::offsetChosen);
        for (const QSize size : {QSize(1200, 800), QSize(700, 500), QSize(1500, 700)}) {
            panel.resize(size);
            const auto& plot = panel.plotArea();
            for (double offset : {-15000.0, 2500.0, 21000.0}) {
                const QPointF at =
                    panel.widgetPointOf(QPointF(plot.xForFrequency(offset), plot.top + 50));
                QTest::mouseClick(&panel, Qt::LeftButton, {}, at.toPoint());
                QVERIFY(!chosen.isEmpty());
                const double got = chosen.takeLast().at(0).toDouble();
                // Within one window pixel: the band's 48 kHz over the plot's width on screen.
                const double plotWidthOnScreen = panel.widgetPointOf({1.0 * plot.width, 0}).x() -
                                                 panel.widgetPointOf({0.0, 0}).x();
                const double hzPerWindowPixel = 48000.0 / plotWidthOnScreen;
                QVERIFY2(std::abs(got - offset) <= hzPerWindowPixel,
                         qPrintable(QStringLiteral("%1 for %2").arg(got).arg(offset)));
                QCOMPARE(panel.channel()->offsetHz, got);
            }
        }
        // Outside the band (the axis labels, the title) nothing is chosen.
        QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(chosen.isEmpty());

        // A Ctrl-click adds a channel there and leaves the tuned one where it is.
        QSignalSpy added(&panel, &WaterfallPanel::channelAdded);
        const double tuned = panel.channel()->offsetHz;
        const auto& plot = panel.plotArea();
        const QPointF at = panel.widgetPointOf(QPointF(plot.xForFrequency(-9000.0), plot.top + 50));
        QTest::mouseClick(&panel, Qt::LeftButton, Qt::ControlModifier, at.toPoint());
        QCOMPARE(added.size(), 1);
        QVERIFY(std::abs(added.takeFirst().at(0).toDouble() + 9000.0) <= 100.0);
        QVERIFY(chosen.isEmpty());
        QCOMPARE(panel.channel()->offsetHz, tuned);
    }

    void windowShowsTheChosenInputsWaterfall() {
        const TempDir dir;
        quarnel::ui::TQuarnelForm form;
        auto dialogs = std::make_unique<OpenOnlyDialogs>();
        OpenOnlyDialogs* scripted = dialogs.get();
        form.setFileDialogs(std::move(dialogs));
        form.show();
        scripted->input = quarnel::ui::InputChoice{writeTone(dir), 1};
        form.findChild<QPushButton*>(QStringLiteral("ButtonIQConversion"))->click();
        WaterfallPanel* panel = form.waterfallPanel();
        QVERIFY(panel->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(panel->hasPicture(), 20000);

        // A refused input leaves the reason in the window instead of a picture.
        ts::WavSpec mono;
        mono.channels = 1;
        mono.samples.assign(1000, 0);
        ts::writeFile(dir.file("mono.wav"), ts::buildWav(mono));
        scripted->input = quarnel::ui::InputChoice{dir.file("mono.wav"), 1};
        form.findChild<QPushButton*>(QStringLiteral("ButtonIQConversion"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(panel->statusText().contains(QStringLiteral("Kanalzahl")),
                                 20000);
        QVERIFY(!panel->hasPicture());
    }

    // A click into the waterfall tunes the window: "Empfang" checked, the offset in kHz, and
    // the channel the tuning keeps drawn on the picture (beside the carrier for USB).
    void clickInTheWaterfallSetsTheTuningOffset() {
        const TempDir dir;
        quarnel::ui::TQuarnelForm form;
        auto dialogs = std::make_unique<OpenOnlyDialogs>();
        OpenOnlyDialogs* scripted = dialogs.get();
        form.setFileDialogs(std::move(dialogs));
        form.show();
        auto* mode = form.findChild<QComboBox*>(QStringLiteral("ComboBoxWaveDemod"));
        mode->setCurrentIndex(4); // USB
        scripted->input = quarnel::ui::InputChoice{writeTone(dir), 1};
        form.findChild<QPushButton*>(QStringLiteral("ButtonIQConversion"))->click();
        WaterfallPanel* panel = form.waterfallPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->hasPicture(), 20000);
        panel->resize(1200, 800);
        const auto& plot = panel->plotArea();
        const QPointF at = panel->widgetPointOf(QPointF(plot.xForFrequency(6000.0), plot.top + 50));
        QTest::mouseClick(panel, Qt::LeftButton, {}, at.toPoint());

        auto* group = form.findChild<QGroupBox*>(QStringLiteral("GroupBoxEmpfang"));
        QVERIFY(group->isChecked());
        const auto& tuning = form.state().settings.tuning;
        QVERIFY(tuning.offsetHz.has_value());
        QVERIFY2(std::abs(*tuning.offsetHz - 6000.0) <= 50.0,
                 qPrintable(QString::number(*tuning.offsetHz)));
        QVERIFY(panel->channel().has_value());
        QCOMPARE(panel->channel()->bandwidthHz, 3000.0);
        QVERIFY(std::abs(panel->channel()->offsetHz - (*tuning.offsetHz + 1500.0)) < 1e-6);

        // Outside the demodulating modes there is no tuning: a click changes nothing.
        mode->setCurrentIndex(0); // Real
        const double before = *tuning.offsetHz;
        const QPointF other = panel->widgetPointOf(QPointF(plot.xForFrequency(-9000.0), plot.top + 50));
        QTest::mouseClick(panel, Qt::LeftButton, {}, other.toPoint());
        QCOMPARE(*form.state().settings.tuning.offsetHz, before);
    }
};

QTEST_MAIN(WaterfallPanelTest)
#include "waterfall_panel_test.moc"
